/* The reader's system services on Windows: wide paths in the \\?\ form, so that long paths and
 * names in any script work whatever the ANSI code page. */
#include <windows.h>

#include <stdlib.h>

#include "payload_internal.h"
#include "setupkit/files.h"

struct SkpFile {
  HANDLE handle;
};

unsigned SkpProcessorCount(void) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? (unsigned)info.dwNumberOfProcessors : 1;
}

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

void SkpRunParallel(unsigned count, void (*job)(void*, unsigned), void* argument) {
  HANDLE* threads = (HANDLE*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof *threads);
  Job* jobs = (Job*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof *jobs);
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
  if (full && GetFullPathNameW(wide, size, full, NULL) < size) result = SetupKitLongPathW(full);
  free(full);
  free(wide);
  return result;
}

int SkpMakeFolders(const char* path) {
  wchar_t* wide = WidePath(path);
  int ok = wide && SetupKitMakeFoldersW(wide, NULL, NULL, 0);
  free(wide);
  return ok;
}

static SkpFile* Create(const char* path, DWORD disposition, DWORD attributes) {
  wchar_t* wide = WidePath(path);
  if (!wide) return NULL;
  HANDLE handle = CreateFileW(wide, GENERIC_WRITE, 0, NULL, disposition, attributes, NULL);
  free(wide);
  if (handle == INVALID_HANDLE_VALUE) return NULL;
  SkpFile* file = (SkpFile*)HeapAlloc(GetProcessHeap(), 0, sizeof *file);
  if (!file) {
    CloseHandle(handle);
    return NULL;
  }
  file->handle = handle;
  return file;
}

SkpFile* SkpCreateFile(const char* path) {
  return Create(path, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
}

SkpFile* SkpCreateNewFile(const char* path, uint32_t attributes) {
  DWORD wanted = attributes & (SETUPKIT_ATTRIBUTE_READONLY | SETUPKIT_ATTRIBUTE_HIDDEN);
  /* CREATE_NEW fails on any name that is taken, and never follows a link there. */
  return Create(path, CREATE_NEW, wanted ? wanted : FILE_ATTRIBUTE_NORMAL);
}

int SkpWriteFile(SkpFile* file, const void* bytes, size_t size) {
  const char* p = (const char*)bytes;
  while (size > 0) {
    DWORD part = size > (1u << 30) ? (1u << 30) : (DWORD)size, written = 0;
    if (!WriteFile(file->handle, p, part, &written, NULL) || written == 0) return 0;
    p += written;
    size -= written;
  }
  return 1;
}

int SkpCloseFile(SkpFile* file, uint64_t modifiedTime) {
  FILETIME time;
  time.dwLowDateTime = (DWORD)modifiedTime;
  time.dwHighDateTime = (DWORD)(modifiedTime >> 32);
  int ok = SetFileTime(file->handle, NULL, NULL, &time) != 0;
  ok &= CloseHandle(file->handle) != 0;
  HeapFree(GetProcessHeap(), 0, file);
  return ok;
}

void SkpAbandonFile(SkpFile* file, const char* path) {
  if (file) {
    CloseHandle(file->handle);
    HeapFree(GetProcessHeap(), 0, file);
  }
  wchar_t* wide = WidePath(path);
  if (wide) {
    DeleteFileW(wide);
    free(wide);
  }
}

int SkpReplaceFile(const char* from, const char* to) {
  wchar_t* wideFrom = WidePath(from);
  wchar_t* wideTo = WidePath(to);
  int ok = wideFrom && wideTo && MoveFileExW(wideFrom, wideTo, MOVEFILE_REPLACE_EXISTING) != 0;
  free(wideFrom);
  free(wideTo);
  return ok;
}

int SkpSetAttributes(const char* path, uint32_t attributes) {
  DWORD wanted = attributes & (SETUPKIT_ATTRIBUTE_READONLY | SETUPKIT_ATTRIBUTE_HIDDEN);
  if (!wanted) return 1;
  wchar_t* wide = WidePath(path);
  if (!wide) return 0;
  DWORD present = GetFileAttributesW(wide);
  int ok = present != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(wide, (present & ~(DWORD)FILE_ATTRIBUTE_NORMAL) | wanted);
  free(wide);
  return ok;
}

const char* SkpSystemError(char* buffer, size_t size) {
  DWORD code = GetLastError();
  wchar_t text[256];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                code, 0, text, 256, NULL);
  while (length > 0 &&
         (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L'.'))
    --length;
  text[length] = 0;
  if (length == 0 || !WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, (int)size, NULL, NULL))
    wsprintfA(buffer, "system error %lu", (unsigned long)code);
  return buffer;
}
