// Benchmarks of the encoder (size against the greedy baseline, speed, hard inputs) and of the
// core's expansion against the bit-at-a-time reference, both between real stdio streams.
#include <benchmark/benchmark.h>
#include <stdio_ext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_corpus.h"
#include "bootstrap/core/expand.h"
#include "tests/support/reference_expand.h"
#include "tests/support/test_files.h"
#include "tools/codec/encoder.h"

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
      for (uint32_t i = 0; i < expected.size; ++i)
        putc_unlocked(static_cast<int>(i & 0xFF), output);
      return true;
  }
  return false;
}

// One pass over the stored corpus. Returns false when a written stream differs from its source.
bool ExpandPass(const std::vector<StoredStream>& streams, Expander expander, Locking locking,
                FILE* output, size_t* inBytes, size_t* outBytes) {
  bool allMatch = true;
  for (const StoredStream& stream : streams) {
    FILE* input = stream.file->Open("rb");
    if (!input) return false;
    SetLocking(input, locking);
    allMatch = ExpandOne(expander, input, output, stream.expected) && allMatch;
    *inBytes += static_cast<size_t>(std::ftell(input));
    *outBytes += stream.expected.size;
    std::fclose(input);
  }
  return allMatch;
}

// The stored corpus and an output stream on /dev/null, or null after reporting why not.
FILE* StartExpansion(benchmark::State& state, Locking locking) {
  if (StoredCorpus().empty()) {
    state.SkipWithError("a compressed corpus file does not expand back to its source");
    return nullptr;
  }
  FILE* output = std::fopen("/dev/null", "wb");
  if (!output) {
    state.SkipWithError("cannot open /dev/null");
    return nullptr;
  }
  SetLocking(output, locking);
  return output;
}

void ExpandCorpus(benchmark::State& state, Expander expander, Locking locking) {
  FILE* output = StartExpansion(state, locking);
  if (!output) return;
  size_t inBytes = 0, outBytes = 0;
  bool allMatch = true;
  for (auto _ : state)
    allMatch =
        ExpandPass(StoredCorpus(), expander, locking, output, &inBytes, &outBytes) && allMatch;
  std::fclose(output);
  if (!allMatch) state.SkipWithError("the expansion wrote other bytes than the source");
  // Throughput counts output bytes, the file the user waits for.
  state.SetBytesProcessed(static_cast<int64_t>(outBytes));
  state.counters["in_bytes_per_second"] =
      benchmark::Counter(static_cast<double>(inBytes), benchmark::Counter::kIsRate);
  state.SetLabel(BenchCorpus().origin);
}

// The engine, the reference and the stdio floor in turn in every round, each pass timed alone,
// and the fastest pass of each kept: a disturbance of the machine then falls on all three alike
// instead of on whichever benchmark ran at the time. Gives the figures of the comparison.
void ExpandPaired(benchmark::State& state, Locking locking) {
  FILE* output = StartExpansion(state, locking);
  if (!output) return;
  const Expander order[] = {Expander::kEngine, Expander::kReference, Expander::kFloor};
  double fastest[3] = {1e30, 1e30, 1e30};
  size_t inBytes = 0, outBytes = 0;
  bool allMatch = true;
  for (auto _ : state) {
    for (int e = 0; e < 3; ++e) {
      auto start = std::chrono::steady_clock::now();
      allMatch =
          ExpandPass(StoredCorpus(), order[e], locking, output, &inBytes, &outBytes) && allMatch;
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      fastest[e] = std::min(fastest[e], took.count());
    }
  }
  std::fclose(output);
  if (!allMatch) state.SkipWithError("the expansion wrote other bytes than the source");
  double corpusBytes = static_cast<double>(BenchCorpus().TotalSize());
  state.counters["engine_MBps"] = corpusBytes / fastest[0] / 1e6;
  state.counters["reference_MBps"] = corpusBytes / fastest[1] / 1e6;
  state.counters["floor_MBps"] = corpusBytes / fastest[2] / 1e6;
  state.counters["engine_over_reference"] = fastest[1] / fastest[0];
  // No expansion that keeps one getc per input byte and one putc per output byte is faster
  // than the floor, so the reference can be beaten by this factor at most.
  state.counters["floor_bound"] = fastest[1] / fastest[2];
  state.SetLabel(BenchCorpus().origin);
}

void RegisterAll() {
  // The corpus figures are taken over a few repetitions: on a shared machine single runs differ
  // by a fifth. The console shows their median; the JSON output keeps every run, and
  // bench/summarize.py takes the fastest, the least disturbed.
  constexpr int kRepetitions = 5;
  Encoder optimal = setupkit::CompressOptimal;
  benchmark::RegisterBenchmark("compress/optimal", CompressCorpus, optimal, true)
      ->Repetitions(kRepetitions)
      ->DisplayAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("compress/greedy", CompressCorpus, setupkit::CompressGreedy, false)
      ->Repetitions(kRepetitions)
      ->DisplayAggregatesOnly(true)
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
        ->DisplayAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);

  for (Locking locking : {Locking::kLocked, Locking::kByCaller})
    benchmark::RegisterBenchmark(
        locking == Locking::kLocked ? "expand_paired/locked" : "expand_paired/bycaller",
        ExpandPaired, locking)
        ->MinTime(4.0)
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
