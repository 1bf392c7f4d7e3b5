# setupkit, the tool that builds and examines packages: built on the host, and in the win32
# build as setupkit.exe from the same sources. The work lives in setupkit_lib so that tests,
# fuzz targets and benchmarks call it as functions; the executable only parses and prints. What
# differs between the systems is in host_platform.cpp, one per system, chosen here.
if(CMAKE_CROSSCOMPILING)
  # CLI11 and nlohmann-json are header-only: the cross build uses the host's copies. Only their
  # own directories are put on the include path, never the host's whole /usr/include.
  find_path(SETUPKIT_CLI11_INCLUDE CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(SETUPKIT_JSON_INCLUDE nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(setupkit_headers ${CMAKE_BINARY_DIR}/setupkit-headers)
  file(MAKE_DIRECTORY ${setupkit_headers})
  file(CREATE_LINK ${SETUPKIT_CLI11_INCLUDE}/CLI ${setupkit_headers}/CLI SYMBOLIC)
  file(CREATE_LINK ${SETUPKIT_JSON_INCLUDE}/nlohmann ${setupkit_headers}/nlohmann SYMBOLIC)
  add_library(setupkit_headers INTERFACE)
  target_include_directories(setupkit_headers SYSTEM INTERFACE ${setupkit_headers})
  set(setupkit_json setupkit_headers)
  set(setupkit_cli setupkit_headers)
  set(setupkit_platform ${CMAKE_CURRENT_LIST_DIR}/host/win32/host_platform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/win32/code_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/win32/wide_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/win32/folder_listing.cpp)
else()
  find_package(CLI11 CONFIG QUIET)
  find_package(nlohmann_json 3 CONFIG REQUIRED)
  set(setupkit_json nlohmann_json::nlohmann_json)
  set(setupkit_cli "")
  if(TARGET CLI11::CLI11)
    set(setupkit_cli CLI11::CLI11)
  endif()
  set(setupkit_platform ${CMAKE_CURRENT_LIST_DIR}/host/posix/host_platform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/posix/code_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/posix/folder_listing.cpp)
endif()

add_library(setupkit_lib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pe/pe_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe/imports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe/engine_exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe/icon_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe/pe_resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe/version_resource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host/block_pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host/file_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host/output_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host/progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/package_digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/package_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/search_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/stored_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/package_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/package_verify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/package_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/stub_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/signing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host/install_parts.cpp
  ${setupkit_platform})
target_link_libraries(setupkit_lib PUBLIC setupkit_codec PRIVATE ${setupkit_json})
if(NOT CMAKE_CROSSCOMPILING)
  target_compile_options(setupkit_lib PRIVATE ${SETUP_STRICT_WARNINGS})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/payload/payload.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manifest/manifest.cmake)

# Where pack --files finds the install engine and the stubs: from an installed tool, the
# prefix's folder for them; from the tool of this build tree, the win32 build's top and its
# engine's folder (in a cross build, the tool lies at the top of that build itself).
file(RELATIVE_PATH setupkit_installed_parts /${CMAKE_INSTALL_BINDIR} /${SETUPKIT_STUB_DIR})
if(CMAKE_CROSSCOMPILING)
  set(setupkit_build_dir "")
  set(setupkit_build_stubs "")
  set(setupkit_build_engine ${SETUPKIT_INSTALL_ENGINE_BUILD_DIR})
elseif(SETUP_WIN32_BUILD_DIR)
  set(setupkit_build_dir ${CMAKE_BINARY_DIR})
  set(setupkit_build_stubs ${SETUP_WIN32_BUILD_DIR})
  set(setupkit_build_engine ${SETUP_WIN32_BUILD_DIR}/${SETUPKIT_INSTALL_ENGINE_BUILD_DIR})
else()
  # No win32 build beside this one: the tool finds its parts in its prefix alone.
  set(setupkit_build_dir ${CMAKE_BINARY_DIR})
  set(setupkit_build_stubs "")
  set(setupkit_build_engine "")
endif()
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/host/install_parts.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS SETUPKIT_INSTALLED_PARTS="${setupkit_installed_parts}"
  SETUPKIT_BUILD_DIR="${setupkit_build_dir}" SETUPKIT_BUILD_STUBS="${setupkit_build_stubs}"
  SETUPKIT_BUILD_ENGINE="${setupkit_build_engine}"
  SETUPKIT_INSTALL_ENGINE_NAME="${SETUPKIT_INSTALL_ENGINE_NAME}")

add_executable(setupkit ${CMAKE_CURRENT_LIST_DIR}/cli/setupkit_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli/error_json.cpp ${CMAKE_CURRENT_LIST_DIR}/cli/manifest_cli.cpp)
target_link_libraries(setupkit PRIVATE setupkit_lib ${setupkit_cli} ${setupkit_json})
# The version printed by --version: the kit's, from project(VERSION ...).
target_include_directories(setupkit PRIVATE ${PROJECT_BINARY_DIR}/generated/include)
if(NOT CMAKE_CROSSCOMPILING)
  target_compile_options(setupkit PRIVATE ${SETUP_STRICT_WARNINGS})
endif()
set_target_properties(setupkit PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(CMAKE_CROSSCOMPILING)
  # 32-bit, so that it runs on every Windows; static, so that it needs none of mingw's DLLs.
  target_link_options(setupkit PRIVATE -static -s)
endif()
