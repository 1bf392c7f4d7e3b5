# The install engine's pure decisions (the command tail, versions, folders): one library, built
# for Windows into the engine and on the host for its tests, from one list of sources.
if(NOT TARGET install_logic)
  add_library(install_logic STATIC ${CMAKE_CURRENT_LIST_DIR}/switches.c ${CMAKE_CURRENT_LIST_DIR}/rules.c
    ${CMAKE_CURRENT_LIST_DIR}/path_list.c)
  target_include_directories(install_logic PUBLIC ${PROJECT_SOURCE_DIR})
  if(WIN32)
    target_compile_options(install_logic PRIVATE -Os -fno-asynchronous-unwind-tables
      -ffunction-sections -fdata-sections)
  endif()
endif()
