// UTF-8 and UTF-16 through MultiByteToWideChar and WideCharToMultiByte.
#include "tools/host/win32/wide_text.h"

#include <windows.h>

namespace setupkit {

std::wstring Widen(const std::string& text, bool strict) {
  if (text.empty()) return std::wstring();
  DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
  int length = static_cast<int>(text.size());
  int count = MultiByteToWideChar(CP_UTF8, flags, text.data(), length, nullptr, 0);
  if (count <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, flags, text.data(), length, &wide[0], count);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  int length = static_cast<int>(text.size());
  int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return std::string();
  std::string narrow(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &narrow[0], count, nullptr, nullptr);
  return narrow;
}

}  // namespace setupkit
