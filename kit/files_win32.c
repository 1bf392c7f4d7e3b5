/* The kit's file services for engines on Windows (setupkit/files.h); the package copy is with
 * the package code in engine_kit.cpp. */
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "kit/payload/payload_format.h"
#include "setupkit/files.h"
#include "setupkit/install_record.h"

wchar_t* SetupKitLongPathW(const wchar_t* fullPath) {
  size_t n = wcslen(fullPath);
  wchar_t* result = (wchar_t*)malloc((n + 8) * sizeof(wchar_t));
  if (!result) return 0;
  if (wcsncmp(fullPath, L"\\\\?\\", 4) == 0 || wcsncmp(fullPath, L"\\\\.\\", 4) == 0) {
    wcscpy(result, fullPath);
  } else if (fullPath[0] == L'\\' && fullPath[1] == L'\\') {
    wcscpy(result, L"\\\\?\\UNC");
    wcscat(result, fullPath + 1);
  } else {
    wcscpy(result, L"\\\\?\\");
    wcscat(result, fullPath);
  }
  return result;
}

static int IsFolder(const wchar_t* path) {
  wchar_t* p = SetupKitLongPathW(path);
  DWORD a = p ? GetFileAttributesW(p) : INVALID_FILE_ATTRIBUTES;
  free(p);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

/* Characters of path's root, that no folder maker makes: "C:\", "\\server\share\", or either
 * after "\\?\" ("\\?\C:\", "\\?\UNC\server\share\"). */
static size_t RootLength(const wchar_t* path) {
  size_t start = 0, slashes = 0, i;
  if (wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0)
    start = 8;
  else if (wcsncmp(path, L"\\\\?\\", 4) == 0)
    start = 4;
  else if (path[0] == L'\\' && path[1] == L'\\')
    start = 2;
  if (start != 2 && start != 8) return path[start] && path[start + 1] == L':' ? start + 3 : start;
  /* server\share\ */
  for (i = start; path[i] && slashes < 2; ++i) slashes += path[i] == L'\\';
  return i;
}

int SetupKitMakeFoldersW(const wchar_t* path, wchar_t** made, size_t* madeCount, size_t capacity) {
  size_t n = wcslen(path), i;
  wchar_t* copy;
  int ok = 1;
  if (IsFolder(path)) return 1;
  copy = (wchar_t*)malloc((n + 1) * sizeof(wchar_t));
  if (!copy) return 0;
  wcscpy(copy, path);
  for (i = RootLength(copy); i <= n && ok; ++i) {
    wchar_t saved = copy[i];
    if (saved != L'\\' && saved != 0) continue;
    copy[i] = 0;
    if (i > 0 && copy[i - 1] != L'\\' && !IsFolder(copy)) {
      wchar_t* longPath = SetupKitLongPathW(copy);
      if (!longPath || !CreateDirectoryW(longPath, 0)) {
        ok = 0;
      } else if (made && *madeCount < capacity) {
        made[*madeCount] = (wchar_t*)malloc((i + 1) * sizeof(wchar_t));
        if (made[*madeCount]) wcscpy(made[(*madeCount)++], copy);
      }
      free(longPath);
    }
    copy[i] = saved;
  }
  free(copy);
  return ok && IsFolder(path);
}

int SetupKitFileSha256W(const wchar_t* path, unsigned char digest[32]) {
  enum { kChunk = 1 << 16 };
  unsigned char* buffer;
  SkpSha256 sha;
  DWORD got;
  wchar_t* p = SetupKitLongPathW(path);
  /* The link itself, never what it points at. */
  HANDLE h = p ? CreateFileW(p, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, 0)
               : INVALID_HANDLE_VALUE;
  free(p);
  if (h == INVALID_HANDLE_VALUE) return 0;
  buffer = (unsigned char*)malloc(kChunk);
  if (!buffer || !SkpSha256Start(&sha)) {
    free(buffer);
    CloseHandle(h);
    return 0;
  }
  while (ReadFile(h, buffer, kChunk, &got, 0) && got > 0) SkpSha256Add(&sha, buffer, got);
  SkpSha256End(&sha, digest);
  free(buffer);
  CloseHandle(h);
  return 1;
}

/* The record file beside the uninstaller: its folder's path and SETUPKIT_RECORD_FILE. */
static wchar_t* RecordPathBeside(const wchar_t* uninstallerPath) {
  const wchar_t* slash = wcsrchr(uninstallerPath, L'\\');
  size_t folder = slash ? (size_t)(slash - uninstallerPath) + 1 : 0;
  size_t name = sizeof SETUPKIT_RECORD_FILE;
  wchar_t* beside = (wchar_t*)malloc((folder + name) * sizeof(wchar_t));
  wchar_t* result;
  size_t i;
  if (!beside) return 0;
  memcpy(beside, uninstallerPath, folder * sizeof(wchar_t));
  for (i = 0; i < name; ++i) beside[folder + i] = (wchar_t)SETUPKIT_RECORD_FILE[i];
  result = SetupKitLongPathW(beside);
  free(beside);
  return result;
}

SetupKitRecordStatus SetupKitReadInstalledRecordW(SetupKitPackage* package,
                                                  const wchar_t* uninstallerPath,
                                                  SetupKitInstallRecord* record) {
  SetupKitRecordStatus status = SetupKitReadInstallRecord(package, record);
  wchar_t* path;
  HANDLE file;
  BY_HANDLE_FILE_INFORMATION info;
  char* text = 0;
  DWORD size = 0, got = 0;
  if (status != SetupKitRecordBeside) return status;
  path = RecordPathBeside(uninstallerPath);
  /* Opened as itself: a link planted at the name is seen as a link and refused. */
  file = path ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, 0)
              : INVALID_HANDLE_VALUE;
  free(path);
  if (file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
      info.nFileSizeHigh == 0 && info.nFileSizeLow <= SETUPKIT_INSTALL_RECORD_LIMIT) {
    size = info.nFileSizeLow;
    text = (char*)malloc(size ? size : 1);
    if (text && (!ReadFile(file, text, size, &got, 0) || got != size)) {
      free(text);
      text = 0;
    }
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  status = SetupKitReadRecordBeside(package, text, size, record);
  free(text);
  return status;
}
