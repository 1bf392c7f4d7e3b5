# The payload reader, part of the engine kit: C over the reference LZMA decoder that lzma-dev
# ships for embedding. Its sources are copied into the build so that the cross build's include
# path gets those three files and not the host's whole /usr/include/lzma.
set(SETUP_LZMA_SDK /usr/include/lzma CACHE PATH "lzma-dev's LZMA sources (LzmaDec.c, LzmaEnc.c, LzFind.c)")
set(setup_lzma_copy ${CMAKE_BINARY_DIR}/lzma-sdk)
foreach(file LzmaDec.c LzmaDec.h Types.h LzmaEnc.c LzmaEnc.h LzFind.c LzFind.h LzHash.h)
  if(NOT EXISTS ${SETUP_LZMA_SDK}/${file})
    message(FATAL_ERROR "${SETUP_LZMA_SDK}/${file} is missing: install lzma-dev (bash scripts/install-deps.sh)")
  endif()
  configure_file(${SETUP_LZMA_SDK}/${file} ${setup_lzma_copy}/${file} COPYONLY)
endforeach()
set(SETUP_LZMA_INCLUDE ${setup_lzma_copy})
# The reference sources predate today's warnings; they are used as shipped.
set_source_files_properties(${setup_lzma_copy}/LzmaDec.c ${setup_lzma_copy}/LzmaEnc.c ${setup_lzma_copy}/LzFind.c
  PROPERTIES COMPILE_OPTIONS "-w" COMPILE_DEFINITIONS "_7ZIP_ST")

set(kit_payload ${CMAKE_CURRENT_LIST_DIR})
target_sources(setupkit_engine PRIVATE
  ${kit_payload}/payload_format.c
  ${kit_payload}/payload_messages.c
  ${kit_payload}/payload_reader.c
  ${kit_payload}/payload_extract.c
  ${kit_payload}/payload_sha256.c
  ${kit_payload}/x86_filter.c
  ${setup_lzma_copy}/LzmaDec.c)
target_include_directories(setupkit_engine PRIVATE ${setup_lzma_copy})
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
