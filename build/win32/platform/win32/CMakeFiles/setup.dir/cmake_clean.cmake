file(REMOVE_RECURSE
  "../../setup.exe"
  "../../setup.pdb"
  "CMakeFiles/setup.dir/__/__/resources/setup.rc.res"
  "CMakeFiles/setup.dir/entry_win32.cpp.obj"
  "CMakeFiles/setup.dir/entry_win32.cpp.obj.d"
  "CMakeFiles/setup.dir/platform_win32.cpp.obj"
  "CMakeFiles/setup.dir/platform_win32.cpp.obj.d"
  "libsetup.dll.a"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/setup.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
