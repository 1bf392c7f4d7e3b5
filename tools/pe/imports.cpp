#include "tools/pe/imports.h"

#include <algorithm>
#include <cctype>

namespace setupkit {
namespace {

// DLLs that every Windows from XP on has in its system folder, lower case. The C runtimes of
// the compilers (msvcr*.dll, vcruntime*.dll, msvcp*.dll, libstdc++-6.dll, libgcc_s_*.dll,
// libwinpthread-1.dll) are not among them; msvcrt.dll, which mingw-w64 links by default, is.
const char* const kWindowsDlls[] = {
    "advapi32.dll", "bcrypt.dll",   "cabinet.dll",  "comctl32.dll", "comdlg32.dll",
    "crypt32.dll",  "dbghelp.dll",  "dnsapi.dll",   "gdi32.dll",    "gdiplus.dll",
    "imagehlp.dll", "imm32.dll",    "iphlpapi.dll", "kernel32.dll", "kernelbase.dll",
    "mpr.dll",      "msi.dll",      "msimg32.dll",  "msvcrt.dll",   "mswsock.dll",
    "netapi32.dll", "ntdll.dll",    "odbc32.dll",   "ole32.dll",    "oleacc.dll",
    "oleaut32.dll", "opengl32.dll", "powrprof.dll", "psapi.dll",    "riched20.dll",
    "rpcrt4.dll",   "secur32.dll",  "setupapi.dll", "sfc.dll",      "shell32.dll",
    "shfolder.dll", "shlwapi.dll",  "ucrtbase.dll", "urlmon.dll",   "user32.dll",
    "userenv.dll",  "usp10.dll",    "uxtheme.dll",  "version.dll",  "winhttp.dll",
    "wininet.dll",  "winmm.dll",    "winspool.drv", "wintrust.dll", "wldap32.dll",
    "ws2_32.dll",   "wsock32.dll",  "wtsapi32.dll",
};

std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

bool IsWindowsDll(const std::string& name) {
  const std::string lower = Lower(name);
  if (lower.rfind("api-ms-win-", 0) == 0 || lower.rfind("ext-ms-win-", 0) == 0) return true;
  return std::find(std::begin(kWindowsDlls), std::end(kWindowsDlls), lower) !=
         std::end(kWindowsDlls);
}

std::vector<std::string> ForeignImports(const PeImage& image) {
  std::vector<std::string> foreign;
  for (const std::string& dll : image.importDlls) {
    if (IsWindowsDll(dll)) continue;
    bool seen = false;
    for (const std::string& earlier : foreign) seen |= Lower(earlier) == Lower(dll);
    if (!seen) foreign.push_back(dll);
  }
  return foreign;
}

std::string ForeignImportText(const std::string& dll) {
  return "the engine imports " + dll +
         ", which is not one of Windows' own DLLs: setup.exe takes an engine's DLLs from the "
         "system folders alone, so unless " +
         dll +
         " is installed there it fails with \"Cannot "
         "load ...\\_setup.dll (126)\". Link the engine statically (mingw-w64: -static; MSVC: "
         "/MT), so that it imports Windows' own DLLs only";
}

}  // namespace setupkit
