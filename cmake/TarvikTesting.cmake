# Shared helpers for test targets.
find_package(GTest REQUIRED)
include(GoogleTest)

# tarvik_add_gtest(NAME SOURCES... LIBS ... [LABELS ...])
# Every test runs with its own empty TARVIK_ROOT (set by the test's fixture through
# tarvik::test::TempRoot) and with Qt's offscreen platform.
function(tarvik_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # An empty LABELS value would shift the property list, so it is added only when given.
  set(props TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARVIK_BIN=${CMAKE_BINARY_DIR}/bin;TARVIK_SOURCE=${CMAKE_SOURCE_DIR}")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 30
    TEST_PREFIX "${name}."
    PROPERTIES ${props})
endfunction()
