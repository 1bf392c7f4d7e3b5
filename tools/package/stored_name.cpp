#include "tools/package/stored_name.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "tools/host/code_page.h"
#include "tools/package/package_reader.h"

namespace setupkit {
namespace {

constexpr uint32_t kUtf8CodePage = 65001;
constexpr uint32_t kAnsiCodePages[] = {874,  932,  936,  949,  950,  1250, 1251,         1252,
                                       1253, 1254, 1255, 1256, 1257, 1258, kUtf8CodePage};

bool IsAscii(const std::string& text) {
  for (char byte : text)
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  return true;
}

// The length of the well-formed UTF-8 sequence at text[at], or 0 when there is none.
size_t SequenceAt(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  unsigned char second = byte(at + 1);
  // Overlong three- and four-byte forms, the surrogates, and code points past U+10FFFF.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

// The first character of text that the code page has no place for, as the text and its code
// point: "\"é\" (U+00E9)".
std::string FirstUnconvertible(const std::string& text, uint32_t codePage) {
  for (size_t at = 0; at < text.size();) {
    size_t length = SequenceAt(text, at);
    std::string character = text.substr(at, length);
    std::string ignored;
    if (ConvertToCodePage(character, codePage, &ignored) != Conversion::kExact) {
      uint32_t point =
          static_cast<unsigned char>(character[0]) & (0xFF >> (length == 1 ? 1 : length + 1));
      for (size_t i = 1; i < length; ++i)
        point = point << 6 | (static_cast<unsigned char>(character[i]) & 0x3F);
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(point));
      return "\"" + character + "\" (" + code + ")";
    }
    at += length;
  }
  return "a sequence of its characters";
}

}  // namespace

std::string StoredNameProblem(const std::string& name) {
  if (name.empty()) return "is empty: the package path would be a directory";
  if (name.find('\0') != std::string::npos) return "holds a zero byte";
  if (name.size() > kMaxStoredName)
    return "is " + std::to_string(name.size()) + " bytes; at most " +
           std::to_string(kMaxStoredName) +
           " fit after the program's directory in the bootstrap's 256-character path";
  return std::string();
}

std::string StoredNameWarning(const std::string& name) {
  std::vector<std::string> holds;
  if (name.find('\\') != std::string::npos) holds.push_back("a backslash");
  if (name.find('/') != std::string::npos) holds.push_back("a slash");
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    holds.push_back("a drive letter");
  // ".." as a whole step of the path, between separators or at either end.
  for (size_t start = 0; start <= name.size();) {
    size_t stop = name.find_first_of("\\/", start);
    if (stop == std::string::npos) stop = name.size();
    if (name.compare(start, stop - start, "..") == 0) {
      holds.push_back("\"..\"");
      break;
    }
    start = stop + 1;
  }
  if (holds.empty()) return std::string();
  std::string list;
  for (size_t i = 0; i < holds.size(); ++i)
    list += (i == 0 ? "" : i + 1 == holds.size() ? " and " : ", ") + holds[i];
  return "the stored name \"" + name + "\" holds " + list +
         ": the bootstrap puts it after the program's folder, so the engine will receive "
         "\"<program's folder>\\" +
         name + "\" (for C:\\Disk1\\setup.exe: \"C:\\Disk1\\" + name +
         "\"), which is not a file in that folder";
}

bool IsAnsiCodePage(uint32_t codePage) {
  for (uint32_t known : kAnsiCodePages)
    if (known == codePage) return true;
  return false;
}

std::string AnsiCodePageList() {
  std::string list;
  for (uint32_t known : kAnsiCodePages) list += (list.empty() ? "" : ", ") + std::to_string(known);
  return list;
}

bool IsValidUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    size_t length = SequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string HexBytes(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 0xF]);
  }
  return hex;
}

std::string EncodeStoredName(const std::string& name, std::optional<uint32_t> codePage,
                             std::string* bytes) {
  const std::string quoted = "\"" + name + "\"";
  if (codePage && !IsAnsiCodePage(*codePage))
    return quoted + " cannot be written in code page " + std::to_string(*codePage) +
           ": --name-codepage takes an ANSI code page of Windows (" + AnsiCodePageList() + ")";
  if (!IsValidUtf8(name)) return quoted + " is not UTF-8 text; give the name as UTF-8";
  if (IsAscii(name) || (codePage && *codePage == kUtf8CodePage)) {
    *bytes = name;
    return std::string();
  }
  if (!codePage)
    return quoted +
           " holds characters outside ASCII. setup.exe hands the engine the stored "
           "bytes as a path in the ANSI code page of the user's Windows, so name that code page "
           "with --name-codepage (1252 Western European, 1250 Central European, 1251 Cyrillic, "
           "932 Japanese, 65001 UTF-8 ...), or give an ASCII name";
  switch (ConvertToCodePage(name, *codePage, bytes)) {
    case Conversion::kExact:
      return std::string();
    case Conversion::kUnknownCodePage:
      return quoted + " cannot be converted: this system has no table for code page " +
             std::to_string(*codePage);
    case Conversion::kNotExact:
      break;
  }
  return quoted + " cannot be written in code page " + std::to_string(*codePage) + ": " +
         FirstUnconvertible(name, *codePage) +
         " has no character of its own there. Give the code page of the installer's users, or "
         "an ASCII name";
}

std::string PrepareStoredName(const std::string& name, std::optional<uint32_t> codePage,
                              std::string* bytes, std::string* warning) {
  std::string problem = EncodeStoredName(name, codePage, bytes);
  if (problem.empty()) problem = StoredNameProblem(*bytes);
  // Looked for in the text: a trail byte of a double-byte code page may have the value of '\\'.
  *warning = problem.empty() ? StoredNameWarning(name) : std::string();
  return problem;
}

}  // namespace setupkit
