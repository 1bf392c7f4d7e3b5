/* The uninstaller. uninstall.exe lies in the folder it removes and runs while it does, and a
 * running program's file cannot be deleted. So the run from uninstall.exe (the first process)
 * only asks, then hands the work to a second process that lives outside the folder: Windows'
 * own rundll32 with a copy of this engine in the temporary folder, opened for deletion on
 * close, the handle inherited by that process. The second process removes the files, the
 * shortcuts and the entry, tells the first it may end, waits for it to end, removes
 * uninstall.exe and the folders, and ends; rundll32 unloads the copy before the process ends,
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

/* Whether the id's entry names another folder: this is then a copy the installation was moved
 * away from, whose entry and shortcuts are the other folder's now. */
static int EntryIsElsewhere(Engine* e, const SetupKitInstallRecord* r, const WCHAR* folder) {
  WCHAR* found = (WCHAR*)malloc(PATH_CAPACITY * sizeof(WCHAR));
  int x64 = 0, elsewhere = 0;
  /* The entry of the record's scope: the one this install wrote. */
  if (found && FindInstalled(r->Id, strcmp(r->Scope, "machine") == 0, &x64, found, PATH_CAPACITY)) {
    DropClosingBackslashes(found);
    elsewhere = _wcsicmp(found, folder) != 0;
    if (elsewhere) LogLine(e, "the uninstall entry and the shortcuts are another folder's: kept");
  }
  free(found);
  return elsewhere;
}

/* Renames the running uninstall.exe into the temporary folder, under a name of this process's
 * own (never over a name there: a rename does not follow a link, and fails on one); possible
 * when both are on one drive. Returns where it is now, on the heap, or null. */
static WCHAR* MoveOutOfFolder(const WCHAR* uninstaller) {
  WCHAR temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  WCHAR* target = n && n <= MAX_PATH ? (WCHAR*)malloc((n + 40) * sizeof(WCHAR)) : 0;
  WCHAR* from = SetupKitLongPathW(uninstaller);
  WCHAR* to = 0;
  int ok;
  if (target) {
    wsprintfW(target, L"%ssetup-uninstall-%lu.exe", temp, GetCurrentProcessId());
    to = SetupKitLongPathW(target);
  }
  ok = from && to && MoveFileExW(from, to, 0);
  free(from);
  free(to);
  if (ok) return target;
  free(target);
  return 0;
}

/* The second step's report to the first, through the pipe the first reads: the result code,
 * then the reason. */
static void Report(Engine* e, HANDLE pipe) {
  DWORD written, code = (DWORD)e->Result;
  WriteFile(pipe, &code, sizeof code, &written, 0);
  WriteFile(pipe, e->Reason, (DWORD)strlen(e->Reason), &written, 0);
  CloseHandle(pipe);
}

/* The record beside an uninstaller made at pack time, once the uninstaller is out of the way. */
static void RemoveRecordFile(const WCHAR* folder) {
  WCHAR* record = JoinPath(folder, SETUPKIT_RECORD_FILE);
  if (record && !IsReparsePoint(record)) DeleteFileForce(record);
  free(record);
}

/* Everything the record names but uninstall.exe and the folders, and the entry: the second
 * step's removal, under the id's lock. */
static void RemoveInstallation(Engine* e, SetupKitInstallRecord* record, const WCHAR* folder) {
  int kept;
  HoldForTest(e, "remove");
  e->Id = record->Id;
  e->Product = record->Product;
  e->Machine = strcmp(record->Scope, "machine") == 0;
  /* A run ended midway in the folder: its files put back (or its new version's finished),
   * so that the record names what is there. */
  HealFolder(e, folder, 1);
  kept = RemoveRecordedFiles(e, record, folder);
  RemoveTasks(e, record, folder);
  if (!EntryIsElsewhere(e, record, folder)) {
    RemoveRecordedShortcuts(record);
    if (!DeleteUninstallEntry(record->Id, e->Machine, strcmp(record->Arch, "x64") == 0))
      LogLine(e, "the uninstall entry was gone already");
  }
  strcpy(e->Reason, "uninstalled");
  LogLine(e, "removed %s %s%s", record->Product, record->Version,
          kept ? "; some files were kept (see above)" : "");
  if (!e->Switches.Silent) {
    char message[600];
    _snprintf(message, sizeof message - 1, "%s was removed.%s", record->Product,
              kept ? "\n\nSome files were changed since the installation and were kept." : "");
    message[sizeof message - 1] = 0;
    AskBox(e, message, MB_OK | MB_ICONINFORMATION);
  }
}

