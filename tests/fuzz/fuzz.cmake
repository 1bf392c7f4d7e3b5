# libFuzzer targets and the replay of their committed corpus as ordinary tests. Included from
# tests/CMakeLists.txt in the fuzz build (clang, with the sanitizers on everything).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "SETUP_FUZZ needs clang (libFuzzer)")
endif()

set(SETUP_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# Coverage feedback has to come from the code under test, not only from the targets: the
# libraries they exercise are instrumented too (the sanitizer runtime provides the hooks for the
# ordinary test programs that also link them).
foreach(lib setup_trailer setup_core setup_run fake_platform setupkit_lib setupkit_engine
    setup_lzma_decoder setup_lzma_encoder)
  if(TARGET ${lib})
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endforeach()
# The encoder and the reference expansion get edge coverage only: their comparison hooks cost
# several times their own work, and what the targets are after there is the shape of the data,
# not magic values.
foreach(lib setupkit_codec test_support)
  target_compile_options(${lib} PRIVATE -fsanitize-coverage=inline-8bit-counters,pc-table)
endforeach()

add_library(fuzz_support STATIC ${SETUP_FUZZ_DIR}/fuzz_support.cpp)
target_include_directories(fuzz_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(fuzz_support PUBLIC setup_core)
target_compile_options(fuzz_support PRIVATE -fsanitize=fuzzer-no-link)

# setup_add_fuzzer(<name> <source> LIBS <libraries>...): the target <name>_fuzzer and the test
# fuzz_replay_<name>, which runs it once over every file in corpus/<name>.
function(setup_add_fuzzer name source)
  cmake_parse_arguments(FUZZER "" "" "LIBS" ${ARGN})
  set(target ${name}_fuzzer)
  add_executable(${target} ${SETUP_FUZZ_DIR}/${source})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE fuzz_support ${FUZZER_LIBS})
  add_test(NAME fuzz_replay_${name}
           COMMAND sh ${SETUP_FUZZ_DIR}/replay.sh $<TARGET_FILE:${target}> ${SETUP_FUZZ_DIR}/corpus/${name})
  set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS fuzz)
endfunction()

setup_add_fuzzer(command_tail command_tail_fuzzer.cpp LIBS setup_core)
setup_add_fuzzer(expand expand_fuzzer.cpp LIBS test_support)
setup_add_fuzzer(round_trip round_trip_fuzzer.cpp LIBS setupkit_codec)
setup_add_fuzzer(splice splice_fuzzer.cpp LIBS setup_core)
setup_add_fuzzer(locate locate_fuzzer.cpp LIBS setup_run fake_platform)
# The stand-in counts the streams that the locate steps open and close.
target_link_options(locate_fuzzer PRIVATE -Wl,--wrap=calloc -Wl,--wrap=fclose)

# setupkit's inspect and extract.
setup_add_fuzzer(package_tool package_tool_fuzzer.cpp LIBS setupkit_lib test_support)

# The kit's payload reader, the same code engines and setupkit extract --files use.
setup_add_fuzzer(payload_reader payload_reader_fuzzer.cpp LIBS setupkit_engine)
# Its x86 branch converter, against liblzma's.
setup_add_fuzzer(x86_filter x86_filter_fuzzer.cpp LIBS setupkit_engine ${SETUP_LIBLZMA})

# Writes the seed corpus from the encoder and the trailer format:
#   fuzz_make_corpus <directory>   (tests/fuzz/corpus in the source tree)
add_executable(fuzz_make_corpus ${SETUP_FUZZ_DIR}/make_corpus.cpp)
target_link_libraries(fuzz_make_corpus PRIVATE setupkit_codec test_support)
