# The installed tree and the archives, tested from outside: with SETUP_WINE_SUITES in the host
# build alone, which sees both build trees (the win32 build comes first).
if(CMAKE_CROSSCOMPILING OR NOT SETUP_WINE_SUITES)
  return()
elseif(NOT SETUP_WIN32_BUILD_DIR)
  setup_require_win32_build(kit)
  return()
endif()
add_test(NAME kit_example COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/example_test.sh)
add_test(NAME kit_archives COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/archive_test.sh)
add_test(NAME kit_package_checks COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_test.sh)
add_test(NAME kit_installer COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/installer_test.sh)
# The example and the installer run in the end-to-end tests' prefix, whose server their cleanup
# ends.
set_tests_properties(kit_example kit_installer PROPERTIES FIXTURES_REQUIRED setup_e2e_wine
  TIMEOUT 300 SKIP_RETURN_CODE 77)
set_tests_properties(kit_archives kit_package_checks PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
set_tests_properties(kit_example kit_archives kit_package_checks kit_installer PROPERTIES LABELS
  kit ENVIRONMENT
  "SETUP_HOST_BUILD_DIR=${PROJECT_BINARY_DIR};SETUP_WIN32_BUILD_DIR=${SETUP_WIN32_BUILD_DIR}")
