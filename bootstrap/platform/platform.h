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

// The same two paths formed again from the system's wide form through its short (8.3) name,
// for when the narrow form does not name the file: a folder name with characters that the ANSI
// code page lacks (the narrow query puts '?' or a look-alike letter in their place), or a path
// too long for the narrow query. Writes the narrow short path into buffer and returns its length
// only when every character converts exactly, with no stand-in character, and the whole fits
// size bytes with its terminator; otherwise returns 0 with buffer empty. Also 0 when the long
// wide form itself converts exactly and fits: the narrow form was right then, and failed for
// another reason that the same file by another name would not mend.
unsigned PlatformGetShortModuleFileName(ModuleHandle instance, char* buffer, unsigned size);
unsigned PlatformGetShortTempPath(char* buffer, unsigned size);

// The Windows directory; returns as PlatformGetTempPath does.
unsigned PlatformGetWindowsDirectory(char* buffer, unsigned size);

// Has the system make up and create an empty file in directory with the three-letter prefix,
// and writes its full name into buffer. The system writes up to 260 bytes; buffer holds 256,
// which its name in "c:" (about 14 characters) never comes near. The result is not tested.
void PlatformGetTempFileName(const char* directory, const char* prefix, char* buffer);

// Opens a buffered file stream, as fopen does (read and write sharing denied to no one).
FILE* PlatformOpenFile(const char* path, const char* mode);

// Removes whatever entry stands at path (a file, a symbolic link, a junction, one name of a
// file with several) as the entry itself, never what a link points to. An entry that cannot be
// opened as itself (on Wine a link of the Unix side is always followed) is left. The result is
// not tested: the exclusive creation that follows fails while anything stays at the name.
void PlatformRemoveEntry(const char* path);

// Creates a new file at path, exclusively: it fails when any entry stands at the name, a link
// included, which is never followed. A file made that turns out to be a reparse point or to
// have more than one link (made so by someone else in the moment) is removed again and counts
// as not created. Returns a buffered stream for writing in binary mode, read and write sharing
// denied to no one, or null. The file made is the one PlatformDeleteFile deletes.
FILE* PlatformCreateNewFile(const char* path);

enum DeleteResult {
  kDeleted = 0,
  kDeleteFailed = 1,  // for good: missing, read-only, a device, another file at the name
  kDeleteInUse = 2    // another process still has the file open or mapped; may pass soon
};
// Deletes the file that the last PlatformCreateNewFile made, by path, when the entry at path
// is still that very file (the same file identity), through the handle that checked it: a link
// or another file put at the name meanwhile is left alone. Says how the attempt went.
DeleteResult PlatformDeleteFile(const char* path);

// Waits for the given time.
void PlatformSleep(unsigned milliseconds);

// Opens path for reading, sharing reading only, so that no one else can write, rename or
// delete the file while the guard is held. Returns null when the file cannot be opened so.
FileGuard PlatformOpenGuard(const char* path);
// Reads up to size bytes through the guard; returns the count, 0 at the end or on an error.
unsigned PlatformReadGuard(FileGuard guard, unsigned char* buffer, unsigned size);
// Releases the guard.
void PlatformCloseGuard(FileGuard guard);

// Loads the library at the full path. Its own imports are searched for in its folder first,
// then the system folders, the Windows folder, the current folder and PATH; never first in the
// program's own folder. Changes no setting of the process. Null on failure (any handle value
// below 32 counts as a failure).
ModuleHandle PlatformLoadLibrary(const char* path);
// The calling thread's last-error code; called directly after a failed load.
long PlatformGetLastError();
// The address of the export named name, or null.
EngineEntry PlatformGetProcAddress(ModuleHandle module, const char* name);
// Calls the engine's stdcall entry with the package path and the command tail. The stack
// pointer is what it was before the call afterwards, whatever count of bytes the engine removed
// (0 for an engine declared cdecl), so that the run goes on as after any engine.
void PlatformCallEngine(EngineEntry entry, const char* packagePath, const char* commandTail);
// Calls an engine's result function (no arguments, C linkage) and returns what it returns.
int PlatformCallResult(EngineEntry entry);
// Unloads a library; the result is not tested.
void PlatformFreeLibrary(ModuleHandle module);

// Formats the load-failure text into buffer (1,024 bytes) as wsprintfA does.
void PlatformFormatLoadFailure(char* buffer, const char* format, const char* path, long code);

// Shows text in the error box with caption (error icon alone, no owner); waits for it to close.
void PlatformShowErrorBox(const char* text, const char* caption);

#endif
