# Runs the check of app/core's room order (core_rooms_test.cmake) over a small tree
# (core_rooms_fixture/) whose includes reach upwards and out of app/core in each way they
# can be written, beside includes that are allowed: each wrong one is named, no other.
# Run by CTest with -DCHECK=<core_rooms_test.cmake> -DFIXTURE=<core_rooms_fixture/app>.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${CMAKE_COMMAND}" -DCORE=${FIXTURE}/core -P "${CHECK}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected
  "texts/relative_up.h: #include \"../startup/startup.h\" (startup is not below texts)"
  "texts/named_up.h: #include \"core/startup/startup.h\" (startup is not below texts)"
  "tools/reach_out.h: #include \"../../windows/window.h\" (outside app/core)"
  "tools/reach_out.h: #include \"windows/window.h\" (outside app/core)")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong includes")
endif()
set(missing "")
foreach(fault ${expected})
  string(FIND "${err}" "${fault}" at)
  if(at LESS 0)
    string(APPEND missing "\n  ${fault}")
  endif()
endforeach()
string(REGEX MATCHALL "\n  [^\n]*: #include[^\n]*" named "${err}")
list(LENGTH named count)
list(LENGTH expected wanted)
if(missing OR NOT count EQUAL wanted)
  message(FATAL_ERROR "faults not named:${missing}\nthe check said (${count} faults, ${wanted} expected):\n${err}")
endif()
