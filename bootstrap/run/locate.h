// The locate steps: open the program's own file, find its trailer, set PackagePath and leave
// the stream at the first byte of the engine stream.
#ifndef SETUP_RUN_LOCATE_H
#define SETUP_RUN_LOCATE_H

#include <stdio.h>

#include "bootstrap/core/trailer.h"
#include "bootstrap/platform/platform.h"
#include "bootstrap/run/globals.h"

// Opens the program file of instance ("rb"), finds the trailer, sets PackagePath and seeks the
// stream to EngineOffset. The file is opened by the path that the narrow query gives; only when
// that path does not fit the 256-character query or does not open (a folder name that the ANSI
// code page cannot spell), by its short name, and PackagePath then names the file so too.
// Returns 1 with *programStream open, or 0 after a report, with no stream open:
// - "Cannot open setup.exe" when the file opens by neither path (a cut path would name some
//   other file, so it is never used);
// - "Setup.exe is damaged." when no trailer is found, or when the stored package name does not
//   fit PackagePath after the program's directory (a cut name would name some other file).
int LocatePackage(ModuleHandle instance, FILE** programStream);

#endif
