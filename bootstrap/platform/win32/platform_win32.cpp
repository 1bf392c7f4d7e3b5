// The platform functions on Windows: thin wrappers over the system calls.
#include <windows.h>

#include "bootstrap/platform/platform.h"

// Room for any path the wide queries can give, so that they are never cut; the short form is
// written over the long one.
enum { kWidePathCapacity = 32768 };
static WCHAR WidePath[kWidePathCapacity];

// Narrows WidePath (which a wide query of length characters filled; 0: it failed) into buffer.
// Returns the narrow length when every character converts exactly and the whole fits size
// bytes with its terminator, else 0.
static unsigned NarrowExactly(DWORD length, char* buffer, unsigned size) {
  // Without best-fit mapping a character that the code page lacks becomes the stand-in that
  // marks the conversion inexact, not a look-alike letter that would name another file.
  BOOL inexact = FALSE;
  int converted = 0;
  if (length && length < kWidePathCapacity)
    converted = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, WidePath, -1, buffer, (int)size,
                                    0, &inexact);
  return converted && !inexact ? (unsigned)converted - 1 : 0;
}

// The short form of WidePath into buffer, when it converts exactly and fits; else 0 with
// buffer empty. A long form that converts exactly and fits is what the narrow query gave
// already: that path failed for another reason (a file held by another process, say), and its
// short form would only name the same file again.
static unsigned NarrowShortPath(DWORD length, char* buffer, unsigned size) {
  unsigned converted = 0;
  if (!NarrowExactly(length, buffer, size))
    converted =
        NarrowExactly(GetShortPathNameW(WidePath, WidePath, kWidePathCapacity), buffer, size);
  if (!converted) buffer[0] = 0;
  return converted;
}

unsigned PlatformGetModuleFileName(ModuleHandle instance, char* buffer, unsigned size) {
  // Older systems leave a cut path unterminated; a result of size means it was cut.
  DWORD length = GetModuleFileNameA((HMODULE)instance, buffer, size);
  if (length == 0 || length >= size) {
    buffer[0] = 0;
    return 0;
  }
  return length;
}

unsigned PlatformGetTempPath(char* buffer, unsigned size) { return GetTempPathA(size, buffer); }

unsigned PlatformGetShortModuleFileName(ModuleHandle instance, char* buffer, unsigned size) {
  return NarrowShortPath(GetModuleFileNameW((HMODULE)instance, WidePath, kWidePathCapacity), buffer,
                         size);
}

unsigned PlatformGetShortTempPath(char* buffer, unsigned size) {
  return NarrowShortPath(GetTempPathW(kWidePathCapacity, WidePath), buffer, size);
}

unsigned PlatformGetWindowsDirectory(char* buffer, unsigned size) {
  return GetWindowsDirectoryA(buffer, size);
}

void PlatformGetTempFileName(const char* directory, const char* prefix, char* buffer) {
  GetTempFileNameA(directory, prefix, 0, buffer);
}

FILE* PlatformOpenFile(const char* path, const char* mode) { return fopen(path, mode); }

DeleteResult PlatformDeleteFile(const char* path) {
  if (DeleteFileA(path)) return kDeleted;
  // A file open without delete sharing gives a sharing violation; one still mapped as an
  // image gives access denied.
  DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? kDeleteInUse
                                                                          : kDeleteFailed;
}

void PlatformSleep(unsigned milliseconds) { Sleep(milliseconds); }

FileGuard PlatformOpenGuard(const char* path) {
  HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  return file == INVALID_HANDLE_VALUE ? 0 : (FileGuard)file;
}

unsigned PlatformReadGuard(FileGuard guard, unsigned char* buffer, unsigned size) {
  DWORD count = 0;
  if (!ReadFile((HANDLE)guard, buffer, size, &count, 0)) return 0;
  return count;
}

void PlatformCloseGuard(FileGuard guard) { CloseHandle((HANDLE)guard); }

ModuleHandle PlatformLoadLibrary(const char* path) {
  // The altered order searches the engine's own folder where the standard one starts in the
  // program's folder, which is often a download folder that others can write to.
  HMODULE module = LoadLibraryExA(path, 0, LOAD_WITH_ALTERED_SEARCH_PATH);
  return (UINT_PTR)module < 32 ? 0 : (ModuleHandle)module;
}

long PlatformGetLastError() { return (long)GetLastError(); }

EngineEntry PlatformGetProcAddress(ModuleHandle module, const char* name) {
  return (EngineEntry)GetProcAddress((HMODULE)module, name);
}

typedef int(WINAPI* SetupEntry)(const char* packagePath, const char* commandTail);

void PlatformCallEngine(EngineEntry entry, const char* packagePath, const char* commandTail) {
  ((SetupEntry)entry)(packagePath, commandTail);
}

void PlatformFreeLibrary(ModuleHandle module) { FreeLibrary((HMODULE)module); }

void PlatformFormatLoadFailure(char* buffer, const char* format, const char* path, long code) {
  wsprintfA(buffer, format, path, code);
}

void PlatformShowErrorBox(const char* text, const char* caption) {
  MessageBoxA(0, text, caption, MB_ICONERROR);
}
