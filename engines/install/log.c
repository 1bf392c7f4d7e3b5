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
    WCHAR* given = WideFromAnsi(e->Switches.LogPath);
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
    if (n && n <= MAX_PATH && id) {
      path = (WCHAR*)malloc((n + wcslen(id) + 16) * sizeof(WCHAR));
      if (path) wsprintfW(path, L"%sSetup %s.log", temp, id);
    }
    free(id);
  }
  if (path) {
    free(e->LogFile);
    e->LogFile = path;
    /* A run started again by another goes on with that run's log. */
    if (e->Switches.Relaunched)
      ReopenLog(e);
    else
      e->Log = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, 0, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, 0);
  }
  /* A failure found before the log could be opened (reading the package names the log) is its
   * first line. */
  if (e->Result == RESULT_FAILED) LogLine(e, "error: %s", e->Reason);
}

void ReopenLog(Engine* e) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!e->LogFile || IsReparsePoint(e->LogFile)) return;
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
