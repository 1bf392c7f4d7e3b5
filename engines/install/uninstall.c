/* The uninstaller. uninstall.exe lies in the folder it removes and runs while it does, and a
 * running program's file cannot be deleted. So the run from uninstall.exe (the first process)
 * asks, removes the files, the shortcuts and the entry, then hands what is left to a second
 * process that lives outside the folder: Windows' own rundll32 with a copy of this engine in
 * the temporary folder, opened for deletion on close, the handle inherited by that process.
 * The second process tells the first it may end, waits for it to end, removes uninstall.exe
 * and the folders, and ends; rundll32 unloads the copy before the process ends,
 * so when its last handle closes nothing maps the copy and Windows deletes it. Nothing stays,
 * and no reboot is needed. The first process exits with 0 once told; a second step that fails
 * tells nothing, and the first exits with 1603 once it has ended. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/install.h"

/* This engine's own module, copied for the second step. */
static HMODULE EngineModule;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) EngineModule = instance;
  return TRUE;
}

/* The log both steps write, opened for writing at its end. */
static HANDLE AppendToLog(const WCHAR* path) {
  HANDLE log =
      CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (log != INVALID_HANDLE_VALUE) SetFilePointer(log, 0, 0, FILE_END);
  return log;
}

/* Whether a folder between the install folder and relative (exclusive of the folder, inclusive
 * of the file) is a link or junction: then removing would act on what it points at. checked
 * (may be null) holds the parent folder found no link for the file before, whose names are not
 * looked at again: the record lists a folder's files together. */
static int BehindLink(const WCHAR* folder, const char* relative, WCHAR** checked) {
  WCHAR* path = JoinPath(folder, relative);
  WCHAR* p;
  WCHAR* parent;
  size_t start = wcslen(folder) + 1, known = 0;
  int link = 0;
  if (!path) return 1;
  parent = wcsrchr(path + start, L'\\');
  if (checked && *checked && parent && (size_t)(parent - path) == wcslen(*checked) &&
      wcsncmp(path, *checked, (size_t)(parent - path)) == 0)
    known = (size_t)(parent - path);
  for (p = path + (known ? known + 1 : start);; ++p) {
    if (*p == L'\\' || *p == 0) {
      WCHAR saved = *p;
      *p = 0;
      link = IsReparsePoint(path);
      *p = saved;
      if (link || saved == 0) break;
    }
  }
  if (checked && !link && parent) {
    free(*checked);
    *checked = (WCHAR*)malloc(((size_t)(parent - path) + 1) * sizeof(WCHAR));
    if (*checked) {
      memcpy(*checked, path, (size_t)(parent - path) * sizeof(WCHAR));
      (*checked)[parent - path] = 0;
    }
  }
  free(path);
  return link;
}

/* Removes what the record names, but uninstall.exe and the folders. Returns the count of the
 * files kept because they changed since the install. */
static int RemoveFiles(Engine* e, SetupKitInstallRecord* r, const WCHAR* folder) {
  size_t i;
  int kept = 0;
  WCHAR* checked = 0;
  for (i = 0; i < r->FileCount; ++i) {
    const SetupKitRecordFile* file = &r->Files[i];
    WCHAR* path = JoinPath(folder, file->Path);
    if (!path) continue;
    if (BehindLink(folder, file->Path, &checked)) {
      LogLine(e, "kept (behind a link): %s", file->Path);
      ++kept;
    } else if (!PathExists(path)) {
      LogLine(e, "already gone: %s", file->Path);
    } else if (!InstalledAsRecorded(path, file, 0)) {
      LogLine(e, "kept (changed since installed): %s", file->Path);
      ++kept;
    } else if (!DeleteFileForce(path)) {
      LogLine(e, "kept (cannot be deleted, in use?): %s", file->Path);
      ++kept;
    }
    free(path);
  }
  free(checked);
  for (i = 0; i < r->ShortcutCount; ++i) {
    WCHAR* link = WideFromUtf8(r->Shortcuts[i]);
    if (link) DeleteFileForce(link);
    free(link);
  }
  return kept;
}

/* Deeper folders first: of two paths where one holds the other, the longer. */
static int DeeperFirst(const void* a, const void* b) {
  size_t x = strlen(*(const char*const*)a), y = strlen(*(const char*const*)b);
  return x > y ? -1 : x < y;
}

