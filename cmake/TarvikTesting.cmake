# Shared helpers for test targets.
find_package(GTest REQUIRED)
include(GoogleTest)

# Under ThreadSanitizer a report fails the test (exit code 66, the program's children
# included: they inherit the options). Tests start processes from threaded programs, so
# a fork does not end the program; reports wholly inside the libraries we do not build
# are suppressed by tests/tsan.supp.
if(TARVIK_TSAN)
  set(TARVIK_TSAN_ENVIRONMENT
    "TSAN_OPTIONS=exitcode=66 die_after_fork=0 halt_on_error=0 second_deadlock_stack=1 suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
endif()

# tarvik_discover_gtests(TARGET [DISPLAY] [TIMEOUT s] [DISCOVERY_TIMEOUT s] [LABELS ...]
#                        [ENVIRONMENT ...])
# Registers every GoogleTest case of TARGET as "<TARGET>.<Suite>.<Test>". Every case (and
# the listing of the cases) runs through tarvik_test_guard, which fails a case that leaves
# a process of its own behind; with DISPLAY on its own Xvfb display.
# The environment is set by a script that runs after discovery: handed through
# gtest_discover_tests' PROPERTIES, a list value is split into separate arguments and
# only its first entry would reach the tests.
function(tarvik_discover_gtests target)
  cmake_parse_arguments(ARG "DISPLAY" "TIMEOUT;DISCOVERY_TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_DISCOVERY_TIMEOUT)
    set(ARG_DISCOVERY_TIMEOUT 30)
  endif()
  # An empty LABELS value would shift the property list, so it is added only when given.
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_DISPLAY)
    tarvik_guard_command(guard DISPLAY)
  else()
    tarvik_guard_command(guard)
  endif()
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${guard}")
  add_dependencies(${target} tarvik_test_guard)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT ${ARG_DISCOVERY_TIMEOUT}
    TEST_PREFIX "${target}."
    TEST_LIST ${target}_TESTS
    PROPERTIES ${props})
  list(APPEND ARG_ENVIRONMENT ${TARVIK_TSAN_ENVIRONMENT})
  if(ARG_ENVIRONMENT)
    set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
    file(WRITE ${env_script}
      "foreach(t IN LISTS ${target}_TESTS)\n"
      "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])\n"
      "endforeach()\n")
    # Included after gtest_discover_tests' own script, which defines ${target}_TESTS.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
  endif()
endfunction()

# tarvik_guard_command(<var> [DISPLAY]): the command line that runs a test through
# tarvik_test_guard (tests/support), optionally on its own X display.
function(tarvik_guard_command var)
  set(cmd ${CMAKE_BINARY_DIR}/tests/tarvik_test_guard)
  if("DISPLAY" IN_LIST ARGN)
    list(APPEND cmd --display)
  endif()
  set(${var} ${cmd} PARENT_SCOPE)
endfunction()

# tarvik_add_gtest(NAME SOURCES... LIBS ... [LABELS ...] [TIMEOUT s])
# Every test runs with its own empty TARVIK_ROOT (set by the test's fixture through
# tarvik::test::TempRoot) and with Qt's offscreen platform.
function(tarvik_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  tarvik_discover_gtests(${name} TIMEOUT "${ARG_TIMEOUT}" LABELS ${ARG_LABELS}
    ENVIRONMENT QT_QPA_PLATFORM=offscreen TARVIK_BIN=${CMAKE_BINARY_DIR}/bin
                TARVIK_SOURCE=${CMAKE_SOURCE_DIR})
endfunction()
