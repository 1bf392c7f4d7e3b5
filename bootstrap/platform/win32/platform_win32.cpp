// The platform functions on Windows: thin wrappers over the system calls.
#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <windows.h>

#include "bootstrap/platform/platform.h"
#include "bootstrap/platform/win32/conversion_flags.h"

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
  ConversionFlags flags = NarrowingFlags(GetACP());
  if (length && length < kWidePathCapacity)
    converted = WideCharToMultiByte(CP_ACP, flags.flags, WidePath, -1, buffer, (int)size, 0,
                                    flags.reportsStandIn ? &inexact : 0);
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

enum {
  kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
  // The entry itself: a link is opened as the link, not as what it points to. A folder (or a
  // link to one) does not open so, and stays: the creation then fails and the next name is made.
  kEntryItself = FILE_FLAG_OPEN_REPARSE_POINT,
  kDeleteAccess = DELETE | FILE_READ_ATTRIBUTES
};

// The file that PlatformCreateNewFile made: its volume and index.
static BY_HANDLE_FILE_INFORMATION MadeFile;

// Opens the entry at path for deleting it, as itself; INVALID_HANDLE_VALUE on failure.
static HANDLE OpenEntry(const char* path) {
  return CreateFileA(path, kDeleteAccess, kShareAll, 0, OPEN_EXISTING, kEntryItself, 0);
}

// Marks the file of the handle to be deleted when its last handle closes: the entry that the
// handle opened goes, whatever stands at the name by then.
static BOOL DeleteThrough(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// The final path of an entry that is to be removed.
static char FinalPath[MAX_PATH * 4];

// Whether the handle opened at path is the entry at path itself. Windows opens a link as the
// link when asked to; Wine follows a link of the Unix side whatever is asked, and the handle is
// then the file the link points to, whose final path ends in a name of its own. (A target
// under the same name in another folder is not told apart: Wine's links are the Unix user's.)
static int IsEntryItself(HANDLE file, const char* path) {
  DWORD length = GetFinalPathNameByHandleA(file, FinalPath, sizeof FinalPath, 0);
  return length && length < sizeof FinalPath &&
         lstrcmpiA(strrchr(FinalPath, '\\'), strrchr(path, '\\')) == 0;
}

void PlatformRemoveEntry(const char* path) {
  HANDLE entry = OpenEntry(path);
  if (entry == INVALID_HANDLE_VALUE) return;
  if (IsEntryItself(entry, path)) DeleteThrough(entry);
  CloseHandle(entry);
}

FILE* PlatformCreateNewFile(const char* path) {
  // Delete sharing is denied while it is written, so that a second bootstrap cannot remove it
  // meanwhile; it makes its own file under the next name instead.
  HANDLE file = CreateFileA(path, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, 0);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // A hard link made to it, or a reparse point set on it, in the moment since its creation.
  if (!GetFileInformationByHandle(file, &MadeFile) || MadeFile.nNumberOfLinks != 1 ||
      (MadeFile.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    DeleteThrough(file);
    CloseHandle(file);
    return 0;
  }
  // The stream takes the handle over; closing the stream closes it.
  FILE* stream = _fdopen(_open_osfhandle((intptr_t)file, _O_WRONLY | _O_BINARY), "wb");
  if (!stream) {
    DeleteThrough(file);
    CloseHandle(file);
  }
  return stream;
}

DeleteResult PlatformDeleteFile(const char* path) {
  HANDLE entry = OpenEntry(path);
  // A file open without delete sharing gives a sharing violation; one still mapped as an
  // image gives access denied.
  DWORD error = ERROR_FILE_NOT_FOUND;
  if (entry != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION found;
    if (GetFileInformationByHandle(entry, &found) &&
        found.dwVolumeSerialNumber == MadeFile.dwVolumeSerialNumber &&
        found.nFileIndexHigh == MadeFile.nFileIndexHigh &&
        found.nFileIndexLow == MadeFile.nFileIndexLow && DeleteThrough(entry)) {
      CloseHandle(entry);
      return kDeleted;
    }
    error = GetLastError();
    CloseHandle(entry);
  } else {
    error = GetLastError();
  }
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

void PlatformCallEngine(EngineEntry entry, const char* packagePath, const char* commandTail) {
  // The stack pointer is kept in ESI, which every convention preserves, and put back after the
  // call: an engine declared cdecl removes nothing, a wrong stdcall one removes another count of
  // bytes, and either would otherwise leave the stack off for the unload and the return.
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "pushl %2\n\t"
      "pushl %1\n\t"
      "call *%0\n\t"
      "movl %%esi, %%esp"
      : "+a"(entry), "+c"(packagePath), "+d"(commandTail)
      :
      : "esi", "memory", "cc");
}

int PlatformCallResult(EngineEntry entry) { return reinterpret_cast<int (*)()>(entry)(); }

void PlatformFreeLibrary(ModuleHandle module) { FreeLibrary((HMODULE)module); }

void PlatformFormatLoadFailure(char* buffer, const char* format, const char* path, long code) {
  wsprintfA(buffer, format, path, code);
}

void PlatformShowErrorBox(const char* text, const char* caption) {
  MessageBoxA(0, text, caption, MB_ICONERROR);
}
