
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/bootstrap/command_tail.cpp" "CMakeFiles/setup_core.dir/bootstrap/command_tail.cpp.obj" "gcc" "CMakeFiles/setup_core.dir/bootstrap/command_tail.cpp.obj.d"
  "/work/main/extract/bit_reader.cpp" "CMakeFiles/setup_core.dir/extract/bit_reader.cpp.obj" "gcc" "CMakeFiles/setup_core.dir/extract/bit_reader.cpp.obj.d"
  "/work/main/extract/engine_digest.cpp" "CMakeFiles/setup_core.dir/extract/engine_digest.cpp.obj" "gcc" "CMakeFiles/setup_core.dir/extract/engine_digest.cpp.obj.d"
  "/work/main/extract/expand.cpp" "CMakeFiles/setup_core.dir/extract/expand.cpp.obj" "gcc" "CMakeFiles/setup_core.dir/extract/expand.cpp.obj.d"
  "/work/main/package/trailer.cpp" "CMakeFiles/setup_core.dir/package/trailer.cpp.obj" "gcc" "CMakeFiles/setup_core.dir/package/trailer.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
