/* Paths, files and folders. Every call goes through the \\?\ form of a full path (the kit's
 * SetupKitLongPathW), so that paths past MAX_PATH and names in any script work alike. */
#include <stdlib.h>
#include <string.h>

#include "engines/install/install.h"

static WCHAR* Convert(UINT codePage, const char* text) {
  int n = MultiByteToWideChar(codePage, 0, text, -1, 0, 0);
  WCHAR* wide = n > 0 ? (WCHAR*)malloc((size_t)n * sizeof(WCHAR)) : 0;
  if (wide) MultiByteToWideChar(codePage, 0, text, -1, wide, n);
  return wide;
}

WCHAR* WideFromUtf8(const char* text) { return Convert(CP_UTF8, text); }
WCHAR* WideFromAnsi(const char* text) { return Convert(CP_ACP, text); }

char* Utf8FromWide(const WCHAR* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, 0, 0, 0, 0);
  char* utf8 = n > 0 ? (char*)malloc((size_t)n) : 0;
  if (utf8) WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, n, 0, 0);
  return utf8;
}

WCHAR* JoinPath(const WCHAR* folder, const char* relative) {
  WCHAR* tail = WideFromUtf8(relative);
  size_t n = wcslen(folder);
  WCHAR* path = tail ? (WCHAR*)malloc((n + wcslen(tail) + 2) * sizeof(WCHAR)) : 0;
  WCHAR* p;
  if (path) {
    memcpy(path, folder, n * sizeof(WCHAR));
    path[n] = L'\\';
    wcscpy(path + n + 1, tail);
    for (p = path + n + 1; *p; ++p)
      if (*p == L'/') *p = L'\\';
  }
  free(tail);
  return path;
}

void DropClosingBackslashes(WCHAR* path) {
  size_t n = wcslen(path);
  while (n > 3 && path[n - 1] == L'\\') path[--n] = 0;
}

static DWORD Attributes(const WCHAR* path) {
  WCHAR* p = SetupKitLongPathW(path);
  DWORD a = p ? GetFileAttributesW(p) : INVALID_FILE_ATTRIBUTES;
  free(p);
  return a;
}

int PathExists(const WCHAR* path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

int IsDirectory(const WCHAR* path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int IsReparsePoint(const WCHAR* path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

int RemoveEmptyFolder(const WCHAR* path) {
  WCHAR* p = SetupKitLongPathW(path);
  int ok = p && RemoveDirectoryW(p);
  free(p);
  return ok;
}

int DeleteFileForce(const WCHAR* path) {
  WCHAR* p = SetupKitLongPathW(path);
  int ok = 0;
  if (p) {
    SetFileAttributesW(p, FILE_ATTRIBUTE_NORMAL);
    ok = DeleteFileW(p) != 0;
  }
  free(p);
  return ok;
}

void RemoveTree(const WCHAR* path) {
  WCHAR* pattern = JoinPath(path, "*");
  WCHAR* longPattern = pattern ? SetupKitLongPathW(pattern) : 0;
  WIN32_FIND_DATAW found;
  HANDLE search = longPattern ? FindFirstFileW(longPattern, &found) : INVALID_HANDLE_VALUE;
  free(pattern);
  free(longPattern);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      size_t n;
      WCHAR* child;
      if (!wcscmp(found.cFileName, L".") || !wcscmp(found.cFileName, L"..")) continue;
      n = wcslen(path);
      child = (WCHAR*)malloc((n + wcslen(found.cFileName) + 2) * sizeof(WCHAR));
      if (!child) continue;
      wsprintfW(child, L"%s\\%s", path, found.cFileName);
      /* A link is removed as itself: what it points at is not this engine's. */
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(child);
      else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveEmptyFolder(child);
      else
        DeleteFileForce(child);
      free(child);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveEmptyFolder(path);
}

int MoveFileReplace(const WCHAR* from, const WCHAR* to) {
  WCHAR* a = SetupKitLongPathW(from);
  WCHAR* b = SetupKitLongPathW(to);
  int ok = a && b && MoveFileExW(a, b, MOVEFILE_REPLACE_EXISTING);
  free(a);
  free(b);
  return ok;
}

int IsFileInUse(const WCHAR* path) {
  /* Replacing needs write and delete access: a running program's image, or a file another
   * program opened without sharing them, refuses both. */
  WCHAR* p = SetupKitLongPathW(path);
  HANDLE h = p ? CreateFileW(p, GENERIC_WRITE | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, 0)
               : INVALID_HANDLE_VALUE;
  DWORD error = GetLastError();
  free(p);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return 0;
  }
  if (error == ERROR_ACCESS_DENIED) {
    /* A read-only file refuses write access too, and is not in use for that. */
    DWORD a = Attributes(path);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) return 0;
  }
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION;
}

int InstalledAsRecorded(const WCHAR* path, const SetupKitRecordFile* file, uint64_t* time) {
  WCHAR* p = SetupKitLongPathW(path);
  /* The entry itself, never what a link there points at; its attributes only. */
  HANDLE h = p ? CreateFileW(p, FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, 0)
               : INVALID_HANDLE_VALUE;
  LARGE_INTEGER size;
  FILETIME written;
  unsigned char digest[32];
  uint64_t ticks;
  int known;
  free(p);
  if (h == INVALID_HANDLE_VALUE) return 0;
  known = GetFileSizeEx(h, &size) && GetFileTime(h, 0, 0, &written);
  CloseHandle(h);
  if (!known || (uint64_t)size.QuadPart != file->Size) return 0;
  ticks = ((uint64_t)written.dwHighDateTime << 32) | written.dwLowDateTime;
  if (time) *time = ticks;
  /* Only a file whose time moved is read: its bytes may still be the ones installed. */
  if (file->ModifiedTime && ticks == file->ModifiedTime) return 1;
  return SetupKitFileSha256W(path, digest) && memcmp(digest, file->Sha256, 32) == 0;
}
