# cmake -DNINJA=<ninja> -DBUILD=<build folder> -DTESTS=<a,b,…> -DNEEDED=<x,y,…> -P check_test_builds.cmake
# Every test program, built alone (ninja <test program>), builds the files it runs
# with: the command that makes each file of NEEDED (paths in the build folder) is
# among the commands that build each program of TESTS. Asks ninja only; builds
# nothing.
if(NOT NINJA OR NOT BUILD OR NOT TESTS OR NOT NEEDED)
  message(FATAL_ERROR "usage: cmake -DNINJA=… -DBUILD=… -DTESTS=a,b -DNEEDED=x,y -P check_test_builds.cmake")
endif()
string(REPLACE "," ";" TESTS "${TESTS}")
string(REPLACE "," ";" NEEDED "${NEEDED}")

function(commands_of target out)
  execute_process(COMMAND ${NINJA} -C ${BUILD} -t commands ${target}
                  OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ninja cannot list the commands of ${target}: ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# (Each in a variable of its own: a command may hold a ';'.)
set(n 0)
foreach(file ${NEEDED})
  # The last command listed for a file is the one that makes it.
  commands_of(${file} made)
  string(STRIP "${made}" made)
  string(REGEX REPLACE "^.*\n" "" made "${made}")
  set(made_${n} "${made}")
  math(EXPR n "${n} + 1")
endforeach()
set(missing 0)
foreach(test ${TESTS})
  commands_of(${test} building)
  set(n 0)
  foreach(file ${NEEDED})
    string(FIND "${building}" "${made_${n}}" at)
    math(EXPR n "${n} + 1")
    if(at EQUAL -1)
      message("${test} built alone does not build ${file}")
      math(EXPR missing "${missing} + 1")
    endif()
  endforeach()
endforeach()
if(missing GREATER 0)
  message(FATAL_ERROR "${missing} file(s) missing from test programs built alone")
endif()
list(LENGTH TESTS count)
message("Each of the ${count} test programs built alone builds what it runs with")
