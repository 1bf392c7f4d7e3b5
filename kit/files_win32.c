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

static DWORD Attributes(const wchar_t* path) {
  wchar_t* p = SetupKitLongPathW(path);
  DWORD a = p ? GetFileAttributesW(p) : INVALID_FILE_ATTRIBUTES;
  free(p);
  return a;
}

static int IsFolder(const wchar_t* path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

/* The name of an open handle's file as the system resolved it (every link and junction on the
 * way taken: "\Device\HarddiskVolume1\..." on Windows, "\??\C:\..." under Wine),
 * on the heap; null when it has none. The object's name, not GetFinalPathNameByHandleW, which
 * Wine cuts at MAX_PATH; both handles compared are named the same way. */
static wchar_t* FinalPath(HANDLE handle) {
  typedef LONG(WINAPI * QueryObjectFn)(HANDLE, int, void*, ULONG, ULONG*);
  typedef struct Name {
    USHORT Lengths[2]; /* in bytes: the name's, the buffer's */
    wchar_t* Buffer;
  } Name;
  enum { kObjectNameInformation = 1 };
  QueryObjectFn query =
      (QueryObjectFn)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject");
  ULONG size = 1024, needed;
  wchar_t* path = 0;
  void* buffer = 0;
  LONG status = -1;
  while (query && size <= 4 * 65536) {
    buffer = malloc(size);
    if (!buffer) return 0;
    needed = 0;
    status = query(handle, kObjectNameInformation, buffer, size, &needed);
    if (status >= 0) break;
    free(buffer);
    buffer = 0;
    size = needed > size ? needed : size * 2;
  }
  if (buffer && status >= 0) {
    const Name* name = (const Name*)buffer;
    size_t n = name->Lengths[0] / sizeof(wchar_t);
    path = n ? (wchar_t*)malloc((n + 1) * sizeof(wchar_t)) : 0;
    if (path) {
      memcpy(path, name->Buffer, n * sizeof(wchar_t));
      path[n] = 0;
    }
  }
  free(buffer);
  return path;
}

int SetupKitHandleFacts(void* handle, unsigned long* attributes, unsigned long* links) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx((HANDLE)handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx((HANDLE)handle, FileStandardInfo, &standard, sizeof standard))
    return 0;
  *attributes = basic.FileAttributes;
  *links = standard.NumberOfLinks;
  return 1;
}

wchar_t* SetupKitFolderFinalPathW(const wchar_t* folder) {
  wchar_t* longFolder = SetupKitLongPathW(folder);
  HANDLE top = longFolder ? CreateFileW(longFolder, FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0)
                          : INVALID_HANDLE_VALUE;
  wchar_t* topPath = top != INVALID_HANDLE_VALUE ? FinalPath(top) : 0;
  size_t n = topPath ? wcslen(topPath) : 0;
  free(longFolder);
  if (top != INVALID_HANDLE_VALUE) CloseHandle(top);
  /* A drive's root ends in its own backslash. */
  if (n > 0 && topPath[n - 1] == L'\\') topPath[n - 1] = 0;
  return topPath;
}

int SetupKitHandleIsUnderW(void* handle, const wchar_t* folderFinalPath, const wchar_t* relative) {
  wchar_t* itsPath = folderFinalPath ? FinalPath((HANDLE)handle) : 0;
  size_t n = folderFinalPath ? wcslen(folderFinalPath) : 0;
  int same = 0;
  if (itsPath && wcslen(itsPath) > n && _wcsnicmp(itsPath, folderFinalPath, n) == 0 &&
      itsPath[n] == L'\\')
    same = CompareStringOrdinal(itsPath + n + 1, -1, relative, -1, TRUE) == CSTR_EQUAL;
  free(itsPath);
  return same;
}

int SetupKitHandleIsAtW(void* handle, const wchar_t* folder, const wchar_t* relative) {
  wchar_t* topPath = SetupKitFolderFinalPathW(folder);
  int same = topPath && SetupKitHandleIsUnderW(handle, topPath, relative);
  free(topPath);
  return same;
}

