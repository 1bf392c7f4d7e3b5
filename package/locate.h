// The locate steps: open the program's own file, find its trailer, set PackagePath and leave
// the stream at the first byte of the engine stream.
#ifndef SETUP_PACKAGE_LOCATE_H
#define SETUP_PACKAGE_LOCATE_H

#include <stdio.h>

#include "package/trailer.h"
#include "platform/platform.h"

// Path of the package file handed to the engine: the program's own path, or its directory
// followed by the stored package name. Empty until the trailer has been found.
extern char PackagePath[kPathCapacity];
// The trailer as found in the program file.
extern PackageTrailer LoadedTrailer;

// Opens the program file of instance ("rb"), finds the trailer, sets PackagePath and seeks the
// stream to EngineOffset. Returns 1 with *programStream open, or 0 after a report, with no
// stream open:
// - "Cannot open setup.exe" when the file cannot be opened, or when its path does not fit the
//   256-character query (a cut path would name some other file);
// - "Setup.exe is damaged." when no trailer is found, or when the stored package name does not
//   fit PackagePath after the program's directory (a cut name would name some other file).
int LocatePackage(ModuleHandle instance, FILE** programStream);

#endif
