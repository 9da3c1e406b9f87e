# Checks tarvik_test_guard, through which CTest runs every test: a process left behind with
# the test's TARVIK_ROOT fails the test and is ended; a process of another root (another
# test, or the user's own application) is never touched; the program's exit status passes.
# Run by CTest with -DGUARD=<build/tests/tarvik_test_guard>, itself through the guard.
if(NOT DEFINED ENV{TMPDIR})
  message(FATAL_ERROR "run through tarvik_test_guard")
endif()
set(work "$ENV{TMPDIR}/guard-test")
file(MAKE_DIRECTORY "${work}/elsewhere")

# The inner test starts two sleepers that outlive it: one under its own root, one under a
# root outside its scratch folder; it writes their PIDs and passes.
execute_process(
  COMMAND "${GUARD}" sh -c
    "sleep 300 >/dev/null 2>&1 & echo $! > '${work}/own.pid'
     TARVIK_ROOT='${work}/elsewhere' sleep 300 >/dev/null 2>&1 & echo $! > '${work}/foreign.pid'
     exit 0"
  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
file(READ "${work}/own.pid" own)
file(READ "${work}/foreign.pid" foreign)
string(STRIP "${own}" own)
string(STRIP "${foreign}" foreign)
# Running: /proc has it and it is not a zombie (an ended orphan may wait a while for a
# parent that reaps it).
function(running pid var)
  set(${var} FALSE PARENT_SCOPE)
  if(EXISTS "/proc/${pid}/stat")
    file(READ "/proc/${pid}/stat" stat)
    if(NOT stat MATCHES "\\) Z ")
      set(${var} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()
running(${own} own_alive)
running(${foreign} foreign_alive)
execute_process(COMMAND kill -9 ${foreign})  # this test's own process, by its PID
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "a test that left a process behind passed (exit ${rc}): ${err}")
endif()
if(NOT err MATCHES "left a process behind: ${own} [^\n]*sleep 300")
  message(FATAL_ERROR "the process left behind is not named: ${err}")
endif()
if(own_alive)
  message(FATAL_ERROR "the process left behind still runs")
endif()
if(NOT foreign_alive OR err MATCHES "behind: ${foreign} ")
  message(FATAL_ERROR "a process of another root was touched: ${err}")
endif()

# A test that leaves nothing behind keeps its exit status, failing or not.
foreach(status 0 3)
  execute_process(COMMAND "${GUARD}" sh -c "exit ${status}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL ${status} OR err MATCHES "left a process")
    message(FATAL_ERROR "exit ${status} came back as ${rc}: ${err}")
  endif()
endforeach()
