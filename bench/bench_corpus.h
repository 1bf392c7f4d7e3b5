// Inputs of the benchmarks: a fixed set of real PE DLLs where the machine has Wine's i386 DLLs,
// PE-like generated data otherwise, and the encoder's adversarial cases.
#ifndef SETUP_BENCH_BENCH_CORPUS_H
#define SETUP_BENCH_BENCH_CORPUS_H

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

struct CorpusFile {
  std::string name;
  Bytes bytes;
};

struct Corpus {
  std::string origin;  // "pe_dlls" or "generated"; shown as the benchmark's label
  std::vector<CorpusFile> files;

  size_t TotalSize() const;
};

// Loaded once. SETUP_BENCH_DLL_DIR overrides the DLL directory; a directory without DLLs gives
// the generated corpus.
const Corpus& BenchCorpus();

// The encoder's hard cases, each of the given size.
Bytes RunOfOneByte(size_t size);
Bytes TwoLetterAlphabet(size_t size);
Bytes ShortPeriod(size_t size, size_t period);
Bytes RandomBytes(size_t size);

#endif