/* path cut at its last backslash: the folder, and the name after it. */
static wchar_t* SplitLast(const wchar_t* path, const wchar_t** name) {
  const wchar_t* slash = wcsrchr(path, L'\\');
  size_t n = slash ? (size_t)(slash - path) : 0;
  wchar_t* folder = slash ? (wchar_t*)malloc((n + 2) * sizeof(wchar_t)) : 0;
  if (!folder) return 0;
  memcpy(folder, path, n * sizeof(wchar_t));
  /* "C:" alone is the drive's current folder; its root ends in a backslash. */
  folder[n] = 0;
  if (n > 0 && folder[n - 1] == L':') wcscpy(folder + n, L"\\");
  *name = slash + 1;
  return folder;
}

/* Whether the open handle is the entry at path itself. */
static int IsItself(HANDLE handle, const wchar_t* path) {
  const wchar_t* name;
  wchar_t* folder = SplitLast(path, &name);
  int same = folder && SetupKitHandleIsAtW(handle, folder, name);
  free(folder);
  return same;
}

/* Marks the entry of the handle to go when its last handle closes. */
static int DeleteThrough(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

void* SetupKitCreateNewFileW(const wchar_t* path, unsigned long access, unsigned long share,
                             void* security, unsigned long flags) {
  wchar_t* longPath = SetupKitLongPathW(path);
  HANDLE file = longPath
                    ? CreateFileW(longPath, access | DELETE, share, (SECURITY_ATTRIBUTES*)security,
                                  CREATE_NEW, flags | FILE_FLAG_OPEN_REPARSE_POINT, 0)
                    : INVALID_HANDLE_VALUE;
  unsigned long attributes, links;
  free(longPath);
  if (file == INVALID_HANDLE_VALUE) return file;
  /* A second name or a reparse point set on it since, or a name that led elsewhere. */
  if (!SetupKitHandleFacts(file, &attributes, &links) || links != 1 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsItself(file, path)) {
    DeleteThrough(file);
    CloseHandle(file);
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

int SetupKitCreateNewFolderW(const wchar_t* path, void* security) {
  wchar_t* longPath = SetupKitLongPathW(path);
  int made = longPath && CreateDirectoryW(longPath, (SECURITY_ATTRIBUTES*)security);
  HANDLE folder =
      made ? CreateFileW(longPath, FILE_READ_ATTRIBUTES | DELETE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, 0)
           : INVALID_HANDLE_VALUE;
  unsigned long attributes, links;
  free(longPath);
  if (!made) return 0;
  made = folder != INVALID_HANDLE_VALUE && SetupKitHandleFacts(folder, &attributes, &links) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsItself(folder, path);
  if (folder != INVALID_HANDLE_VALUE) {
    if (!made) DeleteThrough(folder);
    CloseHandle(folder);
  }
  if (!made) SetLastError(ERROR_ALREADY_EXISTS);
  return made;
}

void* SetupKitOpenEntryW(const wchar_t* path) {
  wchar_t* longPath = SetupKitLongPathW(path);
  HANDLE entry =
      longPath
          ? CreateFileW(longPath, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, 0)
          : INVALID_HANDLE_VALUE;
  DWORD error = GetLastError();
  free(longPath);
  SetLastError(error);
  return entry;
}

int SetupKitRemoveThrough(void* handle) {
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx((HANDLE)handle, FileBasicInfo, &basic, sizeof basic) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
    basic.FileAttributes &= ~(DWORD)FILE_ATTRIBUTE_READONLY;
    if (!basic.FileAttributes) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle((HANDLE)handle, FileBasicInfo, &basic, sizeof basic);
  }
  return DeleteThrough((HANDLE)handle);
}

int SetupKitRemoveEntryW(const wchar_t* path) {
  HANDLE entry = SetupKitOpenEntryW(path);
  DWORD error = GetLastError();
  int gone;
  if (entry == INVALID_HANDLE_VALUE)
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  gone = IsItself(entry, path) && SetupKitRemoveThrough(entry);
  error = GetLastError();
  CloseHandle(entry);
  SetLastError(error);
  return gone;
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
  if (IsFolder(path)) return !(Attributes(path) & FILE_ATTRIBUTE_REPARSE_POINT);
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
  return ok && IsFolder(path) && !(Attributes(path) & FILE_ATTRIBUTE_REPARSE_POINT);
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
