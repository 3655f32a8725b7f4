# vestoria_add_test(name SOURCES tst_a.cpp tst_b.cpp … [LIBS extra])
# One Qt Test executable per test folder. Each tst_*.cpp holds one test class and
# becomes one CTest entry (the executable is run with the file's stem), so the
# classes run in parallel and fail on their own. The shared test main gives every
# run a private HOME and data folder and the offscreen platform.
# Tests keep line tables only (file and line in a backtrace, no variables): full
# debug information made compiling and linking them about 40 % slower, and they
# are most of the build.
function(vestoria_light_debug_info target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
  endif()
endfunction()

function(vestoria_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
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
      add_test(NAME ${name}.${short} COMMAND ${name} ${stem})
      set_tests_properties(${name}.${short} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VESTORIA_BUILD_DIR=${CMAKE_BINARY_DIR};VESTORIA_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        TIMEOUT 300)
    endif()
  endforeach()
endfunction()
