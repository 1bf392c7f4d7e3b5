# The install engine's pure parts (the command tail, versions, folders, the users' texts): one
# library, built for Windows into the engine and on the host for its tests, from one list of
# sources. The texts but English are packed at build time (texts.cmake) and expanded by the kit.
if(NOT TARGET install_logic)
  include(${CMAKE_CURRENT_LIST_DIR}/texts.cmake)
  setup_pack_texts(${CMAKE_CURRENT_BINARY_DIR}/install_texts_packed.c)
  add_library(install_logic STATIC
    ${CMAKE_CURRENT_LIST_DIR}/switches.c
    ${CMAKE_CURRENT_LIST_DIR}/rules.c
    ${CMAKE_CURRENT_LIST_DIR}/path_list.c
    ${CMAKE_CURRENT_LIST_DIR}/command_line.c
    ${CMAKE_CURRENT_LIST_DIR}/texts.c
    ${CMAKE_CURRENT_BINARY_DIR}/install_texts_packed.c)
  target_include_directories(install_logic PUBLIC ${PROJECT_SOURCE_DIR})
  # The kit expands the packed texts.
  target_link_libraries(install_logic PUBLIC setupkit::engine)
  if(WIN32)
    target_compile_options(install_logic PRIVATE ${SETUP_ENGINE_OPTIONS})
  endif()
endif()