static void RemoveFolders(SetupKitInstallRecord* r, const WCHAR* folder) {
  size_t i;
  qsort((void*)r->Dirs, r->DirCount, sizeof *r->Dirs, DeeperFirst);
  for (i = 0; i < r->DirCount; ++i) {
    WCHAR* dir = JoinPath(folder, r->Dirs[i]);
    if (dir && !BehindLink(folder, r->Dirs[i], 0)) RemoveEmptyFolder(dir);
    free(dir);
  }
  if (r->CreatedFolder) RemoveEmptyFolder(folder);
}

/* The second process, inside rundll32: "<process> <event> <silent> <kept>|<log>|<uninstaller>",
 * kept the count of files the first kept. */
__asm__(
    ".section .drectve\n\t.ascii \" -export:UninstallContinueW=UninstallContinueW@16\"\n\t.text");
void __stdcall UninstallContinueW(HWND window, HINSTANCE instance, LPWSTR line, int show) {
  Engine engine;
  Engine* e = &engine;
  SetupKitInstallRecord record;
  SetupKitPackage package;
  unsigned long process = 0, event = 0, silent = 0;
  WCHAR* log;
  WCHAR* uninstaller;
  WCHAR* folder = 0;
  WCHAR* end;
  int kept = 0, haveRecord = 0, i;
  (void)window;
  (void)instance;
  (void)show;
  memset(e, 0, sizeof *e);
  e->Log = INVALID_HANDLE_VALUE;
  log = wcschr(line, L'|');
  uninstaller = log ? wcschr(log + 1, L'|') : 0;
  if (!uninstaller) return;
  process = wcstoul(line, &end, 10);
  event = wcstoul(end, &end, 10);
  silent = wcstoul(end, &end, 10);
  kept = (int)wcstoul(end, &end, 10);
  *log++ = 0;
  *uninstaller++ = 0;
  if (*log) {
    WCHAR* longLog = SetupKitLongPathW(log);
    e->Log = longLog ? AppendToLog(longLog) : INVALID_HANDLE_VALUE;
    free(longLog);
  }
  e->Switches.Silent = (int)silent;
  if (!SetupKitOpenPackageW(uninstaller, &package)) {
    Fail(e, "cannot read the uninstaller again");
  } else {
    haveRecord = SetupKitReadInstallRecord(&package, &record) == SetupKitRecordRead;
    if (!haveRecord) Fail(e, "the uninstaller's record cannot be read");
    SetupKitClosePackage(&package);
  }
  if (haveRecord && e->Result == RESULT_INSTALLED) {
    e->Id = record.Id;
    e->Product = record.Product;
    folder = WideFromUtf8(record.Folder);
  }
  /* Removed: the first process may end now with 0, and once it has, its file can go. A failure
   * keeps it waiting until this process ends, and its exit status is then 1603. */
  if (e->Result == RESULT_INSTALLED) {
    SetEvent((HANDLE)(ULONG_PTR)event);
    if (WaitForSingleObject((HANDLE)(ULONG_PTR)process, INFINITE) != WAIT_OBJECT_0)
      LogLine(e, "cannot wait for the first step to end (error %lu)", GetLastError());
  }
  if (e->Result == RESULT_INSTALLED && folder) {
    /* The image of an ended process may be released a moment after its end is signalled. */
    for (i = 0; i < 100 && PathExists(uninstaller) && !DeleteFileForce(uninstaller); ++i) Sleep(50);
    if (PathExists(uninstaller))
      LogLine(e, "kept (cannot be deleted, error %lu): uninstall.exe", GetLastError());
    RemoveFolders(&record, folder);
    strcpy(e->Reason, "uninstalled");
    LogLine(e, "removed %s %s%s", record.Product, record.Version,
            kept ? "; some files were kept (see above)" : "");
    if (!silent) {
      char message[600];
      _snprintf(message, sizeof message - 1, "%s was removed.%s", record.Product,
                kept ? "\n\nSome files were changed since the installation and were kept." : "");
      message[sizeof message - 1] = 0;
      AskBox(e, message, MB_OK | MB_ICONINFORMATION);
    }
  }
  if (e->Result != RESULT_INSTALLED && !silent) AskBox(e, e->Reason, MB_OK | MB_ICONERROR);
  FinishLog(e);
  if (haveRecord) SetupKitFreeInstallRecord(&record);
  free(folder);
}

/* What the first process removes itself: the files (those changed since kept, and counted),
 * the shortcuts and the entry. */
static int RemoveInstalled(Engine* e, SetupKitInstallRecord* record) {
  WCHAR* folder = WideFromUtf8(record->Folder);
  int kept = folder ? RemoveFiles(e, record, folder) : 0;
  free(folder);
  if (!DeleteUninstallEntry(record->Id, strcmp(record->Scope, "machine") == 0,
                            strcmp(record->Arch, "x64") == 0))
    LogLine(e, "the uninstall entry was gone already");
  return kept;
}

