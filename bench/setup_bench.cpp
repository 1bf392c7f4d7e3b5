// Benchmarks of the encoder (size against the greedy baseline, speed, hard inputs) and of the
// core's expansion against the bit-at-a-time reference, both between real stdio streams.
#include <benchmark/benchmark.h>
#include <stdio_ext.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_corpus.h"
#include "extract/expand.h"
#include "tests/support/reference_expand.h"
#include "tests/support/test_files.h"
#include "tools/encoder.h"

namespace {

using Encoder = std::vector<uint8_t> (*)(const uint8_t*, size_t);

size_t CompressedSize(Encoder encode, const Corpus& corpus) {
  size_t total = 0;
  for (const CorpusFile& file : corpus.files)
    total += encode(file.bytes.data(), file.bytes.size()).size();
  return total;
}

size_t GreedyCorpusSize() {
  static const size_t size = CompressedSize(setupkit::CompressGreedy, BenchCorpus());
  return size;
}

void SetSizeCounters(benchmark::State& state, size_t in, size_t out) {
  state.counters["bytes_in"] = static_cast<double>(in);
  state.counters["bytes_out"] = static_cast<double>(out);
  state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(in);
}

void CompressCorpus(benchmark::State& state, Encoder encode, bool againstGreedy) {
  const Corpus& corpus = BenchCorpus();
  size_t out = 0;
  for (auto _ : state) {
    out = CompressedSize(encode, corpus);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.TotalSize()));
  SetSizeCounters(state, corpus.TotalSize(), out);
  if (againstGreedy) {
    double greedy = static_cast<double>(GreedyCorpusSize());
    state.counters["saving_vs_greedy_pct"] = 100.0 * (greedy - static_cast<double>(out)) / greedy;
  }
  state.SetLabel(corpus.origin + ", " + std::to_string(corpus.files.size()) + " files");
}

