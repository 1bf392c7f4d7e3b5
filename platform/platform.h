// The Windows services the bootstrap uses, behind plain functions. The program links the
// Windows implementation; the host tests link a scripted stand-in of their own.
#ifndef SETUP_PLATFORM_PLATFORM_H
#define SETUP_PLATFORM_PLATFORM_H

#include <stdio.h>

typedef void* ModuleHandle;
typedef void* EngineEntry;
typedef void* FileGuard;

// Full path of the program's own file into buffer (size bytes). Returns its length, or 0 when
// the query failed or the path did not fit (buffer is then empty).
unsigned PlatformGetModuleFileName(ModuleHandle instance, char* buffer, unsigned size);

// The temporary directory, with its closing backslash. Returns what the system query returns:
// the length, 0 on failure, or more than size - 1 when it did not fit.
unsigned PlatformGetTempPath(char* buffer, unsigned size);

// The Windows directory; returns as PlatformGetTempPath does.
unsigned PlatformGetWindowsDirectory(char* buffer, unsigned size);

// Has the system make up and create an empty file in directory with the three-letter prefix,
// and writes its full name into buffer (at least 260 bytes). The result is not tested.
void PlatformGetTempFileName(const char* directory, const char* prefix, char* buffer);

// Opens a buffered file stream, as fopen does (read and write sharing denied to no one).
FILE* PlatformOpenFile(const char* path, const char* mode);

// Deletes a file; the result is not tested.
void PlatformDeleteFile(const char* path);

// Opens path for reading, sharing reading only, so that no one else can write, rename or
// delete the file while the guard is held. Returns null when the file cannot be opened so.
FileGuard PlatformOpenGuard(const char* path);
// Reads up to size bytes through the guard; returns the count, 0 at the end or on an error.
unsigned PlatformReadGuard(FileGuard guard, unsigned char* buffer, unsigned size);
// Releases the guard.
void PlatformCloseGuard(FileGuard guard);

// Loads a library; null on failure (any handle value below 32 counts as a failure).
ModuleHandle PlatformLoadLibrary(const char* path);
// The calling thread's last-error code; called directly after a failed load.
long PlatformGetLastError();
// The address of the export named name, or null.
EngineEntry PlatformGetProcAddress(ModuleHandle module, const char* name);
// Calls the engine's stdcall entry with the package path and the command tail.
void PlatformCallEngine(EngineEntry entry, const char* packagePath, const char* commandTail);
// Unloads a library; the result is not tested.
void PlatformFreeLibrary(ModuleHandle module);

// Formats the load-failure text into buffer (1,024 bytes) as wsprintfA does.
void PlatformFormatLoadFailure(char* buffer, const char* format, const char* path, long code);

// Shows text in the error box with caption (error icon alone, no owner); waits for it to close.
void PlatformShowErrorBox(const char* text, const char* caption);

#endif
