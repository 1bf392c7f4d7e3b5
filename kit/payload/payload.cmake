# The payload reader, part of the engine kit: C over the reference LZMA decoder that lzma-dev
# ships for embedding (cmake/lzma_sdk.cmake).
set(kit_payload ${CMAKE_CURRENT_LIST_DIR})
target_sources(setupkit_engine PRIVATE
  ${kit_payload}/payload_format.c
  ${kit_payload}/payload_fold.c
  ${kit_payload}/payload_tasks.c
  ${kit_payload}/payload_messages.c
  ${kit_payload}/payload_fields.c
  ${kit_payload}/payload_image.c
  ${kit_payload}/payload_reader.c
  ${kit_payload}/payload_table.c
  ${kit_payload}/payload_packed.c
  ${kit_payload}/payload_extract.c
  ${kit_payload}/payload_stream.c
  ${kit_payload}/payload_sha256.c
  ${kit_payload}/lzma_alone.c
  ${kit_payload}/x86_filter.c
  ${kit_payload}/payload_uninstaller.c
  $<TARGET_OBJECTS:setup_lzma_decoder>)
target_include_directories(setupkit_engine PRIVATE ${SETUP_LZMA_INCLUDE})
if(WIN32)
  target_sources(setupkit_engine PRIVATE ${kit_payload}/payload_os_win32.c)
  # Windows' own SHA-256.
  target_link_libraries(setupkit_engine PUBLIC bcrypt)
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  find_package(Threads REQUIRED)
  target_sources(setupkit_engine PRIVATE ${kit_payload}/payload_os_posix.c)
  target_link_libraries(setupkit_engine PUBLIC OpenSSL::Crypto Threads::Threads)
endif()
