// Code pages through glibc's iconv, whose CP<n> tables are Windows' code pages of that number.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/code_page.h"

namespace setupkit {
namespace {

// iconv_open fails with (iconv_t)-1; compared as a number, with no cast to a pointer.
bool Opened(iconv_t converter) { return reinterpret_cast<intptr_t>(converter) != -1; }

// All of input through converter; false when iconv refuses a byte sequence.
bool Run(iconv_t converter, const std::string& input, std::string* output) {
  std::vector<char> in(input.begin(), input.end());
  std::vector<char> out(input.size() * 4 + 16);
  char* inAt = in.data();
  size_t inLeft = in.size();
  char* outAt = out.data();
  size_t outLeft = out.size();
  // Without //TRANSLIT or //IGNORE, a character the target lacks stops the conversion.
  if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1) ||
      iconv(converter, nullptr, nullptr, &outAt, &outLeft) == static_cast<size_t>(-1))
    return false;
  output->assign(out.data(), outAt);
  return true;
}

}  // namespace

Conversion ConvertToCodePage(const std::string& utf8, uint32_t codePage, std::string* bytes) {
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t there = iconv_open(name.c_str(), "UTF-8");
  if (!Opened(there)) return Conversion::kUnknownCodePage;
  iconv_t back = iconv_open("UTF-8", name.c_str());
  if (!Opened(back)) {
    iconv_close(there);
    return Conversion::kUnknownCodePage;
  }
  std::string roundTrip;
  bool exact = Run(there, utf8, bytes) && Run(back, *bytes, &roundTrip) && roundTrip == utf8;
  iconv_close(there);
  iconv_close(back);
  return exact ? Conversion::kExact : Conversion::kNotExact;
}

}  // namespace setupkit
