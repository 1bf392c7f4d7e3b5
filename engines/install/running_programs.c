/* Programs that hold the files an install replaces, found before the copy starts. Windows'
 * Restart Manager (rstrtmgr.dll) names them by the name a user knows (RM_PROCESS_INFO's
 * strAppName), can close them (/CLOSEAPPLICATIONS) and start again those that registered for
 * it. It is loaded from the system folder alone, and the engine works where it is missing or
 * answers nothing (Wine's): each file is then tried for itself, and named. */
/* windows.h (through install.h) before the headers that need its types. */
#include "engines/install/install.h"

#include <restartmanager.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/rules.h"

/* The names shown of the programs found: enough for a sentence in a box. */
#define MAX_NAMED 8

typedef DWORD(WINAPI* StartSessionFn)(DWORD*, DWORD, WCHAR*);
typedef DWORD(WINAPI* RegisterFn)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
typedef DWORD(WINAPI* GetListFn)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
typedef DWORD(WINAPI* ShutdownFn)(DWORD, ULONG, RM_WRITE_STATUS_CALLBACK);
typedef DWORD(WINAPI* RestartFn)(DWORD, DWORD, RM_WRITE_STATUS_CALLBACK);
typedef DWORD(WINAPI* EndSessionFn)(DWORD);

struct RunningPrograms {
  HMODULE Library;
  DWORD Session;
  int Open;   /* a session was started: end it */
  int Closed; /* RmShutdown closed programs: start them again */
  GetListFn GetList;
  ShutdownFn Shutdown;
  RestartFn Restart;
  EndSessionFn EndSession;
};

/* The files that exist where the install puts its own, and those of the installed version it
 * removes: every file the install will replace. */
static WCHAR** FilesToReplace(Engine* e, size_t* count) {
  size_t capacity =
      (size_t)e->Info->EntryCount + (e->HasOldRecord ? e->OldRecord.FileCount : 0) + 1;
  WCHAR** files = (WCHAR**)calloc(capacity, sizeof *files);
  uint32_t i;
  size_t k;
  *count = 0;
  if (!files) return 0;
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    WCHAR* path;
    if (entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) continue;
    path = JoinPath(e->Folder, entry->Path);
    if (path && PathExists(path) && !IsDirectory(path))
      files[(*count)++] = path;
    else
      free(path);
  }
  for (k = 0; e->HasOldRecord && k < e->OldRecord.FileCount; ++k) {
    WCHAR* path = JoinPath(e->Folder, e->OldRecord.Files[k].Path);
    if (path && PathExists(path) && !IsDirectory(path))
      files[(*count)++] = path;
    else
      free(path);
  }
  return files;
}

static void FreeFiles(WCHAR** files, size_t count) {
  while (count-- > 0) free(files[count]);
  free(files);
}

/* The Restart Manager from the system folder, never from beside the package; null where it is
 * missing. LOAD_LIBRARY_SEARCH_SYSTEM32 needs an update on Windows 7: the full path does it
 * there. */
static HMODULE LoadRestartManager(void) {
  WCHAR path[MAX_PATH];
  UINT n;
  HMODULE library = LoadLibraryExW(L"rstrtmgr.dll", 0, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library || GetLastError() != ERROR_INVALID_PARAMETER) return library;
  n = GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n + 14 >= MAX_PATH) return 0;
  wcscat(path, L"\\rstrtmgr.dll");
  return LoadLibraryW(path);
}

/* A session with the files registered; null (and nothing held) when the Restart Manager is
 * missing or refuses. */
static RunningPrograms* OpenSession(WCHAR** files, size_t count) {
  WCHAR key[CCH_RM_SESSION_KEY + 1];
  RunningPrograms* r = (RunningPrograms*)calloc(1, sizeof *r);
  StartSessionFn start;
  RegisterFn registerFiles;
  if (!r || (r->Library = LoadRestartManager()) == 0) {
    free(r);
    return 0;
  }
  start = (StartSessionFn)(void*)GetProcAddress(r->Library, "RmStartSession");
  registerFiles = (RegisterFn)(void*)GetProcAddress(r->Library, "RmRegisterResources");
  r->GetList = (GetListFn)(void*)GetProcAddress(r->Library, "RmGetList");
  r->Shutdown = (ShutdownFn)(void*)GetProcAddress(r->Library, "RmShutdown");
  r->Restart = (RestartFn)(void*)GetProcAddress(r->Library, "RmRestart");
  r->EndSession = (EndSessionFn)(void*)GetProcAddress(r->Library, "RmEndSession");
  if (start && registerFiles && r->GetList && r->Shutdown && r->Restart && r->EndSession &&
      start(&r->Session, 0, key) == ERROR_SUCCESS) {
    r->Open = 1;
    if (registerFiles(r->Session, (UINT)count, (LPCWSTR*)files, 0, 0, 0, 0) == ERROR_SUCCESS)
      return r;
  }
  if (r->Open) r->EndSession(r->Session);
  FreeLibrary(r->Library);
  free(r);
  return 0;
}

