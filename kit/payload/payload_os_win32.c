/* The reader's system services on Windows: wide paths in the \\?\ form, so that long paths and
 * names in any script work whatever the ANSI code page. */
#include <windows.h>

#include <stdlib.h>

#include "payload_internal.h"
#include "setupkit/files.h"

/* Gives the reader folders, files, attributes, threads and error text through the Win32 API.
   SkpOpenTarget turns a UTF-8 path into a wide one and opens the target; SkpOpenInside walks down
   from it one name at a time and keeps a handle to each folder it passes. The file functions take
   such an SkpFolder and a name, and PathIn joins the two. A file goes from SkpCreateFile or
   SkpCreateNewFile through SkpWriteFile to SkpCloseFile, or to SkpAbandonFile when it is given up.
   Failures leave their reason in the thread's last error, which SkpDiskFull and SkpSystemError
   read. */
struct SkpFile {
  HANDLE handle;
};

/* A reported count of zero becomes 1, so callers can use the result as a thread count. */
unsigned SkpProcessorCount(void) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? (unsigned)info.dwNumberOfProcessors : 1;
}

/* What one thread needs to run its share; CreateThread passes a single pointer, so the three
   values travel together. */
typedef struct Job {
  void (*job)(void*, unsigned);
  void* argument;
  unsigned index;
} Job;

static DWORD WINAPI RunJob(LPVOID data) {
  Job* job = (Job*)data;
  job->job(job->argument, job->index);
  return 0;
}

/* Index 0 runs on the calling thread and the others on threads of their own; it returns once they
   have finished. Index 0 runs even when count is 0. An index whose thread could not be started
   runs here instead, so a shortage costs speed and not work. */
void SkpRunParallel(unsigned count, void (*job)(void*, unsigned), void* argument) {
  /* Zeroed, so that a slot whose thread was never started reads as NULL in the second loop. */
  HANDLE* threads = (HANDLE*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof *threads);
  Job* jobs = (Job*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof *jobs);
  /* If either array is missing no thread starts, and the second loop runs the indexes one after
     another. */
  for (unsigned i = 1; i < count && threads && jobs; ++i) {
    jobs[i].job = job;
    jobs[i].argument = argument;
    jobs[i].index = i;
    threads[i] =
        CreateThread(NULL, 256 * 1024, RunJob, &jobs[i], STACK_SIZE_PARAM_IS_A_RESERVATION, NULL);
  }
  job(argument, 0);
  for (unsigned i = 1; i < count; ++i) {
    if (threads && threads[i]) {
      /* The wait must come before jobs is freed, since the thread reads its Job from that array. */
      WaitForSingleObject(threads[i], INFINITE);
      CloseHandle(threads[i]);
    } else {
      job(argument, i);
    }
  }
  if (threads) HeapFree(GetProcessHeap(), 0, threads);
  if (jobs) HeapFree(GetProcessHeap(), 0, jobs);
}

/* The full path in the \\?\ form with backslashes; the caller frees it with free(). */
static wchar_t* WidePath(const char* path) {
  /* With -1 as the length the count includes the terminator. Invalid UTF-8 gives 0 and so a NULL
     path, rather than a name with replaced characters. */
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, NULL, 0);
  if (length <= 0) return NULL;
  wchar_t* wide = (wchar_t*)malloc((size_t)length * sizeof(wchar_t));
  if (!wide) return NULL;
  MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, length);
  for (wchar_t* p = wide; *p; ++p)
    if (*p == L'/') *p = L'\\';
  if (wide[0] == L'\\' && wide[1] == L'\\' && (wide[2] == L'?' || wide[2] == L'.') &&
      wide[3] == L'\\')
    return wide;
  DWORD size = GetFullPathNameW(wide, 0, NULL, NULL);
  wchar_t* full = size ? (wchar_t*)malloc(size * sizeof(wchar_t)) : NULL;
  wchar_t* result = NULL;
  /* The first call's size counts the terminator and a successful second call's length does not, so
     success is strictly less than size. If the current folder changed to a longer one in between,
     the result is larger and the path is refused. */
  if (full && GetFullPathNameW(wide, size, full, NULL) < size) result = SetupKitLongPathW(full);
  free(full);
  free(wide);
  return result;
}

