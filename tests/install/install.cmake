# The install engine's tests. Its pure parts (the command tail, versions, folders, the record)
# run on the host in every host build; the runs of real installers under Wine run where the
# other Wine suites do.
if(CMAKE_CROSSCOMPILING)
  # What the Wine cases ask of Windows itself: a path's short form, a path's access list.
  add_executable(install_probe ${CMAKE_CURRENT_LIST_DIR}/install_probe.c)
  set_target_properties(install_probe PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/install)
  target_link_options(install_probe PRIVATE -static -s -municode)
  target_link_libraries(install_probe PRIVATE advapi32 user32 gdi32)
  return()
endif()

include(${PROJECT_SOURCE_DIR}/engines/install/logic.cmake)
setup_add_unit_test(install_rules_tests LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/record_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/path_list_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/texts_test.cpp
  LIBS install_logic setupkit_engine)

if(NOT SETUP_WINE_SUITES OR SETUP_TSAN)
  return()
elseif(NOT SETUP_WIN32_BUILD_DIR)
  setup_require_win32_build(install)
  return()
endif()

# Each case is its own CTest test, in a prefix of the suite's own with one persistent
# wineserver and a display, both started by install_wine_start and ended by install_wine_stop.
set(install_prefix ${PROJECT_SOURCE_DIR}/build/wineprefix-install)
set(install_state ${PROJECT_BINARY_DIR}/install-tests)
# The harness is the end-to-end tests' (tests/e2e/e2e.cmake, included first under the same
# conditions).
add_executable(install_tests
  ${CMAKE_CURRENT_LIST_DIR}/install_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scope_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/failure_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trust_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kill_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_layout_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tasks_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signed_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_support.cpp)
target_link_libraries(install_tests PRIVATE e2e_harness)
target_compile_definitions(install_tests PRIVATE
  INSTALL_PREFIX="${install_prefix}"
  INSTALL_STATE="${install_state}")
gtest_discover_tests(install_tests
  DISCOVERY_TIMEOUT 30
  PROPERTIES FIXTURES_REQUIRED setup_install_wine LABELS install TIMEOUT 300)
add_test(NAME install_wine_start
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/prepare.sh start ${install_prefix} ${install_state})
set_tests_properties(install_wine_start PROPERTIES FIXTURES_SETUP setup_install_wine LABELS install)
add_test(NAME install_wine_stop
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/prepare.sh stop ${install_prefix} ${install_state})
set_tests_properties(install_wine_stop PROPERTIES FIXTURES_CLEANUP setup_install_wine LABELS install)
