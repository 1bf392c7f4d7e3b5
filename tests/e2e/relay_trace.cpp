#include "tests/e2e/relay_trace.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace e2e {
namespace {

// The cast matters: isxdigit is undefined for the negative values that bytes above 0x7F have where
// char is signed.
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

uint32_t ParseHex(const std::string& text, size_t* position) {
  size_t start = *position;
  while (*position < text.size() && IsHexDigit(text[*position])) ++*position;
  return static_cast<uint32_t>(
      std::strtoul(text.substr(start, *position - start).c_str(), nullptr, 16));
}

// "pppp:tttt:" at the start of a line with +pid; the rest of the line follows.
bool SplitPrefix(const std::string& line, unsigned* pid, std::string* rest) {
  // Both numbers are read as hex: "0024:0028:Call x" gives pid 36 and the rest "Call x". The
  // outputs are written only when both numbers and their colons are there.
  size_t position = 0;
  unsigned linePid = ParseHex(line, &position);
  if (position == 0 || position >= line.size() || line[position] != ':') return false;
  size_t thread = ++position;
  ParseHex(line, &position);
  if (position == thread || position >= line.size() || line[position] != ':') return false;
  *pid = linePid;
  *rest = line.substr(position + 1);
  return true;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A quoted string from its opening quote; position ends after the closing quote (and "...").
RelayArgument ParseQuoted(const std::string& text, size_t* position, uint32_t value) {
  RelayArgument argument;
  argument.value = value;
  argument.isString = true;
  size_t start = ++*position;
  while (*position < text.size() && text[*position] != '"') {
    // The character after a backslash is stepped over too, so an escaped quote does not end the
    // string.
    if (text[*position] == '\\') ++*position;
    ++*position;
  }
  argument.text = UnescapeTracedString(text.substr(start, *position - start));
  ++*position;
  if (text.compare(*position, 3, "...") == 0) {
    argument.truncated = true;
    *position += 3;
  }
  return argument;
}

// The arguments between the parentheses: hex values, each optionally followed by a blank and a
// quoted string (L"..." wide strings are taken as text too).
std::vector<RelayArgument> ParseArguments(const std::string& text, size_t* position) {
  // For 0040a000 "a,b",00000000) this gives two arguments: ParseQuoted takes the comma between the
  // quotes as text, and only the one after them separates.
  std::vector<RelayArgument> arguments;
  while (*position < text.size() && text[*position] != ')') {
    uint32_t value = ParseHex(text, position);
    if (text.compare(*position, 2, " \"") == 0) {
      ++*position;
      arguments.push_back(ParseQuoted(text, position, value));
    } else if (text.compare(*position, 3, " L\"") == 0) {
      *position += 2;
      arguments.push_back(ParseQuoted(text, position, value));
    } else {
      RelayArgument argument;
      argument.value = value;
      // Skip anything else Wine prints for a value (such as #0001 for an ordinal).
      while (*position < text.size() && text[*position] != ',' && text[*position] != ')')
        ++*position;
      arguments.push_back(argument);
    }
    if (*position < text.size() && text[*position] == ',') ++*position;
  }
  return arguments;
}

uint32_t ValueAfter(const std::string& text, const std::string& key) {
  // The last match is taken, since a quoted argument earlier in the line may hold the same text.
  size_t at = text.rfind(key);
  if (at == std::string::npos) return 0;
  size_t position = at + key.size();
  return ParseHex(text, &position);
}

// "Call MODULE.Function(args) ret=XXXXXXXX"
bool ParseCallLine(const std::string& rest, RelayCall* call) {
  if (rest.compare(0, 5, "Call ") != 0) return false;
  size_t dot = rest.find('.', 5);
  size_t open = rest.find('(', 5);
  if (dot == std::string::npos || open == std::string::npos || dot > open) return false;
  call->module = rest.substr(5, dot - 5);
  call->function = rest.substr(dot + 1, open - dot - 1);
  if (call->module.find(' ') != std::string::npos) return false;  // "Call PE DLL (...)" and such
  size_t position = open + 1;
  call->arguments = ParseArguments(rest, &position);
  call->returnAddress = ValueAfter(rest, " ret=");
  return true;
}

// "Ret  MODULE.Function() retval=XXXXXXXX ret=XXXXXXXX"
bool ParseRetLine(const std::string& rest, std::string* function, uint32_t* result,
                  uint32_t* returnAddress) {
  // The second blank makes this prefix as long as "Call ", so the module name starts at 5 here
  // too.
  if (rest.compare(0, 5, "Ret  ") != 0) return false;
  size_t dot = rest.find('.', 5);
  size_t open = rest.find('(', 5);
  if (dot == std::string::npos || open == std::string::npos || dot > open) return false;
  *function = rest.substr(dot + 1, open - dot - 1);
  *result = ValueAfter(rest, " retval=");
  *returnAddress = ValueAfter(rest, " ret=");
  return true;
}

}  // namespace

std::string UnescapeTracedString(const std::string& escaped) {
  std::string text;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\' || i + 1 == escaped.size()) {
      text += escaped[i];
      continue;
    }
    char code = escaped[++i];
    switch (code) {
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 't':
        text += '\t';
        break;
      case 'x':
        if (i + 2 < escaped.size() && IsHexDigit(escaped[i + 1]) && IsHexDigit(escaped[i + 2])) {
          text += static_cast<char>(std::strtoul(escaped.substr(i + 1, 2).c_str(), nullptr, 16));
          i += 2;
        }
        break;
      default:
        text += code;
        break;
    }
  }
  return text;
}

uint32_t FindProgramBase(const std::string& trace, unsigned pid) {
  for (const std::string& line : LinesOf(trace)) {
    unsigned linePid;
    std::string rest;
    if (!SplitPrefix(line, &linePid, &rest) || linePid != pid) continue;
    if (rest.find("trace:loaddll:") == std::string::npos) continue;
    // Searched from the end because the module's path may itself contain " at ".
    size_t at = rest.rfind(" at ");
    if (rest.find(" Loaded ") == std::string::npos || at == std::string::npos) continue;
    size_t position = at + 4;
    return ParseHex(rest, &position);
  }
  return 0;
}

std::vector<RelayCall> ParseRelayCalls(const std::string& trace, unsigned pid, uint32_t begin,
                                       uint32_t end) {
  std::vector<RelayCall> calls;
  for (const std::string& line : LinesOf(trace)) {
    unsigned linePid;
    std::string rest;
    if (!SplitPrefix(line, &linePid, &rest) || linePid != pid) continue;
    RelayCall call;
    if (ParseCallLine(rest, &call)) {
      // The end is exclusive. A call dropped here leaves no entry for its Ret line to complete.
      if (call.returnAddress < begin || call.returnAddress >= end) continue;
      call.line = line;
      calls.push_back(call);
      continue;
    }
    std::string function;
    uint32_t result, returnAddress;
    if (!ParseRetLine(rest, &function, &result, &returnAddress)) continue;
    // Newest first: when a function is entered again from the same place before it returned, the
    // inner call's Ret line comes first. A call that does not return, such as ExitProcess, keeps
    // returned false and result 0.
    for (auto open = calls.rbegin(); open != calls.rend(); ++open) {
      if (open->returned || open->function != function || open->returnAddress != returnAddress)
        continue;
      open->returned = true;
      open->result = result;
      break;
    }
  }
  return calls;
}

}  // namespace e2e
