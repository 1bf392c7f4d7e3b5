/* The log and the result line. Its last line, "result: <code> <what>", names the code the
 * installer also exits with. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "engines/install/install.h"

static void WriteBytes(Engine* e, const char* bytes, size_t size) {
  DWORD written;
  if (e->Log != INVALID_HANDLE_VALUE && e->Log) WriteFile(e->Log, bytes, (DWORD)size, &written, 0);
}

void OpenLog(Engine* e) {
  WCHAR* path = 0;
  e->Log = INVALID_HANDLE_VALUE;
  if (!e->Switches.Log) return;
  if (e->Switches.LogPath[0]) {
    WCHAR* given = WideFromUtf8(e->Switches.LogPath);
    WCHAR* full = (WCHAR*)malloc(PATH_CAPACITY * sizeof(WCHAR));
    if (given && full && GetFullPathNameW(given, PATH_CAPACITY, full, 0))
      path = SetupKitLongPathW(full);
    free(given);
    free(full);
  } else {
    /* /LOG alone: "Setup <id>.log" in the temporary folder. */
    WCHAR temp[MAX_PATH + 1];
    WCHAR* id = WideFromUtf8(e->Id ? e->Id : "");
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    WCHAR* stem = 0;
    unsigned k;
    if (n && n <= MAX_PATH && id) {
      stem = (WCHAR*)malloc((n + wcslen(id) + 16) * sizeof(WCHAR));
      if (stem) {
        wcscpy(stem, temp);
        wcscat(stem, L"Setup ");
        wcscat(stem, id);
      }
    }
    /* The temporary folder may be one others write to (SYSTEM's is): the last run's log is
     * removed as itself, and the log made new, at the next name when a link stands there. */
    for (k = 0; stem && k < FRESH_TRIES && e->Log == INVALID_HANDLE_VALUE; ++k) {
      free(path);
      path = FreshName(stem, L".log", k);
      if (e->Switches.Relaunched) break; /* the log of the run that started this one */
      if (path && SetupKitRemoveEntryW(path))
        e->Log =
            SetupKitCreateNewFileW(path, GENERIC_WRITE, FILE_SHARE_READ, 0, FILE_ATTRIBUTE_NORMAL);
    }
    if (e->Log == INVALID_HANDLE_VALUE && !e->Switches.Relaunched) {
      free(path);
      path = 0;
    }
    free(stem);
    free(id);
  }
  if (path) {
    free(e->LogFile);
    e->LogFile = path;
    /* A run started again by another goes on with that run's log. */
    if (e->Switches.Relaunched)
      ReopenLog(e);
    else if (e->Log == INVALID_HANDLE_VALUE)
      e->Log = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, 0, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, 0);
  }
  /* A failure found before the log could be opened (reading the package names the log) is its
   * first line. */
  if (e->Result == RESULT_FAILED) LogLine(e, "error: %s", e->Reason);
}

void ReopenLog(Engine* e) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!e->LogFile) return;
  /* The log another run made may be in a folder its user can write, and that run may have been
   * unelevated: a link put in its place since is not followed. */
  e->Log = CreateFileW(e->LogFile, FILE_APPEND_DATA, FILE_SHARE_READ, 0, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, 0);
  if (e->Log != INVALID_HANDLE_VALUE &&
      (!GetFileInformationByHandle(e->Log, &info) ||
       (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks > 1)) {
    CloseHandle(e->Log);
    e->Log = INVALID_HANDLE_VALUE;
  }
}

void LogLine(Engine* e, const char* format, ...) {
  char line[4096];
  va_list args;
  int n;
  va_start(args, format);
  n = _vsnprintf(line, sizeof line - 2, format, args);
  va_end(args);
  if (n < 0 || n > (int)sizeof line - 2) n = (int)sizeof line - 2;
  line[n++] = '\r';
  line[n++] = '\n';
  WriteBytes(e, line, (size_t)n);
}

void LogLanguage(Engine* e) {
  LogLine(e, "language: %s%s", SetupKitLanguageCode((int)e->Texts.Language),
          e->AuthorsTexts > 0 ? ", with the author's texts"
          : e->AuthorsTexts < 0
              ? ", without the author's texts (packed for another engine, or no memory)"
              : "");
}

void Fail(Engine* e, const char* format, ...) {
  va_list args;
  if (e->Result != RESULT_INSTALLED) return; /* the first failure is the one named */
  va_start(args, format);
  _vsnprintf(e->Reason, sizeof e->Reason - 1, format, args);
  e->Reason[sizeof e->Reason - 1] = 0;
  va_end(args);
  e->Result = RESULT_FAILED;
  LogLine(e, "error: %s", e->Reason);
}

void FailNoMemory(Engine* e) { Fail(e, "out of memory"); }

void FinishLog(Engine* e) {
  if (e->Result == RESULT_INSTALLED)
    LogLine(e, "result: 0 %s", e->Reason[0] ? e->Reason : "installed");
  else if (e->Result == RESULT_CANCELLED)
    LogLine(e, "result: 1602 cancelled");
  else
    LogLine(e, "result: %d failed: %s", e->Result, e->Reason);
  if (e->Log != INVALID_HANDLE_VALUE && e->Log) CloseHandle(e->Log);
  e->Log = INVALID_HANDLE_VALUE;
}
