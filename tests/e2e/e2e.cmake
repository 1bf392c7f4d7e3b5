# End-to-end tests: the real setup.exe of the win32 build, run under Wine on packages made by
# setupkit, checked from outside. The win32 build makes the launcher; the host build runs the
# tests, since it has setupkit and sees both build trees.
if(CMAKE_CROSSCOMPILING)
  add_executable(launcher ${CMAKE_CURRENT_LIST_DIR}/launcher.c)
  set_target_properties(launcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/e2e)
  target_link_options(launcher PRIVATE -static -s)
  # Holds a file open without sharing beside a run, so that the run cannot open it.
  add_executable(holder ${CMAKE_CURRENT_LIST_DIR}/holder.c)
  set_target_properties(holder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/e2e)
  target_link_options(holder PRIVATE -static -s)
  return()
endif()

# The host part, with SETUP_WINE_SUITES alone: the sanitizer and fuzzing builds would run the
# same Wine cases again, in the same prefix and case directories.
if(NOT SETUP_WINE_SUITES)
  return()
elseif(NOT SETUP_WIN32_BUILD_DIR)
  setup_require_win32_build(e2e)
  return()
endif()

# The runs of the win32 build's programs under Wine and what they leave, for these tests and the
# install engine's.
add_library(e2e_harness STATIC
  ${CMAKE_CURRENT_LIST_DIR}/harness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relay_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_report.cpp)
target_link_libraries(e2e_harness PUBLIC cli_support)
target_compile_definitions(e2e_harness PRIVATE
  SETUP_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  SETUP_WIN32_BUILD_DIR="${SETUP_WIN32_BUILD_DIR}"
  SETUP_HOST_BUILD_DIR="${PROJECT_BINARY_DIR}")

# Each case is its own CTest test. They share a prefix of their own, build/wineprefix-e2e, so
# that its relay filter slows no other Wine run, and one wineserver that the cleanup test ends.
add_executable(e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/e2e_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_length_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/damage_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signing_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identity_run_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exit_status_test.cpp)
target_link_libraries(e2e_tests PRIVATE e2e_harness setupkit_lib)
gtest_discover_tests(e2e_tests
  DISCOVERY_TIMEOUT 30
  PROPERTIES FIXTURES_REQUIRED setup_e2e_wine ENVIRONMENT SETUP_E2E_KEEP_WINESERVER=1 TIMEOUT 300
             LABELS e2e)
add_test(NAME e2e_wineserver_stop
  COMMAND sh -c "WINEPREFIX='${PROJECT_SOURCE_DIR}/build/wineprefix-e2e' wineserver -k 2>/dev/null; exit 0")
set_tests_properties(e2e_wineserver_stop PROPERTIES FIXTURES_CLEANUP setup_e2e_wine LABELS "e2e;kit")
