// Code pages through Windows' own conversion: the tables setup.exe's users have.
#include <windows.h>

#include <string>

#include "tools/host/code_page.h"
#include "tools/host/win32/wide_text.h"

namespace setupkit {

Conversion ConvertToCodePage(const std::string& utf8, uint32_t codePage, std::string* bytes) {
  CPINFO info;
  if (!IsValidCodePage(codePage) || !GetCPInfo(codePage, &info))
    return Conversion::kUnknownCodePage;
  bytes->clear();
  std::wstring wide = Widen(utf8, true);
  if (wide.empty()) return utf8.empty() ? Conversion::kExact : Conversion::kNotExact;
  // No best-fit character ("é" as "e"), and no default character ('?') in its place.
  BOOL usedDefault = FALSE;
  int count = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                  static_cast<int>(wide.size()), nullptr, 0, nullptr, &usedDefault);
  if (count <= 0 || usedDefault) return Conversion::kNotExact;
  bytes->assign(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      &(*bytes)[0], count, nullptr, &usedDefault);
  if (usedDefault) return Conversion::kNotExact;
  // The bytes must read back as the same characters.
  int back = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes->data(), count, nullptr, 0);
  std::wstring roundTrip(static_cast<size_t>(back > 0 ? back : 0), L'\0');
  if (back > 0)
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes->data(), count, &roundTrip[0], back);
  return roundTrip == wide ? Conversion::kExact : Conversion::kNotExact;
}

}  // namespace setupkit
