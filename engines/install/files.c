/* Paths, files and folders. Every call goes through the \\?\ form of a full path, so that paths
 * past MAX_PATH and names in any script work alike. */
#include <stdlib.h>
#include <string.h>

#include "engines/install/install.h"
#include "kit/payload/payload_format.h"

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

WCHAR* LongPath(const WCHAR* path) {
  size_t n = wcslen(path);
  WCHAR* result = (WCHAR*)malloc((n + 8) * sizeof(WCHAR));
  if (!result) return 0;
  if (wcsncmp(path, L"\\\\?\\", 4) == 0) {
    wcscpy(result, path);
  } else if (path[0] == L'\\' && path[1] == L'\\') {
    wcscpy(result, L"\\\\?\\UNC");
    wcscat(result, path + 1);
  } else {
    wcscpy(result, L"\\\\?\\");
    wcscat(result, path);
  }
  return result;
}

static DWORD Attributes(const WCHAR* path) {
  WCHAR* p = LongPath(path);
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

int MakeFolders(const WCHAR* path, WCHAR** made, size_t* madeCount, size_t capacity) {
  WCHAR* copy;
  WCHAR* p;
  size_t n = wcslen(path);
  int ok = 1;
  if (IsDirectory(path)) return 1;
  copy = (WCHAR*)malloc((n + 1) * sizeof(WCHAR));
  if (!copy) return 0;
  wcscpy(copy, path);
  /* Past the drive ("C:\") or the share ("\\server\share\"). */
  p = copy + 3;
  if (copy[0] == L'\\') {
    p = wcschr(copy + 2, L'\\');
    p = p ? wcschr(p + 1, L'\\') : 0;
    if (!p) p = copy + n;
  }
  for (;; ++p) {
    if (*p == L'\\' || *p == 0) {
      WCHAR saved = *p;
      *p = 0;
      if (!IsDirectory(copy)) {
        WCHAR* longPath = LongPath(copy);
        if (!longPath || !CreateDirectoryW(longPath, 0)) {
          ok = 0;
        } else if (made && *madeCount < capacity) {
          made[*madeCount] = (WCHAR*)malloc((wcslen(copy) + 1) * sizeof(WCHAR));
          if (made[*madeCount]) wcscpy(made[(*madeCount)++], copy);
        }
        free(longPath);
      }
      *p = saved;
      if (!ok || saved == 0) break;
    }
  }
  free(copy);
  return ok;
}

int RemoveEmptyFolder(const WCHAR* path) {
  WCHAR* p = LongPath(path);
  int ok = p && RemoveDirectoryW(p);
  free(p);
  return ok;
}

int DeleteFileForce(const WCHAR* path) {
  WCHAR* p = LongPath(path);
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
  WCHAR* longPattern = pattern ? LongPath(pattern) : 0;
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
  WCHAR* a = LongPath(from);
  WCHAR* b = LongPath(to);
  int ok = a && b && MoveFileExW(a, b, MOVEFILE_REPLACE_EXISTING);
  free(a);
  free(b);
  return ok;
}

int IsFileInUse(const WCHAR* path) {
  /* Replacing needs write and delete access: a running program's image, or a file another
   * program opened without sharing them, refuses both. */
  WCHAR* p = LongPath(path);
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

int FileSha256(const WCHAR* path, unsigned char digest[32]) {
  enum { kChunk = 1 << 16 };
  unsigned char* buffer;
  SkpSha256 sha;
  DWORD got;
  WCHAR* p = LongPath(path);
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
