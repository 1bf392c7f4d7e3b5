# Tests of the setupkit host tool: its library functions and the built executable.
if(CMAKE_CROSSCOMPILING OR NOT TARGET setupkit_lib)
  return()
endif()
set(SETUP_TEST_LIBS setupkit_lib test_support)
setup_add_unit_test(setupkit_tests
  ${CMAKE_CURRENT_LIST_DIR}/cli_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe_image_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/search_report_test.cpp)
target_compile_definitions(setupkit_tests PRIVATE SETUPKIT_PATH="$<TARGET_FILE:setupkit>")
add_dependencies(setupkit_tests setupkit)
