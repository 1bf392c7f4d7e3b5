// Text in a Windows code page, converted by the system's own tables: iconv (glibc) on POSIX,
// WideCharToMultiByte on Windows. One implementation per system, chosen by the build.
#ifndef SETUPKIT_CODE_PAGE_H
#define SETUPKIT_CODE_PAGE_H

#include <cstdint>
#include <string>

namespace setupkit {

enum class Conversion {
  kExact,            // *bytes holds the text in the code page
  kNotExact,         // some character has no byte sequence of its own there
  kUnknownCodePage,  // the system cannot convert into that code page
};

// Converts valid UTF-8 text into code page codePage exactly: every character must have its own
// byte sequence there (no best-fit substitute, no default character), and the bytes must read
// back as the same text. codePage is a Windows code page number, not UTF-8 (65001).
Conversion ConvertToCodePage(const std::string& utf8, uint32_t codePage, std::string* bytes);

}  // namespace setupkit

#endif
