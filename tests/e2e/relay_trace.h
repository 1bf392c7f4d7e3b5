// Reading Wine's relay trace (WINEDEBUG=+pid,+loaddll,+relay): the traced calls that one
// module of one process made, in order, with their arguments as Wine printed them.
#ifndef SETUP_TESTS_E2E_RELAY_TRACE_H
#define SETUP_TESTS_E2E_RELAY_TRACE_H

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct RelayArgument {
  uint32_t value = 0;
  bool isString = false;
  std::string text;        // the string, unescaped, when isString
  bool truncated = false;  // Wine cut the string short ("...")
};

struct RelayCall {
  std::string module;    // as Wine names it: KERNEL32, user32, ...
  std::string function;  // LoadLibraryExA, ...
  std::vector<RelayArgument> arguments;
  uint32_t returnAddress = 0;
  bool returned = false;  // a matching Ret line was seen
  uint32_t result = 0;
  std::string line;  // the Call line as printed
};

// The address at which Wine loaded the program of process pid: the first module that the
// loaddll channel reports for it. 0 when the trace has none.
uint32_t FindProgramBase(const std::string& trace, unsigned pid);

// The traced calls of process pid whose return address lies in [begin, end), each paired with
// its Ret line. Lines of other processes, of other callers and of other channels are skipped.
std::vector<RelayCall> ParseRelayCalls(const std::string& trace, unsigned pid, uint32_t begin,
                                       uint32_t end);

// Undoes Wine's escaping of a traced string (\\ \" \n \r \t \xNN) between its quotes.
std::string UnescapeTracedString(const std::string& escaped);

}  // namespace e2e

#endif
