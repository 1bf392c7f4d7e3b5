// Where the engine file goes: the temporary directory plus "\_setup.dll", the Windows directory
// instead for a temporary directory on drive A or B, the same by the directory's short name when
// its narrow name does not work, and a system-made "stp" name in c:\ when the normal name cannot
// be formed or opened.
#ifndef SETUP_RUN_PLACEMENT_H
#define SETUP_RUN_PLACEMENT_H

#include <stdio.h>

#include "bootstrap/core/trailer.h"
#include "bootstrap/run/globals.h"

#define ENGINE_FILE_NAME "\\_setup.dll"
#define FALLBACK_DIRECTORY "c:"
#define FALLBACK_PREFIX "stp"

// 1 when the first character names drive A or B (a, A, b, B); nothing else is looked at.
int IsFloppyDriveLetter(char first);

// Appends suffix to path (capacity bytes, terminator included) when the result fits; returns 1.
// Returns 0 and leaves path unchanged when it does not.
int AppendIfFits(char* path, const char* suffix, unsigned capacity);

// Forms the normal engine path in EnginePath: the temporary directory (the Windows directory
// when the temporary one is on drive A or B) with ENGINE_FILE_NAME appended as it stands, with
// no separator removed or added. Returns 1 when EnginePath holds it, 0 when a directory query
// did not fit or the name does not fit after the directory (a directory of more than 244
// characters).
int ChooseEnginePath();

// Creates the engine file new for writing, trying in turn, and leaves its path in EnginePath;
// at each name the entry standing there is removed as itself first (never through a link) and
// the file is made exclusively (PlatformRemoveEntry, PlatformCreateNewFile):
// - the normal name, when ChooseEnginePath forms it;
// - when that cannot be formed or opened, the normal name formed again from the short name of
//   the temporary directory (PlatformGetShortTempPath), when it has one that is exact and fits:
//   a folder that the ANSI code page cannot spell, or one too long for the narrow query;
// - the fallback name that the system makes up in FALLBACK_DIRECTORY.
// A temporary directory whose narrow path opens is so never touched. Returns the stream, or
// null when the fallback fails too.
FILE* CreateEngineFile();

#endif
