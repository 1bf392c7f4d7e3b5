// The package name stored after the engine stream: the checks of it, and its bytes. setup.exe
// puts them after its folder and hands the result to the engine as a path in the ANSI code page
// of the user's Windows, so a name outside ASCII is stored only in a code page the author names,
// converted exactly.
#ifndef SETUPKIT_STORED_NAME_H
#define SETUPKIT_STORED_NAME_H

#include <cstdint>
#include <optional>
#include <string>

namespace setupkit {

// Reasons a stored name is refused, or empty when it is fine.
std::string StoredNameProblem(const std::string& name);

// Why a stored name, which the bootstrap puts after the program's folder, leads elsewhere (a
// subfolder, another drive, outside the folder), naming the path the engine will receive; empty
// when it names a file in the program's folder.
std::string StoredNameWarning(const std::string& name);

// The stored name pack writes for name, given as UTF-8 text, and the code page the author named:
// *bytes, without the zero byte, from EncodeStoredName and checked by StoredNameProblem. Empty
// when it packs, else the refusal, to follow "the stored name". *warning receives
// StoredNameWarning's text for the name, or nothing.
std::string PrepareStoredName(const std::string& name, std::optional<uint32_t> codePage,
                              std::string* bytes, std::string* warning);

// Whether codePage is one that Windows uses as its ANSI code page (1252, 932, 65001 ...).
bool IsAnsiCodePage(uint32_t codePage);

// The code pages IsAnsiCodePage accepts, for a message: "874, 932, ..., 65001".
std::string AnsiCodePageList();

// The bytes to store for name, given as UTF-8 text (as the command line gives it): an ASCII name
// as it stands; any other only with codePage, converted exactly (65001 keeps the UTF-8 bytes).
// Empty when *bytes is set, else the reason the name is refused, to follow "the stored name".
std::string EncodeStoredName(const std::string& name, std::optional<uint32_t> codePage,
                             std::string* bytes);

// Whether text is well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF).
bool IsValidUtf8(const std::string& text);

// The bytes of text as upper-case hexadecimal digits, two per byte ("data" gives "64617461").
std::string HexBytes(const std::string& text);

}  // namespace setupkit

#endif
