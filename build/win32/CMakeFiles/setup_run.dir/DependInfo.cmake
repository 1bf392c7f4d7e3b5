
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/bootstrap/run.cpp" "CMakeFiles/setup_run.dir/bootstrap/run.cpp.obj" "gcc" "CMakeFiles/setup_run.dir/bootstrap/run.cpp.obj.d"
  "/work/main/bootstrap/show_error.cpp" "CMakeFiles/setup_run.dir/bootstrap/show_error.cpp.obj" "gcc" "CMakeFiles/setup_run.dir/bootstrap/show_error.cpp.obj.d"
  "/work/main/extract/extract_engine.cpp" "CMakeFiles/setup_run.dir/extract/extract_engine.cpp.obj" "gcc" "CMakeFiles/setup_run.dir/extract/extract_engine.cpp.obj.d"
  "/work/main/extract/placement.cpp" "CMakeFiles/setup_run.dir/extract/placement.cpp.obj" "gcc" "CMakeFiles/setup_run.dir/extract/placement.cpp.obj.d"
  "/work/main/package/locate.cpp" "CMakeFiles/setup_run.dir/package/locate.cpp.obj" "gcc" "CMakeFiles/setup_run.dir/package/locate.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/win32/CMakeFiles/setup_core.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
