# setupkit, the host tool that builds and examines packages. The work lives in setupkit_lib so
# that tests, fuzz targets and benchmarks call it as functions; the executable only parses and
# prints.
find_package(CLI11 CONFIG QUIET)
find_package(nlohmann_json 3 CONFIG REQUIRED)

add_library(setupkit_lib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pe_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/search_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_writer.cpp)
target_link_libraries(setupkit_lib PUBLIC setupkit_codec PRIVATE nlohmann_json::nlohmann_json)

add_executable(setupkit ${CMAKE_CURRENT_LIST_DIR}/setupkit_main.cpp)
target_link_libraries(setupkit PRIVATE setupkit_lib)
if(TARGET CLI11::CLI11)
  target_link_libraries(setupkit PRIVATE CLI11::CLI11)
endif()
set_target_properties(setupkit PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
