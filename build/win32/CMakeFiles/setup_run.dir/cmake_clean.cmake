file(REMOVE_RECURSE
  "CMakeFiles/setup_run.dir/bootstrap/run.cpp.obj"
  "CMakeFiles/setup_run.dir/bootstrap/run.cpp.obj.d"
  "CMakeFiles/setup_run.dir/bootstrap/show_error.cpp.obj"
  "CMakeFiles/setup_run.dir/bootstrap/show_error.cpp.obj.d"
  "CMakeFiles/setup_run.dir/extract/extract_engine.cpp.obj"
  "CMakeFiles/setup_run.dir/extract/extract_engine.cpp.obj.d"
  "CMakeFiles/setup_run.dir/extract/placement.cpp.obj"
  "CMakeFiles/setup_run.dir/extract/placement.cpp.obj.d"
  "CMakeFiles/setup_run.dir/package/locate.cpp.obj"
  "CMakeFiles/setup_run.dir/package/locate.cpp.obj.d"
  "libsetup_run.a"
  "libsetup_run.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/setup_run.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