/* One allocator for every block here, WidePath's included. */
static void* Allocate(size_t size) { return malloc(size); }
static void Release(void* memory) { free(memory); }

/* The folder's path in the \\?\ form and the folders inside the target that lead to it, each
 * held open without delete sharing: none can be renamed or replaced by a link while held. */
struct SkpFolder {
  wchar_t* path;
  HANDLE* held;
  /* Counts the handles opened so far, not the slots allocated, so SkpCloseFolder can close a
     folder that is only partly built. */
  size_t heldCount;
};

/* ERROR_ALREADY_EXISTS also comes back when a file has that name, so success does not prove a
   folder; SkpOpenInside asks IsPlainFolder afterwards. */
static int MakeFolder(const wchar_t* path) {
  return CreateDirectoryW(path, NULL) || GetLastError() == ERROR_ALREADY_EXISTS;
}

/* Opens the folder at path itself, never what a link there leads to. */
static HANDLE HoldFolder(const wchar_t* path) {
  /* CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. */
  return CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                     NULL);
}

/* Whether what path names, opened as held, is a folder and no link: asked of the handle and of
 * the name, since Wine shows a link as a reparse point to the name alone. */
static int IsPlainFolder(HANDLE held, const wchar_t* path) {
  unsigned long attributes, links;
  DWORD byName = GetFileAttributesW(path);
  return SetupKitHandleFacts(held, &attributes, &links) && byName != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !((attributes | byName) & FILE_ATTRIBUTE_REPARSE_POINT);
}

SkpFolder* SkpOpenTarget(const char* path) {
  wchar_t* wide = WidePath(path);
  if (!wide) return NULL;
  /* Made as far as it can be; a folder that could not be made fails to open below. */
  SetupKitMakeFoldersW(wide, NULL, NULL, 0);
  SkpFolder* folder = (SkpFolder*)Allocate(sizeof *folder);
  /* Unlike HoldFolder this follows links: the target itself may be a link to a folder, while the
     folders below it may not. */
  HANDLE held = CreateFileW(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  BY_HANDLE_FILE_INFORMATION info;
  /* The open also succeeds on an ordinary file, so the attributes decide. The error is set after
     CloseHandle so that the caller sees ERROR_DIRECTORY. */
  if (held != INVALID_HANDLE_VALUE && (!GetFileInformationByHandle(held, &info) ||
                                       !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    SetLastError(ERROR_DIRECTORY);
  }
  HANDLE* list = (HANDLE*)Allocate(sizeof(HANDLE));
  if (!folder || !list || held == INVALID_HANDLE_VALUE) {
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    Release(folder);
    Release(list);
    Release(wide);
    return NULL;
  }
  list[0] = held;
  folder->path = wide;
  folder->held = list;
  folder->heldCount = 1;
  return folder;
}

/* Makes and opens the folders of relative below base. Each name is made, held and then checked
   before the next is made, so a folder cannot be swapped for a link between its check and its use.
   When a link stops the walk, linkLength gets the bytes of relative up to and including it: 1 for
   "a/b" when a is the link. The result holds only the folders below base, so base has to stay open
   as well. */
SkpFolder* SkpOpenInside(const SkpFolder* base, const char* relative, size_t length,
                         size_t* linkLength) {
  size_t baseLength = (size_t)lstrlenW(base->path), names = 1;
  /* One slot for each name: "a/b" has one slash and so two names. */
  for (size_t i = 0; i < length; ++i) names += relative[i] == '/';
  *linkLength = 0;
  SkpFolder* folder = (SkpFolder*)Allocate(sizeof *folder);
  /* UTF-8 never has fewer bytes than the UTF-16 units it becomes, so length is room enough. The
     extra two are the first backslash and the terminator: "a/b" adds "\a\b" and a zero, 5 units
     for a length of 3. */
  wchar_t* path = (wchar_t*)Allocate((baseLength + length + 2) * sizeof(wchar_t));
  HANDLE* held = (HANDLE*)Allocate(names * sizeof(HANDLE));
  if (!folder || !path || !held) {
    Release(folder);
    Release(path);
    Release(held);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  CopyMemory(path, base->path, (baseLength + 1) * sizeof(wchar_t));
  folder->path = path;
  folder->held = held;
  folder->heldCount = 0;
  size_t at = baseLength;
  for (size_t start = 0, end; start < length; start = end + 1) {
    end = start;
    while (end < length && relative[end] != '/') ++end;
    path[at++] = L'\\';
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, relative + start,
                                    (int)(end - start), path + at, (int)(length - start + 1));
    /* Stops at invalid UTF-8 and at an empty name, as in "a//b". */
    if (units <= 0) break;
    at += (size_t)units;
    /* The conversion was given a byte count and so writes no terminator. */
    path[at] = 0;
    HANDLE handle = MakeFolder(path) ? HoldFolder(path) : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) break;
    /* Recorded before the check, so that SkpCloseFolder closes this handle too if the check fails. */
    held[folder->heldCount++] = handle;
    if (!IsPlainFolder(handle, path)) {
      DWORD attributes = GetFileAttributesW(path);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        *linkLength = end;
      SetLastError(ERROR_DIRECTORY);
      break;
    }
    if (end == length) return folder;
  }
  /* An empty relative path gives base's own path with no handles held. */
  if (length == 0) return folder;
  /* Closing and freeing may change the last error, so the code that explains the failure is kept
     across them. */
  DWORD code = GetLastError();
  SkpCloseFolder(folder);
  SetLastError(code);
  return NULL;
}

void SkpCloseFolder(SkpFolder* folder) {
  if (!folder) return;
  for (size_t i = 0; i < folder->heldCount; ++i) CloseHandle(folder->held[i]);
  Release(folder->held);
  Release(folder->path);
  Release(folder);
}

/* folder's path, '\', and name; freed with Release. */
static wchar_t* PathIn(const SkpFolder* folder, const char* name) {
  /* The name's byte count serves as the bound on its UTF-16 units: "é" is two bytes and one unit. */
  size_t baseLength = (size_t)lstrlenW(folder->path), length = (size_t)lstrlenA(name);
  wchar_t* path = (wchar_t*)Allocate((baseLength + length + 2) * sizeof(wchar_t));
  if (!path) return NULL;
  CopyMemory(path, folder->path, baseLength * sizeof(wchar_t));
  path[baseLength] = L'\\';
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, path + baseLength + 1,
                                  (int)length + 1);
  if (units <= 0) {
    Release(path);
    return NULL;
  }
  return path;
}

