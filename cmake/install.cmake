# What `cmake --install` puts into a prefix, the CMake package that finds it, and the archives
# that cpack makes. The host build and the 32-bit Windows build install into one prefix:
#   bin/setupkit (host), bin/setupkit.exe (Windows, when that build has the tool)
#   share/setupkit/setup.exe, setup-user.exe, setup-admin.exe  (the stubs)
#   share/setupkit/install_engine.dll                            (the engine of pack --files,
#                                                                 installed by engines/install)
#   include/setupkit/engine.h, payload.h, files.h, install_record.h, result.h, version_order.h,
#   lzma_alone.h, texts.h, lib/libsetupkit_engine.a              (the engine kit)
#   share/doc/setupkit/         (README, LICENSE, CHANGELOG, docs/ with images/, examples, tests/README)
#   lib/cmake/setupkit/                                          (the CMake package)
#   share/setupkit/toolchain-mingw-i686.cmake                    (the toolchain for engines)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(setupkit_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/setupkit)

if(WIN32)
  # As files, not targets: a stripping install (cmake --install --strip, cpack) would rewrite
  # them, and the stubs ship byte for byte as built.
  install(PROGRAMS $<TARGET_FILE:setup> $<TARGET_FILE:setup_user> $<TARGET_FILE:setup_admin>
    DESTINATION ${SETUPKIT_STUB_DIR} COMPONENT stubs)
  install(TARGETS setupkit_engine EXPORT setupkitEngineTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT kit)
  install(FILES ${PROJECT_SOURCE_DIR}/kit/include/setupkit/engine.h
    ${PROJECT_SOURCE_DIR}/kit/include/setupkit/payload.h
    ${PROJECT_SOURCE_DIR}/kit/include/setupkit/files.h
    ${PROJECT_SOURCE_DIR}/kit/include/setupkit/install_record.h
    ${PROJECT_SOURCE_DIR}/kit/include/setupkit/result.h
    ${PROJECT_SOURCE_DIR}/kit/include/setupkit/version_order.h
    ${PROJECT_SOURCE_DIR}/kit/include/setupkit/lzma_alone.h
    ${PROJECT_SOURCE_DIR}/kit/include/setupkit/texts.h ${SETUPKIT_VERSION_HEADER}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/setupkit COMPONENT kit)
  install(EXPORT setupkitEngineTargets NAMESPACE setupkit:: DESTINATION ${setupkit_cmake_dir}
    COMPONENT kit)
endif()
# The tool: the host build's is the one the package imports; a Windows build's setupkit.exe
# is installed for use on Windows.
if(TARGET setupkit AND NOT WIN32)
  install(TARGETS setupkit EXPORT setupkitToolTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT tool)
  # Installed without its debug information, whatever the install command: the build keeps it.
  install(CODE "
    set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/setupkit\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"\${installed}\" RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR \"\${installed}: ${CMAKE_STRIP} failed (\${stripped})\")
    endif()" COMPONENT tool)
  install(EXPORT setupkitToolTargets NAMESPACE setupkit:: DESTINATION ${setupkit_cmake_dir}
    COMPONENT tool)
elseif(TARGET setupkit)
  install(TARGETS setupkit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()

# Both builds install the same documents and package files, so either prefix order works.
# The documents keep the source tree's layout, so that the links between them resolve.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/CONTRIBUTING.md
  ${PROJECT_SOURCE_DIR}/TESTING.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
install(FILES ${PROJECT_SOURCE_DIR}/bench/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/bench
  COMPONENT docs)
install(FILES ${PROJECT_SOURCE_DIR}/tests/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/tests
  COMPONENT docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  COMPONENT docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  COMPONENT docs)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/setupkitConfig.cmake.in
  ${PROJECT_BINARY_DIR}/setupkitConfig.cmake
  INSTALL_DESTINATION ${setupkit_cmake_dir}
  PATH_VARS SETUPKIT_STUB_DIR)
# CPack runs the generator's script on its own, not through the config: it finds the tool from
# where it lies.
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/setupkitCPack.cmake.in
  ${PROJECT_BINARY_DIR}/setupkitCPack.cmake
  INSTALL_DESTINATION ${setupkit_cmake_dir}
  PATH_VARS CMAKE_INSTALL_BINDIR)
# The package serves builds for either architecture: the kit is for 32-bit Windows, the tool
# for the machine that builds.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/setupkitConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/setupkitConfig.cmake
  ${PROJECT_BINARY_DIR}/setupkitConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/setupkitPackage.cmake
  ${PROJECT_SOURCE_DIR}/cmake/setupkitInstaller.cmake
  ${PROJECT_BINARY_DIR}/setupkitCPack.cmake
  DESTINATION ${setupkit_cmake_dir} COMPONENT cmake)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake
  DESTINATION ${SETUPKIT_STUB_DIR} COMPONENT cmake)

# Archives: `cpack` in the win32 build makes the Windows one (a zip); in the host build the Linux
# one (a tar.gz) with the host tool and, from SETUP_WIN32_BUILD_DIR, the same stubs, kit,
# documents and package.
set(CPACK_PACKAGE_NAME setupkit)
set(CPACK_PACKAGE_VENDOR setupkit)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A setup bootstrap for 32-bit Windows and its toolkit")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME Linux)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};setupkit;ALL;/")
  if(SETUP_WIN32_BUILD_DIR)
    foreach(component stubs kit docs cmake)
      list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${SETUP_WIN32_BUILD_DIR};setupkit;${component};/")
    endforeach()
  endif()
endif()
include(CPack)