// Optimal parse on one hard input, at the size given by the benchmark's argument.
void CompressHardInput(benchmark::State& state, Bytes (*make)(size_t)) {
  Bytes input = make(static_cast<size_t>(state.range(0)));
  size_t out = 0;
  for (auto _ : state) {
    out = setupkit::CompressOptimal(input).size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.SetComplexityN(state.range(0));
  SetSizeCounters(state, input.size(), out);
}

// One compressed corpus file on disk, with the digest its expansion must give.
struct StoredStream {
  std::unique_ptr<ScratchFile> file;
  EngineDigest expected;
};

// The corpus compressed with the optimal encoder into scratch files, each checked once against
// both expansions before anything is timed. Empty when a check fails.
const std::vector<StoredStream>& StoredCorpus() {
  static const std::vector<StoredStream> streams = [] {
    std::vector<StoredStream> stored;
    for (const CorpusFile& source : BenchCorpus().files) {
      Bytes stream = setupkit::CompressOptimal(source.bytes);
      if (ReferenceExpand(stream) != source.bytes || ExpandWithCore(stream) != source.bytes)
        return std::vector<StoredStream>();
      StoredStream entry{std::make_unique<ScratchFile>(stream), {}};
      StartDigest(&entry.expected);
      DigestBytes(&entry.expected, source.bytes.data(), source.bytes.size());
      stored.push_back(std::move(entry));
    }
    return stored;
  }();
  return streams;
}

// kFloor moves the same bytes without expanding: one getc per input byte, one putc per output
// byte, the stdio cost that any expansion keeping those calls pays. kInlineFloor does the same
// with glibc's inline getc_unlocked and putc_unlocked: a count and a pointer step, no call.
enum class Expander { kEngine, kReference, kFloor, kInlineFloor };

// kLocked: every getc and putc takes the stream's lock, as the target's C runtime does.
// kByCaller: glibc skips the lock (FSETLOCKING_BYCALLER), which leaves the call itself.
enum class Locking { kLocked, kByCaller };

void SetLocking(FILE* stream, Locking locking) {
  if (locking == Locking::kByCaller) __fsetlocking(stream, FSETLOCKING_BYCALLER);
}

// Returns 1 when the bytes written are the source's.
bool ExpandOne(Expander expander, FILE* input, FILE* output, const EngineDigest& expected) {
  switch (expander) {
    case Expander::kEngine: {
      BitReader* reader = CreateBitReader(input);
      EngineDigest written;
      ExpandEngine(reader, output, &written);
      ReleaseBitReader(reader, 0);
      return DigestsEqual(&written, &expected);
    }
    case Expander::kReference:
      ReferenceExpandStream(input, output);
      return true;
    case Expander::kFloor:
      while (std::getc(input) != EOF) {
      }
      for (uint32_t i = 0; i < expected.size; ++i) std::putc(static_cast<int>(i & 0xFF), output);
      return true;
    case Expander::kInlineFloor:
      while (getc_unlocked(input) != EOF) {
      }
      for (uint32_t i = 0; i < expected.size; ++i) putc_unlocked(static_cast<int>(i & 0xFF), output);
      return true;
  }
  return false;
}

void ExpandCorpus(benchmark::State& state, Expander expander, Locking locking) {
  const std::vector<StoredStream>& streams = StoredCorpus();
  if (streams.empty()) {
    state.SkipWithError("a compressed corpus file does not expand back to its source");
    return;
  }
  FILE* output = std::fopen("/dev/null", "wb");
  if (!output) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  SetLocking(output, locking);
  size_t inBytes = 0, outBytes = 0;
  bool allMatch = true;
  for (auto _ : state) {
    for (const StoredStream& stream : streams) {
      FILE* input = stream.file->Open("rb");
      SetLocking(input, locking);
      allMatch = ExpandOne(expander, input, output, stream.expected) && allMatch;
      inBytes += static_cast<size_t>(std::ftell(input));
      outBytes += stream.expected.size;
      std::fclose(input);
    }
  }
  std::fclose(output);
  if (!allMatch) state.SkipWithError("the expansion wrote other bytes than the source");
  // Throughput counts output bytes, the file the user waits for.
  state.SetBytesProcessed(static_cast<int64_t>(outBytes));
  state.counters["in_bytes_per_second"] =
      benchmark::Counter(static_cast<double>(inBytes), benchmark::Counter::kIsRate);
  state.SetLabel(BenchCorpus().origin);
}

void RegisterAll() {
  // The corpus figures are medians of a few repetitions: a shared machine gives single runs
  // that differ by a fifth.
  constexpr int kRepetitions = 5;
  Encoder optimal = setupkit::CompressOptimal;
  benchmark::RegisterBenchmark("compress/optimal", CompressCorpus, optimal, true)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("compress/greedy", CompressCorpus, setupkit::CompressGreedy, false)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);

  struct Expansion {
    const char* name;
    Expander expander;
    Locking locking;
  };
  for (const Expansion& e : {
           Expansion{"expand/engine/locked", Expander::kEngine, Locking::kLocked},
           Expansion{"expand/reference/locked", Expander::kReference, Locking::kLocked},
           Expansion{"expand/stdio_floor/locked", Expander::kFloor, Locking::kLocked},
           Expansion{"expand/engine/bycaller", Expander::kEngine, Locking::kByCaller},
           Expansion{"expand/reference/bycaller", Expander::kReference, Locking::kByCaller},
           Expansion{"expand/stdio_floor/bycaller", Expander::kFloor, Locking::kByCaller},
           Expansion{"expand/stdio_floor/inline", Expander::kInlineFloor, Locking::kByCaller},
       })
    benchmark::RegisterBenchmark(e.name, ExpandCorpus, e.expander, e.locking)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);

  struct HardInput {
    const char* name;
    Bytes (*make)(size_t);
  };
  for (const HardInput& h :
       {HardInput{"compress_hard/run_of_one_byte", RunOfOneByte},
        HardInput{"compress_hard/two_letters", TwoLetterAlphabet},
        HardInput{"compress_hard/period_3", [](size_t n) { return ShortPeriod(n, 3); }},
        HardInput{"compress_hard/period_17", [](size_t n) { return ShortPeriod(n, 17); }},
        HardInput{"compress_hard/random", RandomBytes}})
    benchmark::RegisterBenchmark(h.name, CompressHardInput, h.make)
        ->RangeMultiplier(8)
        ->Range(64 << 10, 4 << 20)
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // glibc's stdio locks only once the process has started a thread; start one so that getc and
  // putc lock on every call, as they do on the target.
  std::thread([] {}).join();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
