# vestoria_add_test(name SOURCES tst_a.cpp tst_b.cpp … [LIBS extra] [BY_FUNCTION tst_a …]
#                   [BY_ROW tst_a.function …])
# One Qt Test executable per test folder. Each tst_*.cpp holds one test class and
# becomes one CTest entry (the executable is run with the file's stem), so the
# classes run in parallel and fail on their own. A class named in BY_FUNCTION
# (one whose functions each hold servers and clients of their own for a while)
# becomes one entry per test function instead, name.stem.function, so that on a
# small or loaded machine its functions run side by side and each has the whole
# time limit. A function of such a class named in BY_ROW (stem.function) becomes
# one entry per row of its table, name.stem.function.row (the row's tag with
# every character but letters and digits made "_"); its rows must be added as
# QTest::newRow("tag") with a literal tag. The shared test main gives every
# run a private HOME and data folder and the offscreen platform.
# Tests keep line tables only (file and line in a backtrace, no variables): full
# debug information made compiling and linking them about 40 % slower, and they
# are most of the build.
function(vestoria_light_debug_info target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
  endif()
endfunction()

# Each entry's time limit in seconds.
set(VESTORIA_TEST_LIMIT 300)

function(vestoria_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;BY_FUNCTION;BY_ROW" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # A test file added later must be seen by automoc: have it scan again after
  # every configure (it skips unchanged files anyway).
  file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  target_link_libraries(${name} PRIVATE vestoria_testsupport vestoria_core Qt6::Test ${T_LIBS})
  vestoria_light_debug_info(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  foreach(src ${T_SOURCES})
    get_filename_component(stem ${src} NAME_WE)
    get_filename_component(ext ${src} EXT)
    if(stem MATCHES "^tst_" AND ext STREQUAL ".cpp")
      string(REGEX REPLACE "^tst_" "" short ${stem})
      set(entries)
      if(stem IN_LIST T_BY_FUNCTION)
        # The class's test functions: its slots declared as "    void name()"; a
        # function or row added to the file is an entry at the next build.
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
        file(STRINGS ${src} slots REGEX "^    void [A-Za-z0-9]+\\(\\)$")
        foreach(slot ${slots})
          string(REGEX REPLACE "^    void ([A-Za-z0-9]+)\\(\\)$" "\\1" function "${slot}")
          if(function MATCHES "_data$|^(initTestCase|cleanupTestCase|init|cleanup)$")
            continue()
          endif()
          if(NOT ${stem}.${function} IN_LIST T_BY_ROW)
            add_test(NAME ${name}.${short}.${function} COMMAND ${name} ${stem} ${function})
            list(APPEND entries ${name}.${short}.${function})
            continue()
          endif()
          # The rows' tags: the literal ones of newRow in the function's _data,
          # from its first line to the next function's.
          file(STRINGS ${src} lines)
          set(inside FALSE)
          set(rows)
          foreach(line IN LISTS lines)
            if(line MATCHES "^    void ${function}_data\\(\\)$")
              set(inside TRUE)
            elseif(line MATCHES "^    void ")
              set(inside FALSE)
            elseif(inside AND line MATCHES "QTest::newRow\\(\"([^\"]+)\"\\)")
              list(APPEND rows "${CMAKE_MATCH_1}")
            endif()
          endforeach()
          if(NOT rows)
            message(FATAL_ERROR "${src}: ${function}_data adds no row with a literal tag")
          endif()
          foreach(row IN LISTS rows)
            string(REGEX REPLACE "[^A-Za-z0-9]" "_" entry "${row}")
            add_test(NAME ${name}.${short}.${function}.${entry} COMMAND ${name} ${stem} "${function}:${row}")
            list(APPEND entries ${name}.${short}.${function}.${entry})
          endforeach()
        endforeach()
        if(NOT entries)
          message(FATAL_ERROR "${src}: no test function found to run on its own")
        endif()
      else()
        add_test(NAME ${name}.${short} COMMAND ${name} ${stem})
        set(entries ${name}.${short})
      endif()
      # The entry's limit is passed to the run too: its waits for work a busy
      # machine can starve end with it (EntryLimit.h).
      set_tests_properties(${entries} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VESTORIA_BUILD_DIR=${CMAKE_BINARY_DIR};VESTORIA_SOURCE_DIR=${CMAKE_SOURCE_DIR};VESTORIA_TEST_LIMIT=${VESTORIA_TEST_LIMIT}"
        TIMEOUT ${VESTORIA_TEST_LIMIT})
    endif()
  endforeach()
endfunction()