/* CREATE_NEW fails if the name is taken, even by a link, so nothing that exists is written
   through. Share mode 0 keeps others from opening the file until it is closed. */
static HANDLE CreateNew(const wchar_t* path, DWORD attributes) {
  return CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW,
                     attributes | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
}

static SkpFile* Create(const SkpFolder* folder, const char* name, int replace, DWORD attributes) {
  wchar_t* path = PathIn(folder, name);
  if (!path) return NULL;
  /* A leftover is removed as the entry it is (a link itself), then the file is made new. */
  HANDLE handle = CreateNew(path, attributes);
  /* A read-only file or a folder cannot be deleted this way; the handle then stays invalid and the
     call fails. */
  if (replace && handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
      DeleteFileW(path))
    handle = CreateNew(path, attributes);
  unsigned long made, links;
  /* A newly made file has one name and is no link; a handle that shows anything else is closed
     before a byte is written. */
  if (handle != INVALID_HANDLE_VALUE && (!SetupKitHandleFacts(handle, &made, &links) ||
                                         links != 1 || (made & FILE_ATTRIBUTE_REPARSE_POINT))) {
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    SetLastError(ERROR_CANT_ACCESS_FILE);
  }
  Release(path);
  if (handle == INVALID_HANDLE_VALUE) return NULL;
  SkpFile* file = (SkpFile*)Allocate(sizeof *file);
  if (!file) {
    CloseHandle(handle);
    return NULL;
  }
  file->handle = handle;
  return file;
}

SkpFile* SkpCreateFile(const SkpFolder* folder, const char* name) {
  return Create(folder, name, 1, FILE_ATTRIBUTE_NORMAL);
}

/* Fails if the name exists. Read-only may be set from the start, since it does not stop writes
   through the handle that created the file. Other attribute bits are dropped. */
