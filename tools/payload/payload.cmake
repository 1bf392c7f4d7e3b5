# The payload writer and commands, part of setupkit_lib. The encoder is liblzma where the build
# has it (the host), and lzma-dev's reference encoder in every build (setupkit.exe has only it).
set(tools_payload ${CMAKE_CURRENT_LIST_DIR})
target_sources(setupkit_lib PRIVATE
  ${tools_payload}/payload_tree.cpp
  ${tools_payload}/payload_plan.cpp
  ${tools_payload}/lzma_block.cpp
  ${tools_payload}/payload_table.cpp
  ${tools_payload}/payload_writer.cpp
  ${tools_payload}/payload_commands.cpp
  ${tools_payload}/installer.cpp
  ${tools_payload}/product_fields.cpp
  $<TARGET_OBJECTS:setup_lzma_encoder>)
target_include_directories(setupkit_lib PRIVATE ${SETUP_LZMA_INCLUDE})
target_compile_definitions(setupkit_lib PRIVATE _7ZIP_ST)
target_link_libraries(setupkit_lib PUBLIC setupkit_engine)
if(NOT CMAKE_CROSSCOMPILING)
  find_library(SETUP_LIBLZMA lzma REQUIRED)
  target_compile_definitions(setupkit_lib PRIVATE SETUP_HAVE_LIBLZMA)
  target_link_libraries(setupkit_lib PRIVATE ${SETUP_LIBLZMA})
endif()
