# The engine's tables of texts, English first, packed into one .lzma stream by pack_texts.py as a C
# file: a quarter of their size in the engine. Used by the engine and by its host tests.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(setup_texts_dir ${CMAKE_CURRENT_LIST_DIR})
# The keys and the English texts: the kit's, which pack shares.
set(setup_keys ${PROJECT_SOURCE_DIR}/kit/include/setupkit/texts.h)
# In the order of TextLanguage (texts.h) from German on.
set(setup_packed_languages de fr es it pt_br pl ru ja zh_cn ko)

function(setup_pack_texts output)
  set(tables)
  foreach(language ${setup_packed_languages})
    list(APPEND tables ${setup_texts_dir}/texts/${language}.c)
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND Python3::Interpreter ${setup_texts_dir}/pack_texts.py ${output}
      ${setup_keys} ${tables}
    DEPENDS ${setup_texts_dir}/pack_texts.py ${setup_keys} ${tables}
    COMMENT "Packing the install engine's texts" VERBATIM)
endfunction()
