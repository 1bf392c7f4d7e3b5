#include "bootstrap/run/placement.h"

#include <string.h>

#include "bootstrap/platform/platform.h"

char EnginePath[kPathCapacity];

int IsFloppyDriveLetter(char first) {
  return first == 'a' || first == 'A' || first == 'b' || first == 'B';
}

int AppendIfFits(char* path, const char* suffix, unsigned capacity) {
  size_t length = strlen(path);
  size_t extra = strlen(suffix);
  if (length + extra + 1 > capacity) return 0;
  memcpy(path + length, suffix, extra + 1);
  return 1;
}

// Completes EnginePath from the temporary directory that a query of length characters left in
// it: the Windows directory instead for drive A or B, then the engine's name.
static int CompleteEnginePath(unsigned length) {
  if (length >= sizeof EnginePath) return 0;
  if (IsFloppyDriveLetter(EnginePath[0]) &&
      PlatformGetWindowsDirectory(EnginePath, sizeof EnginePath) >= sizeof EnginePath)
    return 0;
  return AppendIfFits(EnginePath, ENGINE_FILE_NAME, sizeof EnginePath);
}

int ChooseEnginePath() {
  return CompleteEnginePath(PlatformGetTempPath(EnginePath, sizeof EnginePath));
}

// The engine file at EnginePath, made new: whatever stands at the name goes first, as the
// entry itself, so that nothing is ever written through a link planted there.
static FILE* CreateAtEnginePath() {
  PlatformRemoveEntry(EnginePath);
  return PlatformCreateNewFile(EnginePath);
}

FILE* CreateEngineFile() {
  FILE* engine = ChooseEnginePath() ? CreateAtEnginePath() : 0;
  if (engine) return engine;
  // Room for the engine's name after it, so that a directory too long for it asks as well.
  unsigned shortLength =
      PlatformGetShortTempPath(EnginePath, sizeof EnginePath - (sizeof ENGINE_FILE_NAME - 1));
  if (shortLength && CompleteEnginePath(shortLength)) engine = CreateAtEnginePath();
  if (engine) return engine;
  // "c:" and the prefix keep the system's name far below EnginePath's 256 characters. The
  // system makes the file empty; it is removed and made again with the same checks.
  PlatformGetTempFileName(FALLBACK_DIRECTORY, FALLBACK_PREFIX, EnginePath);
  return CreateAtEnginePath();
}
