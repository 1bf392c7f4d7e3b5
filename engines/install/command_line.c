#include "engines/install/command_line.h"

#ifdef _WIN32
#include <windows.h>

#include <stdlib.h>
#include <string.h>
#endif

const wchar_t* FindCommandTailW(const wchar_t* line) {
  const wchar_t* p = line;
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p == L'"') ++p;
  } else {
    /* Units as unsigned, so that a wchar_t that is signed somewhere keeps letters in the name. */
    while ((unsigned)*p > 32) ++p;
  }
  while (*p >= 1 && *p <= 32) ++p;
  return p;
}

#ifdef _WIN32
static char* FromWideWith(UINT codePage, DWORD flags, const WCHAR* text) {
  int n = WideCharToMultiByte(codePage, flags, text, -1, 0, 0, 0, 0);
  char* result = n > 0 ? (char*)malloc((size_t)n) : 0;
  if (result && WideCharToMultiByte(codePage, flags, text, -1, result, n, 0, 0) != n) {
    free(result);
    result = 0;
  }
  return result;
}

static char* FromWide(UINT codePage, const WCHAR* text) { return FromWideWith(codePage, 0, text); }

/* Whether tail in the ANSI code page is narrow: with the system's best-fit letters ("L" for
 * "Ł"), as the narrow command line is made, or without them ("?"). */
static int SameInAnsi(const WCHAR* tail, const char* narrow) {
  DWORD flags[2] = {0, WC_NO_BEST_FIT_CHARS};
  int i, same = 0;
  for (i = 0; i < 2 && !same; ++i) {
    char* ansi = FromWideWith(CP_ACP, flags[i], tail);
    same = ansi && strcmp(ansi, narrow) == 0;
    free(ansi);
  }
  return same;
}

static char* Utf8FromAnsi(const char* text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, 0, 0);
  WCHAR* wide = n > 0 ? (WCHAR*)malloc((size_t)n * sizeof(WCHAR)) : 0;
  char* result = 0;
  if (wide && MultiByteToWideChar(CP_ACP, 0, text, -1, wide, n) == n)
    result = FromWide(CP_UTF8, wide);
  free(wide);
  return result;
}

char* ProcessCommandTailUtf8(const char* narrowTail) {
  const WCHAR* tail = FindCommandTailW(GetCommandLineW());
  /* The wide tail in the ANSI code page is what the system made the narrow one of; when the two
   * differ, the tail is not this process's (another host called the engine), or a letter that
   * best fit made a quote parted the name otherwise: the narrow tail is the one handed over. */
  return SameInAnsi(tail, narrowTail) ? FromWide(CP_UTF8, tail) : Utf8FromAnsi(narrowTail);
}
#endif
