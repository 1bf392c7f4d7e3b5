// The platform functions on Windows: thin wrappers over the system calls.
#include <windows.h>

#include "platform/platform.h"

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

unsigned PlatformGetWindowsDirectory(char* buffer, unsigned size) {
  return GetWindowsDirectoryA(buffer, size);
}

void PlatformGetTempFileName(const char* directory, const char* prefix, char* buffer) {
  GetTempFileNameA(directory, prefix, 0, buffer);
}

FILE* PlatformOpenFile(const char* path, const char* mode) { return fopen(path, mode); }

void PlatformDeleteFile(const char* path) { DeleteFileA(path); }

FileGuard PlatformOpenGuard(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, 0);
  return file == INVALID_HANDLE_VALUE ? 0 : (FileGuard)file;
}

unsigned PlatformReadGuard(FileGuard guard, unsigned char* buffer, unsigned size) {
  DWORD count = 0;
  if (!ReadFile((HANDLE)guard, buffer, size, &count, 0)) return 0;
  return count;
}

void PlatformCloseGuard(FileGuard guard) { CloseHandle((HANDLE)guard); }

ModuleHandle PlatformLoadLibrary(const char* path) {
  HMODULE module = LoadLibraryA(path);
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
