
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  "RC"
  )
# The set of files for implicit dependencies of each language:
set(CMAKE_DEPENDS_CHECK_RC
  "/work/main/resources/setup.rc" "/work/main/build/win32/platform/win32/CMakeFiles/setup.dir/__/__/resources/setup.rc.res"
  )

# The include file search paths:
set(CMAKE_RC_TARGET_INCLUDE_PATH
  "/work/main"
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/platform/win32/entry_win32.cpp" "platform/win32/CMakeFiles/setup.dir/entry_win32.cpp.obj" "gcc" "platform/win32/CMakeFiles/setup.dir/entry_win32.cpp.obj.d"
  "/work/main/platform/win32/platform_win32.cpp" "platform/win32/CMakeFiles/setup.dir/platform_win32.cpp.obj" "gcc" "platform/win32/CMakeFiles/setup.dir/platform_win32.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/win32/CMakeFiles/setup_run.dir/DependInfo.cmake"
  "/work/main/build/win32/CMakeFiles/setup_core.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
