// The calls of a traced run as lines, and the lines that whole runs are expected to give: what
// the end-to-end tests compare.
#include <strings.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {

std::string VisibleText(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

namespace {

std::string StringArgument(const RelayCall& call, size_t index) {
  if (index >= call.arguments.size() || !call.arguments[index].isString) return "<none>";
  return VisibleText(call.arguments[index].text) + (call.arguments[index].truncated ? "..." : "");
}

}  // namespace

std::string CallLine(const RelayCall& call) {
  const std::string& f = call.function;
  if (f == "MessageBoxA") {
    bool complete = call.arguments.size() > 3;
    char rest[64];
    snprintf(rest, sizeof rest, " owner=%x style=%x", complete ? call.arguments[0].value : 0,
             complete ? call.arguments[3].value : 0);
    return "MessageBoxA \"" + StringArgument(call, 1) + "\" caption=\"" + StringArgument(call, 2) +
           "\"" + rest;
  }
  if (f == "GetProcAddress") return "GetProcAddress " + StringArgument(call, 1);
  if (f == "FreeLibrary") return "FreeLibrary";
  if (f == "GetTempFileNameA")
    return "GetTempFileNameA " + StringArgument(call, 0) + " " + StringArgument(call, 1);
  if (f == "LoadLibraryExA") {
    char flags[32];
    snprintf(flags, sizeof flags, " flags=%x",
             call.arguments.size() > 2 ? call.arguments[2].value : 0);
    return "LoadLibraryExA " + StringArgument(call, 0) + flags;
  }
  if (f == "GetModuleFileNameW" || f == "GetTempPathW" || f == "GetShortPathNameW") return f;
  if (f == "SetFileInformationByHandle") return DispositionLine();
  if (f == "CreateFileA") {
    // What the open is for, from its access and disposition: made new, read back, or opened as
    // the entry itself to remove it.
    uint32_t access = call.arguments.size() > 1 ? call.arguments[1].value : 0;
    uint32_t disposition = call.arguments.size() > 4 ? call.arguments[4].value : 0;
    const char* kind = disposition == 1 ? "new" : access == 0x80000000u ? "read" : "entry";
    return f + " " + StringArgument(call, 0) + " " + kind;
  }
  return f + " " + StringArgument(call, 0);
}

std::vector<std::string> CallLines(const std::vector<RelayCall>& calls) {
  std::vector<std::string> lines;
  lines.reserve(calls.size());
  for (const RelayCall& call : calls) lines.push_back(CallLine(call));
  return lines;
}

std::string EntryLine(const std::string& path) {
  return "CreateFileA " + VisibleText(path) + " entry";
}
std::string CreateLine(const std::string& path) {
  return "CreateFileA " + VisibleText(path) + " new";
}
std::string DispositionLine() { return "SetFileInformationByHandle"; }
std::string GuardLine(const std::string& path) {
  return "CreateFileA " + VisibleText(path) + " read";
}
std::string LoadLine(const std::string& path) {
  // LOAD_WITH_ALTERED_SEARCH_PATH: the engine's imports are searched from its own folder.
  return "LoadLibraryExA " + VisibleText(path) + " flags=8";
}
std::string LookupLine() { return "GetProcAddress Setup"; }
std::string UnloadLine() { return "FreeLibrary"; }
Lines MadeNew(const std::string& path) { return {EntryLine(path), CreateLine(path)}; }
Lines Deleted(const std::string& path) { return {EntryLine(path), DispositionLine()}; }

Lines Joined(std::initializer_list<Lines> parts) {
  Lines joined;
  for (const Lines& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}
std::string FallbackLine() { return "GetTempFileNameA c: stp"; }
std::string BoxLine(const std::string& text) {
  return "MessageBoxA \"" + VisibleText(text) + "\" caption=\"Setup\" owner=0 style=10";
}

Lines EngineRan(const std::string& path) {
  return Joined({MadeNew(path),
                 {GuardLine(path), LoadLine(path), LookupLine(), UnloadLine()},
                 Deleted(path)});
}

Lines StubEngineRan(const std::string& path) {
  return Joined({MadeNew(path),
                 {GuardLine(path), LoadLine(path), LookupLine(), "GetProcAddress SetupKitResult",
                  UnloadLine()},
                 Deleted(path)});
}

Lines ShortTempQuery() { return {"GetTempPathW", "GetShortPathNameW"}; }
Lines ShortProgramQuery() { return {"GetModuleFileNameW", "GetShortPathNameW"}; }

Lines FallbackRan(const std::string& normal, const std::string& path) {
  // The normal name is tried first: the open of what stands there (nothing that can be opened
  // as a file) and the creation that fails. The wide query finds the narrow directory exact,
  // so no short form is asked for. The empty file the system makes goes before the file is
  // made new under its name.
  return Joined({{EntryLine(normal), CreateLine(normal), "GetTempPathW", FallbackLine()},
                 Deleted(path),
                 {CreateLine(path), GuardLine(path), LoadLine(path), LookupLine(), UnloadLine()},
                 Deleted(path)});
}

Lines NoTrailer() {
  return {BoxLine("Setup.exe is damaged."), BoxLine("Setup.exe is damaged. (1)")};
}

Lines NoImage(const std::string& path) {
  // ERROR_BAD_EXE_FORMAT: Wine's code for an engine file that is empty or holds no whole image.
  const int kNoImageCode = 193;
  return Joined({MadeNew(path),
                 {GuardLine(path), LoadLine(path),
                  BoxLine("Cannot load " + path + " (" + std::to_string(kNoImageCode) + ")\r\n")},
                 Deleted(path)});
}

Lines Refused(const std::string& path) {
  return Joined({MadeNew(path),
                 {GuardLine(path), BoxLine("Cannot create _setup.dll")},
                 Deleted(path),
                 {BoxLine("Setup.exe is damaged. (1)")}});
}

Lines RepeatedDeletesFolded(const Lines& calls) {
  // A try that met the file in use is the open of the entry alone (a sharing violation), or
  // the open and a deletion that failed (a file still mapped).
  Lines folded = calls;
  if (folded.empty() || folded.back() != DispositionLine()) return folded;
  size_t end = folded.size() - 2;  // the successful try: its open and its deletion
  if (folded.size() < 2 || folded[end].rfind("CreateFileA ", 0) != 0) return folded;
  const std::string open = folded[end];
  size_t begin = end;
  while (begin > 0) {
    if (folded[begin - 1] == open) {
      --begin;
    } else if (begin > 1 && folded[begin - 1] == DispositionLine() && folded[begin - 2] == open) {
      begin -= 2;
    } else {
      break;
    }
  }
  folded.erase(folded.begin() + static_cast<long>(begin), folded.begin() + static_cast<long>(end));
  return folded;
}

bool IsFallbackName(const std::string& path) {
  static const std::regex kFallbackName("c:\\\\stp[0-9a-f]{1,4}\\.tmp", std::regex::icase);
  return std::regex_match(path, kFallbackName);
}

namespace {

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

}  // namespace

bool IsShortFormOf(const std::string& shortPath, const std::string& longPath) {
  std::vector<std::string> shortParts = Components(shortPath);
  std::vector<std::string> longParts = Components(longPath);
  if (shortParts.size() != longParts.size() || shortPath.size() > 255 || shortPath == longPath)
    return false;
  static const std::regex kShortName(
      "[A-Z0-9_$~!#%&'()@^`{}-]{1,8}(\\.[A-Z0-9_$~!#%&'()@^`{}-]{1,3})?", std::regex::icase);
  for (size_t i = 0; i < shortParts.size(); ++i) {
    if (strcasecmp(shortParts[i].c_str(), longParts[i].c_str()) == 0) continue;
    if (shortParts[i].find('~') == std::string::npos ||
        !std::regex_match(shortParts[i], kShortName))
      return false;
  }
  return true;
}

}  // namespace e2e
