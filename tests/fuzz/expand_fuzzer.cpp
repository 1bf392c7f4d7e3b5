// The expansion over arbitrary streams, checked against the bit-at-a-time reference: the same
// output, the same digest, and the input stream left just past the last byte the reference
// fetched.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bootstrap/core/expand.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/reference_expand.h"

namespace {

// Output is at most 17 bytes per 9 input bits, so this bound keeps one run below 300 KB out.
constexpr size_t kMaxStreamSize = 1 << 14;

void CheckAgainstReference(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stream(data, data + size);
  size_t consumed = 0;
  std::vector<uint8_t> expected = ReferenceExpand(stream, static_cast<size_t>(-1), &consumed);
  CoreExpansion core = ExpandThroughCore(data, size);
  FUZZ_CHECK(core.output == expected);
  FUZZ_CHECK(core.endPosition == static_cast<long>(consumed));
  EngineDigest digest;
  StartDigest(&digest);
  DigestBytes(&digest, expected.data(), expected.size());
  FUZZ_CHECK(DigestsEqual(&core.digest, &digest));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxStreamSize) return -1;  // not added to the corpus
  CheckAgainstReference(data, size);
  return 0;
}
