# Tests of setupkit: its library functions (setupkit_tests), and the built tool as a user runs
# it (setupkit_cli_tests). The second set runs twice: against the host tool, and, with
# SETUP_WINE_SUITES, against the win32 build's setupkit.exe under Wine, whose cases are named
# "win32." and which also compares what the two tools write.
if(CMAKE_CROSSCOMPILING)
  # The Windows implementation of the tool's system services, under Wine.
  setup_add_unit_test(host_platform_tests LABELS setupkit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_platform_test.cpp
    LIBS setupkit_lib test_support)
  return()
endif()
setup_add_unit_test(setupkit_tests LABELS setupkit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/pe_image_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_identity_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/author_checks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/package_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host_platform_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/large_package_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_options_test.cpp
  LIBS setupkit_lib cli_support
  THREADS "SetupkitBlockPipeline.*:*SetupkitPackRoundTrip*:HostPlatform.TheSink*:HostPlatform.Stopping*:SetupkitPackageTest.WritesAPipe*")
setup_add_unit_test(setupkit_cli_tests LABELS setupkit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cli_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_hostile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_output_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/author_cli_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_io_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/interrupt_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/search_report_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_cli_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_sign_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/payload/payload_cli_test.cpp
  LIBS setupkit_lib cli_support)
if(TARGET setupkit_cli_tests)
  target_compile_definitions(setupkit_cli_tests PRIVATE SETUPKIT_VERSION="${PROJECT_VERSION}")
endif()

if(NOT SETUP_WINE_SUITES OR SETUP_TSAN)
  return()
elseif(NOT SETUP_WIN32_BUILD_DIR)
  setup_require_win32_build(setupkit)
else()
  gtest_discover_tests(setupkit_cli_tests
    TEST_PREFIX "win32."
    DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "SETUPKIT_UNDER_TEST=${SETUP_WIN32_BUILD_DIR}/setupkit.exe"
               TIMEOUT 300 LABELS setupkit)
endif()
