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

WCHAR* WithSuffix(const WCHAR* path, const WCHAR* suffix) {
  size_t n = wcslen(path), m = wcslen(suffix);
  WCHAR* result = (WCHAR*)malloc((n + m + 1) * sizeof(WCHAR));
  if (result) {
    memcpy(result, path, n * sizeof(WCHAR));
    memcpy(result + n, suffix, (m + 1) * sizeof(WCHAR));
  }
  return result;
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

int RemoveEmptyFolder(const WCHAR* path) { return IsDirectory(path) && SetupKitRemoveEntryW(path); }

int DeleteFileForce(const WCHAR* path) { return SetupKitRemoveEntryW(path); }

int BehindLink(const WCHAR* folder, const char* relative) {
  WCHAR* path = JoinPath(folder, relative);
  int link = !path || PathIn(folder, path) == EntryLinked;
  free(path);
  return link;
}

int FreeSpaceFor(const WCHAR* folder, uint64_t* available, WCHAR* volume, size_t capacity) {
  size_t n = wcslen(folder);
  WCHAR* probe = (WCHAR*)malloc((n + 2) * sizeof(WCHAR));
  WCHAR* cut;
  WCHAR* longProbe;
  ULARGE_INTEGER space, total, all;
  int known;
  if (!probe) return 0;
  memcpy(probe, folder, (n + 1) * sizeof(WCHAR));
  /* A folder not made yet lies on the drive of the nearest folder above it that exists. */
  while (!IsDirectory(probe) && (cut = wcsrchr(probe, L'\\')) != 0) *cut = 0;
  if (wcslen(probe) == 2 && probe[1] == L':') wcscat(probe, L"\\");
  longProbe = SetupKitLongPathW(probe);
  known = longProbe && GetDiskFreeSpaceExW(longProbe, &space, &total, &all);
  if (volume && capacity) {
    volume[0] = 0;
    if (!longProbe || !GetVolumePathNameW(longProbe, volume, (DWORD)capacity)) volume[0] = 0;
    /* The drive as a user names it, not its \\?\ form. */
    if (!wcsncmp(volume, L"\\\\?\\", 4) && volume[5] == L':')
      memmove(volume, volume + 4, (wcslen(volume + 4) + 1) * sizeof(WCHAR));
    if (!volume[0] && capacity > 3 && folder[0] && folder[1] == L':') {
      memcpy(volume, folder, 2 * sizeof(WCHAR));
      volume[2] = L'\\';
      volume[3] = 0;
    }
  }
  free(longProbe);
  free(probe);
  if (known) *available = space.QuadPart;
  return known;
}

WCHAR* JoinWide(const WCHAR* folder, const WCHAR* name) {
  size_t n = wcslen(folder), m = wcslen(name);
  WCHAR* path = (WCHAR*)malloc((n + m + 2) * sizeof(WCHAR));
  if (path) {
    memcpy(path, folder, n * sizeof(WCHAR));
    path[n] = L'\\';
    memcpy(path + n + 1, name, (m + 1) * sizeof(WCHAR));
  }
  return path;
}

WCHAR* FreshName(const WCHAR* stem, const WCHAR* tail, unsigned n) {
  WCHAR number[16] = L"";
  WCHAR* head;
  WCHAR* name;
  if (n) _snwprintf(number, 15, L"-%u", n);
  head = WithSuffix(stem, number);
  name = head ? WithSuffix(head, tail) : 0;
  free(head);
  return name;
}

WCHAR* SuffixedName(const WCHAR* path, const WCHAR* suffix, unsigned n) {
  WCHAR* stem = WithSuffix(path, suffix);
  WCHAR* name = stem ? FreshName(stem, L"", n) : 0;
  free(stem);
  return name;
}

const WCHAR BackupSuffix[] = L".~setup-old", NewSuffix[] = L".~setup-new";

int IsBackupName(const WCHAR* name) {
  const WCHAR* found = 0;
  const WCHAR* p;
  size_t m = wcslen(BACKUP_SUFFIX);
  for (p = name; (p = wcsstr(p, BACKUP_SUFFIX)) != 0; ++p) found = p;
  if (!found || found == name) return 0;
  found += m;
  if (!*found) return 1;
  if (*found++ != L'-' || !*found) return 0;
  return wcsspn(found, L"0123456789") == wcslen(found);
}

EntryPlace EntryIn(const WCHAR* folder, const WCHAR* path) {
  size_t n = wcslen(folder);
  WCHAR* p = SetupKitLongPathW(path);
  HANDLE h =
      p ? CreateFileW(p, FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, 0)
        : INVALID_HANDLE_VALUE;
  DWORD error = GetLastError();
  unsigned long attributes, links;
  EntryPlace place = EntryLinked;
  /* A drive's root ("C:\") ends in the backslash before the name. */
  size_t name = n && folder[n - 1] == L'\\' ? n : n + 1;
  free(p);
  if (h == INVALID_HANDLE_VALUE) {
    /* A name that cannot be opened but is there (a dangling link) is no place to use. */
    return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && !PathExists(path)
               ? EntryAbsent
               : EntryLinked;
  }
  /* A second name of a file is a hard link: what is written or checked through it is also
   * another folder's; Wine shows a link to a file so, and as no reparse point. */
  if (wcsncmp(path, folder, n) == 0 && path[name - 1] == L'\\' && path[name] &&
      SetupKitHandleFacts(h, &attributes, &links) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      ((attributes & FILE_ATTRIBUTE_DIRECTORY) || links == 1) &&
      SetupKitHandleIsAtW(h, folder, path + name))
    place = EntryOwn;
  CloseHandle(h);
  return place;
}

EntryPlace PathIn(const WCHAR* folder, const WCHAR* path) {
  size_t n = wcslen(folder), i, length = wcslen(path);
  WCHAR* part = (WCHAR*)malloc((length + 1) * sizeof(WCHAR));
  EntryPlace place = EntryOwn;
  /* An entry reached as itself (its final path the folder's, then its names) has no link on its
   * way: the names above it need a look only when it is missing or linked. */
  if (EntryIn(folder, path) == EntryOwn) {
    free(part);
    return EntryOwn;
  }
  if (!part) return EntryLinked;
  memcpy(part, path, (length + 1) * sizeof(WCHAR));
  /* Each name from the folder down, until one is missing (nothing below it can be there). */
  for (i = n + 1; i <= length && place == EntryOwn; ++i) {
    if (part[i] != L'\\' && part[i] != 0) continue;
    part[i] = 0;
    place = EntryIn(folder, part);
    part[i] = path[i];
  }
  free(part);
  return place;
}

void RemoveFolderAndAbove(const WCHAR* folder, unsigned long levels) {
  WCHAR* path = WithSuffix(folder, L"");
  WCHAR* parent = WithSuffix(folder, L"");
  WCHAR* cut;
  unsigned long level;
  /* Each folder judged as itself in the one above it: a link is left, and what it leads to. */
  for (level = 0; path && parent && level < levels; ++level) {
    cut = wcsrchr(parent, L'\\');
    /* Above "C:\w3" is the root "C:\" ("C:" alone is the drive's current folder); the root
     * itself never goes. */
    if (!cut || cut - parent < 2 || !cut[1]) break;
    cut[cut[-1] == L':'] = 0;
    if (EntryIn(parent, path) != EntryOwn || !RemoveEmptyFolder(path)) break;
    wcscpy(path, parent);
  }
  free(path);
  free(parent);
}

/* Removes the tree at path, whose top must be the folder itself (no link: a link's target is
 * not this engine's), never following a link inside it: each entry goes as itself. */
static void RemoveBelow(const WCHAR* folder, unsigned depth) {
  WCHAR* pattern = JoinWide(folder, L"*");
  WCHAR* longPattern = pattern ? SetupKitLongPathW(pattern) : 0;
  /* On the heap: a tree may be thousands of folders deep. */
  WIN32_FIND_DATAW* found = (WIN32_FIND_DATAW*)malloc(sizeof *found);
  HANDLE search = longPattern && found ? FindFirstFileW(longPattern, found) : INVALID_HANDLE_VALUE;
  free(pattern);
  free(longPattern);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      WCHAR* child;
      if (!wcscmp(found->cFileName, L".") || !wcscmp(found->cFileName, L"..")) continue;
      child = JoinWide(folder, found->cFileName);
      if (!child) continue;
      /* A folder is gone into only when it is itself, inside this one. */
      if ((found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(found->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && depth < 16384 &&
          EntryIn(folder, child) == EntryOwn)
        RemoveBelow(child, depth + 1);
      SetupKitRemoveEntryW(child);
      free(child);
    } while (FindNextFileW(search, found));
    FindClose(search);
  }
  free(found);
}

void RemoveTree(const WCHAR* path) {
  const WCHAR* slash = wcsrchr(path, L'\\');
  WCHAR* parent = slash ? (WCHAR*)malloc((size_t)(slash - path + 1) * sizeof(WCHAR)) : 0;
  if (!parent) return;
  memcpy(parent, path, (size_t)(slash - path) * sizeof(WCHAR));
  parent[slash - path] = 0;
  if (IsDirectory(path) && EntryIn(parent, path) == EntryOwn) {
    RemoveBelow(path, 0);
    SetupKitRemoveEntryW(path);
  }
  free(parent);
}

int MoveFileReplace(const WCHAR* from, const WCHAR* to) {
  WCHAR* a = SetupKitLongPathW(from);
  WCHAR* b = SetupKitLongPathW(to);
  int ok = a && b && MoveFileExW(a, b, MOVEFILE_REPLACE_EXISTING);
  free(a);
  free(b);
  return ok;
}

int MoveEntry(const WCHAR* from, const WCHAR* to) {
  WCHAR* a = SetupKitLongPathW(from);
  WCHAR* b = SetupKitLongPathW(to);
  int ok = a && b && MoveFileExW(a, b, 0);
  free(a);
  free(b);
  return ok;
}

WCHAR* FinalPathOf(HANDLE handle) {
  WCHAR* path = (WCHAR*)malloc(PATH_CAPACITY * sizeof(WCHAR));
  DWORD n = path ? GetFinalPathNameByHandleW(handle, path, PATH_CAPACITY, 0) : 0;
  if (n == 0 || n >= PATH_CAPACITY) {
    free(path);
    return 0;
  }
  return path;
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

/* 1 when the open file is as installed by its size and time, -1 when its size is not (or its
 * facts cannot be had), 0 when its time moved: only its bytes can tell. */
static int ByItsFacts(HANDLE h, const SetupKitRecordFile* file, uint64_t* time) {
  LARGE_INTEGER size;
  FILETIME written;
  uint64_t ticks;
  if (!GetFileSizeEx(h, &size) || !GetFileTime(h, 0, 0, &written) ||
      (uint64_t)size.QuadPart != file->Size)
    return -1;
  ticks = ((uint64_t)written.dwHighDateTime << 32) | written.dwLowDateTime;
  if (time) *time = ticks;
  return file->ModifiedTime && ticks == file->ModifiedTime ? 1 : 0;
}

int InstalledAsRecorded(const WCHAR* path, const SetupKitRecordFile* file, uint64_t* time) {
  WCHAR* p = SetupKitLongPathW(path);
  /* The entry itself, never what a link there points at; its attributes only. */
  HANDLE h = p ? CreateFileW(p, FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, 0)
               : INVALID_HANDLE_VALUE;
  unsigned char digest[32];
  int facts;
  free(p);
  if (h == INVALID_HANDLE_VALUE) return 0;
  facts = ByItsFacts(h, file, time);
  CloseHandle(h);
  /* Only a file whose time moved is read: its bytes may still be the ones installed. */
  if (facts) return facts > 0;
  return SetupKitFileSha256W(path, digest) && memcmp(digest, file->Sha256, 32) == 0;
}

/* The entry at path opened for its removal when it is the folder's own, as EntryIn asks: no
 * reparse point, a folder (when folder) or a file of one name, its final path top's, then
 * relative. */
static HANDLE OpenOwn(const WCHAR* top, const WCHAR* path, const WCHAR* relative, int folder) {
  HANDLE h = top ? SetupKitOpenEntryW(path) : INVALID_HANDLE_VALUE;
  unsigned long attributes, links;
  if (h == INVALID_HANDLE_VALUE) return h;
  if (!SetupKitHandleFacts(h, &attributes, &links) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !(attributes & FILE_ATTRIBUTE_DIRECTORY) != !folder || (!folder && links != 1) ||
      !SetupKitHandleIsUnderW(h, top, relative)) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

int RemoveWhenAsInstalled(const WCHAR* top, const WCHAR* path, const WCHAR* relative,
                          const SetupKitRecordFile* file) {
  HANDLE h = OpenOwn(top, path, relative, 0);
  int removed =
      h != INVALID_HANDLE_VALUE && ByItsFacts(h, file, 0) == 1 && SetupKitRemoveThrough(h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return removed;
}

int RemoveOwnEmptyFolder(const WCHAR* top, const WCHAR* path, const WCHAR* relative) {
  HANDLE h = OpenOwn(top, path, relative, 1);
  int removed = h != INVALID_HANDLE_VALUE && SetupKitRemoveThrough(h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return removed;
}
