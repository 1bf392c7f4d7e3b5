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

#include "engines/install/transaction.h"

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
  int x64 = e->X64, elsewhere = 0;
  /* Only the record's own scope: its hive is the one its entry was written to. */
  if (found && FindInstalled(r->Id, strcmp(r->Scope, "machine") == 0, &x64, found, PATH_CAPACITY)) {
    DropClosingBackslashes(found);
    elsewhere = _wcsicmp(found, folder) != 0;
    if (elsewhere) LogLine(e, "the uninstall entry and the shortcuts are another folder's: kept");
  }
  free(found);
  return elsewhere;
}

/* Renames the running uninstall.exe into the temporary folder, under a name of this process's
 * own that nothing stands at (a rename never goes over a name there, and does not follow a
 * link: a name taken is passed by for the next); possible when both are on one drive. Returns
 * where it is now, on the heap, or null. */
static WCHAR* MoveOutOfFolder(const WCHAR* uninstaller) {
  WCHAR temp[MAX_PATH + 1];
  WCHAR own[40];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  WCHAR* stem;
  WCHAR* from = SetupKitLongPathW(uninstaller);
  WCHAR* moved = 0;
  unsigned k;
  if (n == 0 || n > MAX_PATH || !from) {
    free(from);
    return 0;
  }
  _snwprintf(own, 39, L"setup-uninstall-%lu", GetCurrentProcessId());
  own[39] = 0;
  stem = WithSuffix(temp, own);
  for (k = 0; stem && k < FRESH_TRIES && !moved; ++k) {
    WCHAR* target = FreshName(stem, L".exe", k);
    WCHAR* to = target ? SetupKitLongPathW(target) : 0;
    DWORD error;
    if (to && MoveFileExW(from, to, 0)) {
      moved = target;
      target = 0;
    }
    error = GetLastError();
    free(to);
    free(target);
    if (!moved && error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
  }
  free(stem);
  free(from);
  return moved;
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
  if (record && EntryIn(folder, record) == EntryOwn) DeleteFileForce(record);
  free(record);
}

/* The box at the end: what was removed, the files kept (ten of them named) and the log. */
static void ShowRemoved(Engine* e, const SetupKitInstallRecord* r, int kept, const char* names,
                        const WCHAR* log) {
  char count[16];
  char* parts[4] = {0, 0, 0, 0};
  /* The log's path as users write paths, without the long form's "\\?\". */
  char* logPath =
      log && *log ? Utf8FromWide(wcsncmp(log, L"\\\\?\\", 4) == 0 && log[5] == L':' ? log + 4 : log)
                  : 0;
  char text[4096];
  parts[0] = FormatKey(e, TextUninstallDone, r->Product, 0);
  if (kept) parts[1] = FormatKey(e, TextUninstallKept, names, 0);
  _snprintf(count, sizeof count, "%d", kept - NAMED_KEPT);
  count[sizeof count - 1] = 0;
  if (kept > NAMED_KEPT) parts[2] = FormatKey(e, TextUninstallKeptMore, count, 0);
  if (kept && logPath) parts[3] = FormatKey(e, TextSeeLog, logPath, 0);
  _snprintf(text, sizeof text, "%s%s%s%s%s%s%s", parts[0] ? parts[0] : "", parts[1] ? "\n\n" : "",
            parts[1] ? parts[1] : "", parts[2] ? "\n" : "", parts[2] ? parts[2] : "",
            parts[3] ? "\n\n" : "", parts[3] ? parts[3] : "");
  text[sizeof text - 1] = 0;
  AskBox(e, text, MB_OK | (kept ? MB_ICONWARNING : MB_ICONINFORMATION));
  free(parts[0]);
  free(parts[1]);
  free(parts[2]);
  free(parts[3]);
  free(logPath);
}

/* Everything the record names but uninstall.exe and the folders, and the entry: the second
 * step's removal, under the id's lock. log is the log's path, named in the box. */
static void RemoveInstallation(Engine* e, SetupKitInstallRecord* record, const WCHAR* folder,
                               const WCHAR* log) {
  char keptNames[2048];
  int kept;
  HoldForTest(e, "remove");
  e->Id = record->Id;
  e->Product = record->Product;
  e->Machine = strcmp(record->Scope, "machine") == 0;
  /* A run ended midway in the folder: its files put back (or its new version's finished),
   * so that the record names what is there. */
  HealFolder(e, folder, 1);
  kept = RemoveRecordedFiles(e, record, folder, keptNames, sizeof keptNames);
  RemoveTasks(e, record, folder);
  if (!EntryIsElsewhere(e, record, folder)) {
    RemoveRecordedShortcuts(e, record);
    if (!DeleteUninstallEntry(record->Id, e->Machine, strcmp(record->Arch, "x64") == 0))
      LogLine(e, "the uninstall entry was gone already");
  }
  strcpy(e->Reason, "uninstalled");
  LogLine(e, "removed %s %s%s", record->Product, record->Version,
          kept ? "; some files were kept (see above)" : "");
  if (!e->Switches.Silent) ShowRemoved(e, record, kept, keptNames, log);
}

/* The second process, inside rundll32:
 * "<first process> <result pipe> <install lock> <silent> <language>|<log>|<uninstaller>". The
 * lock is the first's, taken over: this process releases it once it has removed everything. */
__asm__(
    ".section .drectve\n\t.ascii \" -export:UninstallContinueW=UninstallContinueW@16\"\n\t.text");
void __stdcall UninstallContinueW(HWND window, HINSTANCE instance, LPWSTR line, int show) {
  Engine engine;
  Engine* e = &engine;
  SetupKitInstallRecord record;
  SetupKitPackage package;
  unsigned long process = 0, pipe = 0, lock = 0, silent = 0, language = 0;
  WCHAR* log;
  WCHAR* uninstaller;
  WCHAR* longUninstaller;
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
  language = wcstoul(end, &end, 10);
  InitTexts(&e->Texts, language < LanguageCount ? (TextLanguage)language : LanguageEn);
  *log++ = 0;
  *uninstaller++ = 0;
  if (*log) {
    WCHAR* longLog = SetupKitLongPathW(log);
    e->Log = longLog ? AppendToLog(longLog) : INVALID_HANDLE_VALUE;
    free(longLog);
  }
  e->Switches.Silent = (int)silent;
  longUninstaller = SetupKitLongPathW(uninstaller);
  if (!longUninstaller || !SetupKitOpenPackageW(longUninstaller, &package)) {
    Fail(e, "cannot read the uninstaller again");
  } else {
    haveRecord = SetupKitReadInstalledRecordW(&package, uninstaller, &record) == SetupKitRecordRead;
    if (!haveRecord) Fail(e, "the uninstaller's record cannot be read");
    if (haveRecord) ApplyRecordTexts(&e->Texts, record.Texts);
    SetupKitClosePackage(&package);
  }
  if (haveRecord && e->Result == RESULT_INSTALLED) {
    folder = WideFromUtf8(record.Folder);
    if (folder) RemoveInstallation(e, &record, folder, log);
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
  FreeTexts(&e->Texts);
  free(longUninstaller);
}

/* path (taken) in its long form: a program in a folder past MAX_PATH is started by its short
 * form, and every check of what the engine removes compares long names. */
static WCHAR* LongForm(WCHAR* path) {
  /* As given first (Wine leaves a \\?\ path as it is), then in the \\?\ form, which Windows
   * needs for a path past MAX_PATH. */
  WCHAR* forms[2];
  size_t i;
  forms[0] = path;
  forms[1] = path ? SetupKitLongPathW(path) : 0;
  for (i = 0; i < 2 && forms[i]; ++i) {
    DWORD n = GetLongPathNameW(forms[i], 0, 0);
    WCHAR* longPath = n ? (WCHAR*)malloc((n + 1) * sizeof(WCHAR)) : 0;
    if (longPath && GetLongPathNameW(forms[i], longPath, n + 1) - 1 < n) {
      if (wcsncmp(longPath, L"\\\\?\\", 4) == 0 && longPath[5] == L':')
        memmove(longPath, longPath + 4, (wcslen(longPath) - 3) * sizeof(WCHAR));
      free(forms[1]);
      free(path);
      return longPath;
    }
    free(longPath);
  }
  free(forms[1]);
  return path;
}

/* Copies the engine's file at engine into a file made new in the temporary folder temp (no
 * link planted at the name is followed: the next name is taken), with an access list of this
 * account's, administrators' and SYSTEM's alone; returns it opened for deletion on close through
 * an inheritable handle, its name in copy (capacity characters), or INVALID_HANDLE_VALUE. */
static HANDLE CopyEngine(const WCHAR* engine, const WCHAR* temp, WCHAR* copy, size_t capacity) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, 0, TRUE};
  SECURITY_ATTRIBUTES own = {sizeof own, 0, FALSE};
  BY_HANDLE_FILE_INFORMATION made, kept;
  FILE_DISPOSITION_INFO disposition = {TRUE};
  HANDLE source, out = INVALID_HANDLE_VALUE, keep = INVALID_HANDLE_VALUE;
  unsigned n;
  int ok;
  source = CreateFileW(engine, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                       0, 0);
  own.lpSecurityDescriptor = PrivateSecurity();
  if (source == INVALID_HANDLE_VALUE || !own.lpSecurityDescriptor) goto done;
  for (n = 0; n < FRESH_TRIES && out == INVALID_HANDLE_VALUE; ++n) {
    if (n)
      _snwprintf(copy, capacity, L"%ssetup-uninstall-%lu-%u.dll", temp, GetCurrentProcessId(), n);
    else
      _snwprintf(copy, capacity, L"%ssetup-uninstall-%lu.dll", temp, GetCurrentProcessId());
    copy[capacity - 1] = 0;
    out = SetupKitCreateNewFileW(copy, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &own,
                                 FILE_ATTRIBUTE_NORMAL);
    if (out == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (out == INVALID_HANDLE_VALUE) goto done;
  {
    enum { kChunk = 1 << 16 };
    BYTE* buffer = (BYTE*)malloc(kChunk);
    DWORD got, written;
    ok = buffer != 0;
    while (ok && ReadFile(source, buffer, kChunk, &got, 0) && got > 0)
      ok = WriteFile(out, buffer, got, &written, 0) && written == got;
    free(buffer);
  }
  /* Read and delete sharing, so that the loader can map it; deleted when the last handle (the
   * second process's) closes. The very file made: the same volume and index. */
  keep = ok ? CreateFileW(copy, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          &inherit, OPEN_EXISTING,
                          FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, 0)
            : INVALID_HANDLE_VALUE;
  if (keep != INVALID_HANDLE_VALUE &&
      (!GetFileInformationByHandle(out, &made) || !GetFileInformationByHandle(keep, &kept) ||
       made.dwVolumeSerialNumber != kept.dwVolumeSerialNumber ||
       made.nFileIndexHigh != kept.nFileIndexHigh || made.nFileIndexLow != kept.nFileIndexLow)) {
    CloseHandle(keep);
    keep = INVALID_HANDLE_VALUE;
  }
  if (keep == INVALID_HANDLE_VALUE)
    SetFileInformationByHandle(out, FileDispositionInfo, &disposition, sizeof disposition);
  CloseHandle(out);
done:
  if (source != INVALID_HANDLE_VALUE) CloseHandle(source);
  if (own.lpSecurityDescriptor) LocalFree(own.lpSecurityDescriptor);
  return keep;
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
  if (!e->Switches.Silent) {
    if (AskKey(e, TextUninstallQuestion, record->Product, record->Version,
               MB_YESNO | MB_ICONQUESTION) != IDYES) {
      e->Result = RESULT_CANCELLED;
      return 0;
    }
  }
  if (TakeInstallLock(e)) return 1;
  Fail(e, "another installation of %s is running; wait for it to end and run the uninstaller again",
       e->Id);
  e->Result = RESULT_ANOTHER_RUNNING;
  TellUser(e, TextAnotherInstall, record->Product, 0);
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
  WCHAR* uninstaller = LongForm(WideFromAnsi(e->PackagePath));
  const WCHAR* log;
  WCHAR* line = 0;
  size_t length;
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
  GetSystemDirectoryW(system, MAX_PATH);
  keep = uninstaller ? CopyEngine(engine, temp, copy, sizeof copy / sizeof copy[0])
                     : INVALID_HANDLE_VALUE;
  if (keep == INVALID_HANDLE_VALUE) {
    Fail(e, "cannot copy the uninstaller into the temporary folder; free some space there");
    goto done;
  }
  DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE,
                  TRUE, 0);
  DuplicateHandle(GetCurrentProcess(), e->Lock, GetCurrentProcess(), &lock, 0, TRUE,
                  DUPLICATE_SAME_ACCESS);
  /* Only the writing end is the second's. */
  if (CreatePipe(&report, &reportEnd, &inherit, 0))
    SetHandleInformation(report, HANDLE_FLAG_INHERIT, 0);
  /* Sized for every part: the log's and the uninstaller's paths may be far past MAX_PATH. */
  length = wcslen(system) + wcslen(copy) + (log ? wcslen(log) : 0) + wcslen(uninstaller) + 100;
  line = (WCHAR*)malloc(length * sizeof(WCHAR));
  if (!self || !lock || !report || !line) {
    Fail(e, "cannot prepare the uninstaller's second step");
    goto done;
  }
  _snwprintf(line, length, L"\"%s\\rundll32.exe\" \"%s\",UninstallContinue %lu %lu %lu %d %d|%s|%s",
             system, copy, (unsigned long)(ULONG_PTR)self, (unsigned long)(ULONG_PTR)reportEnd,
             (unsigned long)(ULONG_PTR)lock, e->Switches.Silent ? 1 : 0, (int)e->Texts.Language,
             log ? log : L"", uninstaller);
  line[length - 1] = 0;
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
