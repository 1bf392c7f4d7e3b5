# lzma-dev's reference LZMA sources, set up once for the whole build: the decoder for the kit's
# payload reader, the encoder for setupkit's payload writer. They are copied into the build so
# that the cross build's include path gets those files and not the host's whole /usr/include/lzma.
set(SETUP_LZMA_SDK /usr/include/lzma CACHE PATH "lzma-dev's LZMA sources (LzmaDec.c, LzmaEnc.c, LzFind.c)")
set(setup_lzma_copy ${CMAKE_BINARY_DIR}/lzma-sdk)
foreach(file LzmaDec.c LzmaDec.h Types.h LzmaEnc.c LzmaEnc.h LzFind.c LzFind.h LzHash.h)
  if(NOT EXISTS ${SETUP_LZMA_SDK}/${file})
    message(FATAL_ERROR "${SETUP_LZMA_SDK}/${file} is missing: install lzma-dev (bash scripts/install-deps.sh)")
  endif()
  configure_file(${SETUP_LZMA_SDK}/${file} ${setup_lzma_copy}/${file} COPYONLY)
endforeach()
set(SETUP_LZMA_INCLUDE ${setup_lzma_copy})

# Objects for the libraries that hold them (the kit, setupkit_lib), which name SETUP_LZMA_INCLUDE
# for the headers. Single-threaded (_7ZIP_ST): the callers run blocks on threads of their own.
# The reference sources predate today's warnings; they are used as shipped.
add_library(setup_lzma_decoder OBJECT ${setup_lzma_copy}/LzmaDec.c)
add_library(setup_lzma_encoder OBJECT ${setup_lzma_copy}/LzmaEnc.c ${setup_lzma_copy}/LzFind.c)
foreach(lib setup_lzma_decoder setup_lzma_encoder)
  target_include_directories(${lib} PRIVATE ${setup_lzma_copy})
  target_compile_definitions(${lib} PRIVATE _7ZIP_ST)
  target_compile_options(${lib} PRIVATE -w)
endforeach()
if(WIN32)
  # As the kit's own code: small, no unwind tables, for engines' images. The decoder's own small
  # form (loops where it unrolls the bit trees) is 496 bytes less; decoding under Wine ran at 96
  # to 106 MB/s either way.
  target_compile_options(setup_lzma_decoder PRIVATE ${SETUP_ENGINE_OPTIONS})
  target_compile_definitions(setup_lzma_decoder PRIVATE _LZMA_SIZE_OPT)
endif()
