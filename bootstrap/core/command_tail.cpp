#include "bootstrap/core/command_tail.h"

const char* FindCommandTail(const char* commandLine, LeadBytePredicate isLeadByte) {
  const unsigned char* p = (const unsigned char*)commandLine;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') {
      // A lead byte right before the terminator is passed over alone.
      if (isLeadByte(*p) && p[1]) ++p;
      ++p;
    }
    if (*p == '"') ++p;
  } else {
    while (*p > ' ') ++p;
  }
  while (*p >= 1 && *p <= ' ') ++p;
  return (const char*)p;
}
