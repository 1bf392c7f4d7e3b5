// The encoder's streams over arbitrary data: both the optimal and the greedy stream expand
// back to the data through the core, with nothing read past the byte that holds the end
// marker, and the optimal stream is never longer than the greedy one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/codec/encoder.h"

namespace {

// Each encoding walks the 4,096 zero cells before the data as well; small inputs keep a run
// fast while still filling and wrapping the window.
constexpr size_t kMaxDataSize = 8192;

void CheckExpandsBack(const std::vector<uint8_t>& stream, const uint8_t* data, size_t size) {
  CoreExpansion core = ExpandThroughCore(stream.data(), stream.size());
  FUZZ_CHECK(core.output == std::vector<uint8_t>(data, data + size));
  FUZZ_CHECK(core.endPosition == static_cast<long>(stream.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxDataSize) return -1;  // not added to the corpus
  std::vector<uint8_t> optimal = setupkit::CompressOptimal(data, size);
  std::vector<uint8_t> greedy = setupkit::CompressGreedy(data, size);
  CheckExpandsBack(optimal, data, size);
  CheckExpandsBack(greedy, data, size);
  FUZZ_CHECK(optimal.size() <= greedy.size());
  return 0;
}