/* The first process: asks, removes what it can while it runs, and starts the second for what
 * must wait until it has ended (uninstall.exe and the folders). */
void RunUninstall(Engine* e, SetupKitInstallRecord* record) {
  WCHAR engine[MAX_PATH], temp[MAX_PATH], copy[MAX_PATH + 40], system[MAX_PATH];
  WCHAR* uninstaller = WideFromAnsi(e->PackagePath);
  const WCHAR* log;
  WCHAR* line = 0;
  HANDLE self = 0, done = 0, keep = INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, 0, TRUE};
  STARTUPINFOW startup;
  PROCESS_INFORMATION started;
  char question[600];
  int kept;
  int handedOver = 0; /* the second step ran, and failed */
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  e->Product = record->Product;
  if (!e->Switches.Silent) {
    _snprintf(question, sizeof question - 1, "Remove %s %s from this computer?", record->Product,
              record->Version);
    question[sizeof question - 1] = 0;
    if (AskBox(e, question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      e->Result = RESULT_CANCELLED;
      goto done;
    }
  }
  /* The log is the second process's to finish; this one hands over its path. */
  log = e->LogFile;
  LogLine(e, "uninstall of %s %s from %s", record->Product, record->Version, record->Folder);

  /* The C library's streams are inheritable: the package's must not live on in the second
   * process, where it would keep uninstall.exe from being deleted. */
  SetupKitClosePackage(&e->Package);
  GetModuleFileNameW(EngineModule, engine, MAX_PATH);
  GetTempPathW(MAX_PATH, temp);
  wsprintfW(copy, L"%ssetup-uninstall-%lu.dll", temp, GetCurrentProcessId());
  GetSystemDirectoryW(system, MAX_PATH);
  if (!uninstaller || !CopyFileW(engine, copy, FALSE)) {
    Fail(e, "cannot copy the uninstaller into the temporary folder; free some space there");
    goto done;
  }
  /* Read and delete sharing, so that the loader can map it; deleted when the last handle (the
   * second process's) closes. */
  keep = CreateFileW(copy, DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit, OPEN_EXISTING,
                     FILE_FLAG_DELETE_ON_CLOSE, 0);
  DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE,
                  TRUE, 0);
  done = CreateEventW(&inherit, TRUE, FALSE, 0);
  line = (WCHAR*)malloc((3 * MAX_PATH + PATH_CAPACITY + wcslen(uninstaller) + 100) * sizeof(WCHAR));
  if (keep == INVALID_HANDLE_VALUE || !self || !done || !line) {
    if (keep == INVALID_HANDLE_VALUE) DeleteFileW(copy);
    Fail(e, "cannot prepare the uninstaller's second step");
    goto done;
  }
  kept = RemoveInstalled(e, record);
  if (e->Log != INVALID_HANDLE_VALUE) CloseHandle(e->Log);
  e->Log = INVALID_HANDLE_VALUE;
  wsprintfW(line, L"\"%s\\rundll32.exe\" \"%s\",UninstallContinue %lu %lu %d %d|%s|%s", system,
            copy, (unsigned long)(ULONG_PTR)self, (unsigned long)(ULONG_PTR)done,
            e->Switches.Silent ? 1 : 0, kept, log ? log : L"", uninstaller);
  if (!CreateProcessW(0, line, 0, 0, TRUE, 0, 0, temp, &startup, &started)) {
    Fail(e, "cannot start rundll32 for the uninstaller's second step");
    goto done;
  }
  CloseHandle(started.hThread);
  {
    HANDLE both[2];
    both[0] = done;
    both[1] = started.hProcess;
    /* The second step ends without the signal when it failed; it has shown and logged why. */
    if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
      e->Result = RESULT_FAILED;
      e->Switches.Silent = 1;
      handedOver = 1;
    }
  }
  CloseHandle(started.hProcess);
done:
  if (keep != INVALID_HANDLE_VALUE) CloseHandle(keep);
  if (self) CloseHandle(self);
  if (done) CloseHandle(done);
  free(line);
  free(uninstaller);
  /* The second process writes the result line; only a failure here writes it, appended to what
   * the log holds once handed over (a No to the question keeps the log open). */
  if (e->Result != RESULT_INSTALLED && !handedOver && e->LogFile && e->Log == INVALID_HANDLE_VALUE)
    e->Log = AppendToLog(e->LogFile);
}
