# setupkit manifest as authors run it, with the files read back as their tools read them: winget's
# against the published schemas, the PowerShell scripts tokenised, the nuspec parsed.
if(CMAKE_CROSSCOMPILING OR NOT TARGET setupkit_lib)
  return()
endif()
set(SETUP_WINGET_SCHEMAS ${PROJECT_SOURCE_DIR}/tests/manifest/winget-schemas CACHE PATH
  "The winget manifest schemas the manifest tests validate against (a folder holding v1.10.0/)")
include(${PROJECT_SOURCE_DIR}/engines/install/logic.cmake)
setup_add_unit_test(manifest_tests LABELS manifest
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/manifest_test.cpp
  LIBS setupkit_lib cli_support install_logic)
if(TARGET manifest_tests)
  target_compile_definitions(manifest_tests PRIVATE
    CHECK_MANIFESTS="${CMAKE_CURRENT_LIST_DIR}/check_manifests.py"
    WINGET_SCHEMAS="${SETUP_WINGET_SCHEMAS}")
endif()
# And against setupkit.exe under Wine, where the folders and files are made through Windows'
# file services.
if(SETUP_WINE_SUITES AND SETUP_WIN32_BUILD_DIR AND NOT SETUP_TSAN)
  gtest_discover_tests(manifest_tests
    TEST_PREFIX "win32."
    DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "SETUPKIT_UNDER_TEST=${SETUP_WIN32_BUILD_DIR}/setupkit.exe"
               TIMEOUT 300 LABELS manifest)
endif()
