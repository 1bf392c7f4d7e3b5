# Properties of the built setup.exe and its manifest stubs, read on the host with setupkit's PE reader.
if(CMAKE_CROSSCOMPILING OR SETUP_TSAN)
  return()
elseif(NOT SETUP_WIN32_BUILD_DIR)
  setup_require_win32_build(image)
  return()
endif()
find_package(EXPAT REQUIRED)
add_executable(image_tests ${CMAKE_CURRENT_LIST_DIR}/image_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identity_test.cpp)
target_link_libraries(image_tests PRIVATE setupkit_lib test_support EXPAT::EXPAT ${SETUP_GTEST})
target_compile_definitions(image_tests PRIVATE SETUP_WIN32_BUILD="${SETUP_WIN32_BUILD_DIR}"
  SETUP_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(image_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS e2e)