static void CloseSession(RunningPrograms* r) {
  if (!r) return;
  if (r->Open) r->EndSession(r->Session);
  FreeLibrary(r->Library);
  free(r);
}

/* The programs holding the files now, their names joined into names (UTF-8); 0 when none is
 * known to (or the Restart Manager does not tell). */
static int HoldingPrograms(RunningPrograms* r, char* names, size_t capacity) {
  RM_PROCESS_INFO* list = 0;
  UINT needed = 0, got = 0, i;
  DWORD reasons = 0, status;
  char* utf8[MAX_NAMED];
  int named = 0;
  names[0] = 0;
  if (!r) return 0;
  status = r->GetList(r->Session, &needed, &got, 0, &reasons);
  if (status == ERROR_MORE_DATA && needed > 0) {
    list = (RM_PROCESS_INFO*)calloc(needed, sizeof *list);
    got = needed;
    status = list ? r->GetList(r->Session, &needed, &got, list, &reasons) : ERROR_OUTOFMEMORY;
  }
  for (i = 0; status == ERROR_SUCCESS && list && i < got && named < MAX_NAMED; ++i) {
    list[i].strAppName[CCH_RM_MAX_APP_NAME] = 0;
    if ((utf8[named] = Utf8FromWide(list[i].strAppName)) != 0) ++named;
  }
  ProgramNamesText((const char* const*)utf8, (size_t)named, names, capacity);
  while (named-- > 0) free(utf8[named]);
  free(list);
  return names[0] != 0;
}

/* The first of the files that another program holds, relative to the install folder; null when
 * none is held. */
static const WCHAR* HeldFile(Engine* e, WCHAR** files, size_t count) {
  size_t k;
  for (k = 0; k < count; ++k)
    if (IsFileInUse(files[k])) return files[k] + wcslen(e->Folder) + 1;
  return 0;
}

/* Closes the programs through the Restart Manager, politely (each is asked to end, and one
 * that registered keeps what it needs to start again). */
static int ClosePrograms(Engine* e, RunningPrograms* r, const char* names) {
  DWORD status = r->Shutdown(r->Session, 0, 0);
  if (status == ERROR_SUCCESS) {
    r->Closed = 1;
    LogLine(e, "closed for the installation: %s", names);
    return 1;
  }
  Fail(e,
       "cannot close %s (error %lu), which uses files that setup replaces; close it and run "
       "setup again",
       names, (unsigned long)status);
  return 0;
}

/* Asks the user to close what holds the files: Retry looks again, Cancel stops the install. */
static int AskToClose(Engine* e, const char* names, const char* file) {
  if (AskKey(e, names[0] ? TextProgramRunning : TextFileInUse, names[0] ? names : file, 0,
             MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY)
    return 1;
  InterlockedExchange(&e->Cancel, 1);
  return 0;
}

/* One look at the files: 1 when none is held (or the holders were closed), 0 when the install
 * stops, -1 to look again. */
static int LookOnce(Engine* e, RunningPrograms* r, WCHAR** files, size_t count) {
  char names[600];
  const WCHAR* held;
  char* file;
  int programs = HoldingPrograms(r, names, sizeof names), step;
  held = HeldFile(e, files, count);
  if (!programs && !held) return 1;
  file = held ? Utf8FromWide(held) : 0;
  if (programs)
    LogLine(e, "in use by %s: %s", names, file ? file : "files to replace");
  else
    LogLine(e, "in use: %s", file ? file : "?");
  if (r && programs && e->Switches.CloseApplications) {
    step = ClosePrograms(e, r, names) ? -1 : 0;
  } else if (e->Interactive) {
    step = AskToClose(e, names, file ? file : "?") ? -1 : 0;
  } else if (programs) {
    Fail(e,
         "%s uses files that setup replaces (%s); close it and run setup again, or run "
         "setup with /CLOSEAPPLICATIONS",
         names, file ? file : "files to replace");
    step = 0;
  } else {
    Fail(e, "the file %s is in use by another program; close that program and run setup again",
         file ? file : "?");
    step = 0;
  }
  free(file);
  return step;
}

int CheckRunningPrograms(Engine* e) {
  size_t count;
  WCHAR** files = FilesToReplace(e, &count);
  int step = 1, closes = 0;
  if (!files) {
    FailNoMemory(e);
    return 0;
  }
  if (count > 0) {
    e->Running = OpenSession(files, count);
    /* After a close the files are looked at once more; a program that stays is no loop. */
    while ((step = LookOnce(e, e->Running, files, count)) < 0 && !e->Cancel)
      if (e->Running && e->Running->Closed && ++closes > 1) {
        Fail(e,
             "a program still holds files that setup replaces after it was closed; close "
             "it and run setup again");
        step = 0;
        break;
      }
  }
  FreeFiles(files, count);
  return step > 0 && !e->Cancel;
}

void RestartClosedPrograms(Engine* e) {
  RunningPrograms* r = e->Running;
  if (!r) return;
  if (r->Closed && r->Restart(r->Session, 0, 0) == ERROR_SUCCESS)
    LogLine(e, "started again the programs that were closed and registered for it");
  CloseSession(r);
  e->Running = 0;
}
