// Where the engine file goes: the temporary directory plus "\_setup.dll", the Windows directory
// instead for a temporary directory on drive A or B, and a system-made "stp" name in c:\ when
// the normal name cannot be formed or opened.
#ifndef SETUP_EXTRACT_PLACEMENT_H
#define SETUP_EXTRACT_PLACEMENT_H

#include <stdio.h>

#include "package/trailer.h"

#define ENGINE_FILE_NAME "\\_setup.dll"
#define FALLBACK_DIRECTORY "c:"
#define FALLBACK_PREFIX "stp"

// Path of the engine file. Only the placement steps write it; it keeps its last value.
extern char EnginePath[kPathCapacity];

// 1 when the first character names drive A or B (a, A, b, B); nothing else is looked at.
int IsFloppyDriveLetter(char first);

// Appends suffix to path (capacity bytes, terminator included) when the result fits; returns 1.
// Returns 0 and leaves path unchanged when it does not.
int AppendIfFits(char* path, const char* suffix, unsigned capacity);

// Forms the normal engine path in EnginePath: the temporary directory (the Windows directory
// when the temporary one is on drive A or B) with ENGINE_FILE_NAME appended as it stands, with
// no separator removed or added. Returns 1 when EnginePath holds it, 0 when a directory query
// did not fit or the name does not fit after the directory (a directory of more than 244
// characters): the caller then goes to the fallback name at once.
int ChooseEnginePath();

// Opens the engine file "wb" at the normal name when normalNameFits, otherwise or when that open
// fails, at the fallback name that the system makes up (into EnginePath). Returns the stream, or
// null when both fail.
FILE* CreateEngineFile(int normalNameFits);

#endif
