// The command-tail scan over arbitrary command lines, with a double-byte code page's lead bytes
// and with none. The line sits in a heap block of exactly its length and terminator, so a scan
// past the terminator is an AddressSanitizer fault; the tail must lie within the line and
// agree with the rule stated once more below, index by index.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "bootstrap/core/command_tail.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Lead bytes of a double-byte code page whose trail bytes include the double quote's range.
int DoubleByteLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

int NoLead(unsigned char) { return 0; }

// The rule as a reader of the documentation would write it: offsets instead of pointers.
size_t ExpectedTailOffset(const unsigned char* line, size_t length, LeadBytePredicate isLead) {
  size_t at = 0;
  if (length > 0 && line[0] == '"') {
    at = 1;
    while (at < length && line[at] != '"') {
      bool pair = isLead(line[at]) && at + 1 < length;
      at += pair ? 2 : 1;
    }
    if (at < length) ++at;  // the closing quote
  } else {
    while (at < length && line[at] > 32) ++at;
  }
  while (at < length && line[at] <= 32) ++at;  // bytes 1 to 32; the terminator is not in length
  return at;
}

void CheckScan(const char* line, size_t length, LeadBytePredicate isLead) {
  const char* tail = FindCommandTail(line, isLead);
  FUZZ_CHECK(tail != nullptr);
  FUZZ_CHECK(tail >= line && tail <= line + length);
  size_t offset = static_cast<size_t>(tail - line);
  FUZZ_CHECK(offset ==
             ExpectedTailOffset(reinterpret_cast<const unsigned char*>(line), length, isLead));
  // The blanks after the name are all passed over: a tail is empty or starts above 32.
  FUZZ_CHECK(*tail == 0 || static_cast<unsigned char>(*tail) > 32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A command line ends at its first zero byte; the rest of the input is not part of it.
  const void* zero = std::memchr(data, 0, size);
  size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
  std::unique_ptr<char[]> line(new char[length + 1]);
  std::memcpy(line.get(), data, length);
  line[length] = 0;
  CheckScan(line.get(), length, DoubleByteLead);
  CheckScan(line.get(), length, NoLead);
  return 0;
}
