// UTF-8 and the UTF-16 of Windows' wide calls, converted by the system. Windows only.
#ifndef SETUPKIT_WIDE_TEXT_H
#define SETUPKIT_WIDE_TEXT_H

#include <string>

namespace setupkit {

// strict: invalid UTF-8 gives an empty result (a caller that must know); otherwise each invalid
// sequence becomes U+FFFD, as the system converts it.
std::wstring Widen(const std::string& text, bool strict = false);
std::string Narrow(const std::wstring& text);

}  // namespace setupkit

#endif  // SETUPKIT_WIDE_TEXT_H
