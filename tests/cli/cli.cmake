# Tests of setupkit: its library functions (setupkit_tests), and the built tool as a user runs
# it (setupkit_cli_tests). The second set runs twice: against the host tool, and in build/host
# against the win32 build's setupkit.exe under Wine, whose cases are named "win32." and which
# also compares what the two tools write.
if(NOT TARGET setupkit_lib)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  # The Windows implementation of the tool's system services, under Wine.
  set(SETUP_TEST_LIBS setupkit_lib test_support)
  setup_add_unit_test(host_platform_tests ${CMAKE_CURRENT_LIST_DIR}/host_platform_test.cpp)
  return()
endif()
set(SETUP_TEST_LIBS setupkit_lib test_support)
setup_add_unit_test(setupkit_tests
  ${CMAKE_CURRENT_LIST_DIR}/cli_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe_image_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/author_checks_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_platform_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/large_package_test.cpp)
setup_add_unit_test(setupkit_cli_tests
  ${CMAKE_CURRENT_LIST_DIR}/cli_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/search_report_test.cpp)
foreach(tests setupkit_tests setupkit_cli_tests)
  target_compile_definitions(${tests} PRIVATE
    SETUPKIT_PATH="$<TARGET_FILE:setupkit>"
    SETUP_WINE_RUN="${PROJECT_SOURCE_DIR}/scripts/wine-run"
    SETUPKIT_VERSION="${PROJECT_VERSION}")
  add_dependencies(${tests} setupkit)
endforeach()

if(CMAKE_BINARY_DIR STREQUAL "${PROJECT_SOURCE_DIR}/build/host")
  gtest_discover_tests(setupkit_cli_tests
    TEST_PREFIX "win32."
    DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "SETUPKIT_UNDER_TEST=${PROJECT_SOURCE_DIR}/build/win32/setupkit.exe"
               TIMEOUT 300)
endif()
