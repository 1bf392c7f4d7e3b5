file(REMOVE_RECURSE
  "CMakeFiles/setup_core.dir/bootstrap/command_tail.cpp.obj"
  "CMakeFiles/setup_core.dir/bootstrap/command_tail.cpp.obj.d"
  "CMakeFiles/setup_core.dir/extract/bit_reader.cpp.obj"
  "CMakeFiles/setup_core.dir/extract/bit_reader.cpp.obj.d"
  "CMakeFiles/setup_core.dir/extract/engine_digest.cpp.obj"
  "CMakeFiles/setup_core.dir/extract/engine_digest.cpp.obj.d"
  "CMakeFiles/setup_core.dir/extract/expand.cpp.obj"
  "CMakeFiles/setup_core.dir/extract/expand.cpp.obj.d"
  "CMakeFiles/setup_core.dir/package/trailer.cpp.obj"
  "CMakeFiles/setup_core.dir/package/trailer.cpp.obj.d"
  "libsetup_core.a"
  "libsetup_core.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/setup_core.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