/* The second process, inside rundll32:
 * "<first process> <result pipe> <install lock> <silent>|<log>|<uninstaller>". The lock is
 * the first's, taken over: this process releases it once it has removed everything. */
__asm__(
    ".section .drectve\n\t.ascii \" -export:UninstallContinueW=UninstallContinueW@16\"\n\t.text");
void __stdcall UninstallContinueW(HWND window, HINSTANCE instance, LPWSTR line, int show) {
  Engine engine;
  Engine* e = &engine;
  SetupKitInstallRecord record;
  SetupKitPackage package;
  unsigned long process = 0, pipe = 0, lock = 0, silent = 0;
  WCHAR* log;
  WCHAR* uninstaller;
  WCHAR* folder = 0;
  WCHAR* end;
  HANDLE finishing = 0;
  WCHAR* moved = 0;
  int haveRecord = 0, i;
  (void)window;
  (void)instance;
  (void)show;
  memset(e, 0, sizeof *e);
  e->Log = INVALID_HANDLE_VALUE;
  log = wcschr(line, L'|');
  uninstaller = log ? wcschr(log + 1, L'|') : 0;
  if (!uninstaller) return;
  process = wcstoul(line, &end, 10);
  pipe = wcstoul(end, &end, 10);
  lock = wcstoul(end, &end, 10);
  silent = wcstoul(end, &end, 10);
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
    haveRecord = SetupKitReadInstalledRecordW(&package, uninstaller, &record) == SetupKitRecordRead;
    if (!haveRecord) Fail(e, "the uninstaller's record cannot be read");
    SetupKitClosePackage(&package);
  }
  if (haveRecord && e->Result == RESULT_INSTALLED) {
    folder = WideFromUtf8(record.Folder);
    if (folder) RemoveInstallation(e, &record, folder);
  }
  if (e->Result != RESULT_INSTALLED && !silent) AskBox(e, e->Reason, MB_OK | MB_ICONERROR);
  /* uninstall.exe is the first process's image until that ends, so it cannot be deleted
   * yet; but it can be renamed, and once it is out of the folder the folder goes now. */
  if (e->Result == RESULT_INSTALLED && folder) {
    moved = MoveOutOfFolder(uninstaller);
    RemoveRecordFile(folder);
    if (moved) RemoveRecordedFolders(&record, folder);
  }
  /* The result is known: the log's last line and the first process's result, so that whoever
   * waits on uninstall.exe reads it once that process ends. */
  FinishLog(e);
  if (e->Result == RESULT_INSTALLED && folder && !moved) {
    /* uninstall.exe and the folders go once the first process has ended: a run of the id
     * started meanwhile waits for the lock. */
    finishing = MarkFinishing(record.Id);
  } else {
    ReleaseInstallLock((HANDLE)(ULONG_PTR)lock);
    lock = 0;
  }
  Report(e, (HANDLE)(ULONG_PTR)pipe);
  WaitForSingleObject((HANDLE)(ULONG_PTR)process, INFINITE);
  if (e->Result == RESULT_INSTALLED && folder) {
    const WCHAR* left = moved ? moved : uninstaller;
    /* The image of an ended process may be released a moment after its end is signalled. */
    for (i = 0; i < 100 && PathExists(left) && !DeleteFileForce(left); ++i) Sleep(50);
    if (!moved) RemoveRecordedFolders(&record, folder);
  }
  ReleaseInstallLock((HANDLE)(ULONG_PTR)lock);
  if (finishing) CloseHandle(finishing);
  if (haveRecord) SetupKitFreeInstallRecord(&record);
  free(moved);
  free(folder);
}

/* Waits for the second step's report: its result (and reason) become this process's, read
 * from the pipe the second writes once it knows them; a second step that ended without one
 * failed. */
static int AwaitSecondStep(Engine* e, HANDLE report) {
  DWORD code = 0, got = 0, reason = 0;
  if (!ReadFile(report, &code, sizeof code, &got, 0) || got != sizeof code) {
    Fail(e, "the uninstaller's second step ended before it had finished");
    return 0;
  }
  e->Result = (int)code;
  if (!ReadFile(report, e->Reason, sizeof e->Reason - 1, &reason, 0)) reason = 0;
  e->Reason[reason] = 0;
  return 1;
}