SkpFile* SkpCreateNewFile(const SkpFolder* folder, const char* name, uint32_t attributes) {
  DWORD wanted = attributes & (SETUPKIT_ATTRIBUTE_READONLY | SETUPKIT_ATTRIBUTE_HIDDEN);
  return Create(folder, name, 0, wanted ? wanted : FILE_ATTRIBUTE_NORMAL);
}

int SkpWriteFile(SkpFile* file, const void* bytes, size_t size) {
  const char* p = (const char*)bytes;
  while (size > 0) {
    /* WriteFile takes a 32-bit count, so the bytes go out in parts of at most 1 GiB: 2.5 GiB takes
       three calls when each is written whole. A call that writes nothing counts as failure, or the
       loop would not end. */
    DWORD part = size > (1u << 30) ? (1u << 30) : (DWORD)size, written = 0;
    if (!WriteFile(file->handle, p, part, &written, NULL) || written == 0) return 0;
    p += written;
    size -= written;
  }
  return 1;
}

/* modifiedTime is a FILETIME value in 64 bits, split into its two halves here. The handle is
   closed even if the time could not be set, and either failure gives 0. */
int SkpCloseFile(SkpFile* file, uint64_t modifiedTime) {
  FILETIME time;
  time.dwLowDateTime = (DWORD)modifiedTime;
  time.dwHighDateTime = (DWORD)(modifiedTime >> 32);
  int ok = SetFileTime(file->handle, NULL, NULL, &time) != 0;
  ok &= CloseHandle(file->handle) != 0;
  HeapFree(GetProcessHeap(), 0, file);
  return ok;
}

/* The handle is closed first, because it was opened without sharing and the delete would fail
   while it is open. With a NULL file only the name is deleted. A failed delete is not reported. */
void SkpAbandonFile(SkpFile* file, const SkpFolder* folder, const char* name) {
  if (file) {
    CloseHandle(file->handle);
    Release(file);
  }
  wchar_t* path = PathIn(folder, name);
  if (path) DeleteFileW(path);
  Release(path);
}

int SkpReplaceFile(const SkpFolder* folder, const char* from, const char* to) {
  wchar_t* wideFrom = PathIn(folder, from);
  wchar_t* wideTo = PathIn(folder, to);
  /* Both names lie in the same folder, so this is a rename on one volume. */
  int ok = wideFrom && wideTo && MoveFileExW(wideFrom, wideTo, MOVEFILE_REPLACE_EXISTING) != 0;
  Release(wideFrom);
  Release(wideTo);
  return ok;
}

/* A NULL name means the folder itself. With neither read-only nor hidden asked for, it succeeds
   without touching the disk. */
int SkpSetAttributes(const SkpFolder* folder, const char* name, uint32_t attributes) {
  DWORD wanted = attributes & (SETUPKIT_ATTRIBUTE_READONLY | SETUPKIT_ATTRIBUTE_HIDDEN);
  if (!wanted) return 1;
  wchar_t* path = name ? PathIn(folder, name) : folder->path;
  if (!path) return 0;
  DWORD present = GetFileAttributesW(path);
  /* A link is refused. The bits already present are kept, except FILE_ATTRIBUTE_NORMAL, which
     Windows accepts only alone: normal plus read-only becomes read-only. */
  int ok = present != INVALID_FILE_ATTRIBUTES && !(present & FILE_ATTRIBUTE_REPARSE_POINT) &&
           SetFileAttributesW(path, (present & ~(DWORD)FILE_ATTRIBUTE_NORMAL) | wanted);
  /* With a NULL name the path belongs to folder and must not be freed. */
  if (name) Release(path);
  return ok;
}

/* Call it straight after the failure, before another system call replaces the thread's last error. */
int SkpDiskFull(void) {
  DWORD code = GetLastError();
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
}

const char* SkpSystemError(char* buffer, size_t size) {
  /* Taken first, since FormatMessageW may set an error of its own. */
  DWORD code = GetLastError();
  wchar_t text[256];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                code, 0, text, 256, NULL);
  /* System messages usually end in a full stop and a line break; "Access is denied." and its line
     break become "Access is denied", which fits inside a longer message. */
  while (length > 0 &&
         (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L'.'))
    --length;
  text[length] = 0;
  if (length == 0 || !WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, (int)size, NULL, NULL))
    wsprintfA(buffer, "system error %lu", (unsigned long)code);
  return buffer;
}
