// The run's shared state, each written by one step and read by the later ones. Each is defined
// beside the step that writes it.
#ifndef SETUP_RUN_GLOBALS_H
#define SETUP_RUN_GLOBALS_H

#include "bootstrap/core/trailer.h"
#include "bootstrap/platform/platform.h"

// Room for the longest text the program can form: the load-failure text with a 255-character
// path fits whole, so no report is ever cut.
enum { kLastMessageCapacity = 1024 };

// Saved at entry: the program's module handle, used to find its own file, and the tail
// handed to the engine.
extern ModuleHandle ProgramInstance;
extern const char* CommandTail;

// The text of the last report (ShowError).
extern char LastMessage[kLastMessageCapacity];

// Path of the package file handed to the engine: the program's own path, or its directory
// followed by the stored package name. Empty until the trailer has been found.
extern char PackagePath[kPathCapacity];
// The trailer as found in the program file.
extern PackageTrailer LoadedTrailer;

// Path of the engine file. Only the placement steps write it; it keeps its last value.
extern char EnginePath[kPathCapacity];

#endif
