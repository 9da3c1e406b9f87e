# Drives build/bin/tarvik-msg against windows that tests/msg_owner owns in the background.
# Arguments: -DBIN=<build/bin> -DTESTS=<build/tests> [-DWORK=<scratch folder>]
# A fresh root per run: the runtime folder follows it, so windows left by an earlier run
# (should one have failed) are not found.
# The scratch folder defaults to the test's own temporary folder (tarvik_test_guard gives
# every test one, and checks that no process running under it outlives the test).
if(NOT WORK)
  if(NOT DEFINED ENV{TMPDIR})
    message(FATAL_ERROR "give -DWORK=<scratch folder> or run through tarvik_test_guard")
  endif()
  set(WORK "$ENV{TMPDIR}/work")
endif()
file(REMOVE_RECURSE "${WORK}")
string(RANDOM LENGTH 12 run)
file(MAKE_DIRECTORY "${WORK}/root-${run}")
set(ENV{TARVIK_ROOT} "${WORK}/root-${run}")
set(tool "${BIN}/tarvik-msg")

# Ends the test, taking the background owners with it.
function(fail)
  get_property(pids GLOBAL PROPERTY owner_pids)
  foreach(pid ${pids})
    execute_process(COMMAND kill -9 ${pid})
  endforeach()
  message(FATAL_ERROR ${ARGN})
endfunction()

# Starts a background owner of a window of class CLASS; sets <var>_HWND and <var>_PID.
function(start_owner var class)
  execute_process(COMMAND "${TESTS}/msg_owner" --daemon --max-life 60 ${class}
    OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "ready (0x[0-9a-f]+) ([0-9]+)")
    fail("msg_owner did not start: ${rc} ${out}")
  endif()
  set_property(GLOBAL APPEND PROPERTY owner_pids ${CMAKE_MATCH_2})
  set(${var}_HWND "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${var}_PID "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

# Runs tarvik-msg and checks its exit status and output.
function(expect_tool expected_rc expected_out)
  execute_process(COMMAND "${tool}" ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 30)
  string(STRIP "${out}" out)
  string(JOIN " " command ${ARGN})
  if(NOT "${rc}" STREQUAL "${expected_rc}" OR NOT "${out}" STREQUAL "${expected_out}")
    fail("tarvik-msg ${command}: exit ${rc}, output \"${out}\" ${err} "
         "(expected exit ${expected_rc}, output \"${expected_out}\")")
  endif()
endfunction()

start_owner(live ToolTarget)
expect_tool(0 "${live_HWND}" find ToolTarget)
expect_tool(0 "4993" send ToolTarget 0x401 5 -7)
expect_tool(0 "2003" send --hwnd ${live_HWND} 1025 2 3)
expect_tool(0 "-1000" send ToolTarget 0x401 -1)
expect_tool(0 "1" post ToolTarget 0x401 1 2)
expect_tool(1 "0" find ToolTarget --title "No such title")
expect_tool(1 "0" send NoSuchClass 0x401 1 2)

# Bad input: usage and exit status 2.
foreach(bad "" "bogus X" "send ToolTarget 0x401" "send ToolTarget 0x401 zz" "send ToolTarget 0x1ffffffff 1"
            "find --hwnd" "find --hwnd ${live_HWND} --title T" "post ToolTarget 1 2 3 4")
  separate_arguments(args UNIX_COMMAND "${bad}")
  execute_process(COMMAND "${tool}" ${args} ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 30)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "usage:")
    fail("tarvik-msg ${bad}: exit ${rc}, expected 2 with usage; ${err}")
  endif()
endforeach()

# A window whose process was killed: 0 at once.
start_owner(dead DoomedTarget)
execute_process(COMMAND kill -9 ${dead_PID})
expect_tool(1 "0" send --hwnd ${dead_HWND} 0x401 1 2)
expect_tool(1 "0" find --hwnd ${dead_HWND})
expect_tool(1 "0" send DoomedTarget 0x401 1 2)

expect_tool(0 "1" post ToolTarget 0x10 0)

# A runtime folder that cannot be made: no window, and the cause on stderr.
file(MAKE_DIRECTORY "${WORK}/xdg")
file(WRITE "${WORK}/xdg/tarvik" "a file where the runtime folder belongs")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TARVIK_ROOT "XDG_RUNTIME_DIR=${WORK}/xdg"
                        "${tool}" find ToolTarget
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 30)
if(NOT rc EQUAL 1 OR NOT err MATCHES "tarvik-msg: .*${WORK}/xdg/tarvik")
  fail("tarvik-msg with a refused runtime folder: exit ${rc}, \"${out}\" ${err}")
endif()