/* Asks (unless /S), then takes the id's install lock; 0 with the result set when not. */
static int AskAndLock(Engine* e, const SetupKitInstallRecord* record) {
  char question[600];
  if (!e->Switches.Silent) {
    _snprintf(question, sizeof question - 1, "Remove %s %s from this computer?", record->Product,
              record->Version);
    question[sizeof question - 1] = 0;
    if (AskBox(e, question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      e->Result = RESULT_CANCELLED;
      return 0;
    }
  }
  if (TakeInstallLock(e)) return 1;
  Fail(e, "another installation of %s is running; wait for it to end and run the uninstaller again",
       e->Id);
  e->Result = RESULT_ANOTHER_RUNNING;
  return 0;
}

/* Starts the second step with line (it inherits the handles named there) and hands it the
 * id's lock, which it releases when it has removed everything. */
static int StartSecondStep(Engine* e, WCHAR* line, const WCHAR* folder) {
  STARTUPINFOW startup;
  PROCESS_INFORMATION started;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  /* The record is read: the package need not be held any more, and held without delete
   * sharing it would keep the second from moving uninstall.exe out of the folder. */
  CloseHandle(e->PackageLock);
  e->PackageLock = INVALID_HANDLE_VALUE;
  if (!CreateProcessW(0, line, 0, 0, TRUE, 0, 0, folder, &startup, &started)) {
    Fail(e, "cannot start rundll32 for the uninstaller's second step");
    return 0;
  }
  CloseHandle(e->Lock);
  e->Lock = 0;
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return 1;
}

/* The first process: asks, takes the id's install lock, starts the second, hands the lock
 * over and waits for the second's result. */
void RunUninstall(Engine* e, SetupKitInstallRecord* record) {
  WCHAR engine[MAX_PATH], temp[MAX_PATH], copy[MAX_PATH + 40], system[MAX_PATH];
  WCHAR* uninstaller = WideFromAnsi(e->PackagePath);
  const WCHAR* log;
  WCHAR* line = 0;
  HANDLE self = 0, lock = 0, report = 0, reportEnd = 0, keep = INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, 0, TRUE};
  int reported = 0;
  e->Product = record->Product;
  if (!AskAndLock(e, record)) goto done;
  /* The log is the second process's to finish; this one hands over its path. */
  log = e->LogFile;
  LogLine(e, "uninstall of %s %s from %s", record->Product, record->Version, record->Folder);
  if (e->Log != INVALID_HANDLE_VALUE) CloseHandle(e->Log);
  e->Log = INVALID_HANDLE_VALUE;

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
  DuplicateHandle(GetCurrentProcess(), e->Lock, GetCurrentProcess(), &lock, 0, TRUE,
                  DUPLICATE_SAME_ACCESS);
  /* Only the writing end is the second's. */
  if (CreatePipe(&report, &reportEnd, &inherit, 0))
    SetHandleInformation(report, HANDLE_FLAG_INHERIT, 0);
  line = (WCHAR*)malloc((3 * MAX_PATH + PATH_CAPACITY + wcslen(uninstaller) + 100) * sizeof(WCHAR));
  if (keep == INVALID_HANDLE_VALUE || !self || !lock || !report || !line) {
    if (keep == INVALID_HANDLE_VALUE) DeleteFileW(copy);
    Fail(e, "cannot prepare the uninstaller's second step");
    goto done;
  }
  wsprintfW(line, L"\"%s\\rundll32.exe\" \"%s\",UninstallContinue %lu %lu %lu %d|%s|%s", system,
            copy, (unsigned long)(ULONG_PTR)self, (unsigned long)(ULONG_PTR)reportEnd,
            (unsigned long)(ULONG_PTR)lock, e->Switches.Silent ? 1 : 0, log ? log : L"",
            uninstaller);
  if (!StartSecondStep(e, line, temp)) goto done;
  CloseHandle(reportEnd);
  reportEnd = 0;
  /* The second wrote the result line and showed its boxes, unless it ended without a report. */
  reported = AwaitSecondStep(e, report);
done:
  if (keep != INVALID_HANDLE_VALUE) CloseHandle(keep);
  if (self) CloseHandle(self);
  if (lock) CloseHandle(lock);
  if (report) CloseHandle(report);
  if (reportEnd) CloseHandle(reportEnd);
  free(line);
  free(uninstaller);
  if (reported) {
    e->Switches.Silent = 1; /* its boxes were the second's */
    return;
  }
  /* A failure here (or a second step that ended without its report) writes the result line,
   * appended to what the log holds. */
  if (e->Result != RESULT_INSTALLED && e->LogFile && e->Log == INVALID_HANDLE_VALUE)
    e->Log = AppendToLog(e->LogFile);
}
