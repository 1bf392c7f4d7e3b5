/* The uninstaller. uninstall.exe lies in the folder it removes and runs while it does, and a
 * running program's file cannot be deleted. So the run from uninstall.exe (the first process)
 * only asks, then hands the work to a second process that lives outside the folder: Windows'
 * own rundll32 with a copy of this engine in the temporary folder, opened for deletion on
 * close, the handle inherited by that process. The second process removes the files, the
 * shortcuts and the entry, tells the first it may end, waits for it to end, removes
 * uninstall.exe and the folders, and ends; rundll32 unloads the copy before the process ends,
 * so when its last handle closes nothing maps the copy and Windows deletes it. Nothing stays,
 * and no reboot is needed. */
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

/* Removes what the record names, but uninstall.exe and the folders. Returns the count of the
 * files kept because they changed since the install. */
static int RemoveFiles(Engine* e, SetupKitInstallRecord* r, const WCHAR* folder) {
  size_t i;
  int kept = 0;
  for (i = 0; i < r->FileCount; ++i) {
    const SetupKitRecordFile* file = &r->Files[i];
    unsigned char digest[32];
    WCHAR* path = JoinPath(folder, file->Path);
    EntryPlace place;
    if (!path) continue;
    place = PathIn(folder, path);
    if (place == EntryLinked) {
      LogLine(e, "kept (behind a link): %s", file->Path);
      ++kept;
    } else if (place == EntryAbsent) {
      LogLine(e, "already gone: %s", file->Path);
    } else if (!SetupKitFileSha256W(path, digest) || memcmp(digest, file->Sha256, 32) != 0) {
      LogLine(e, "kept (changed since installed): %s", file->Path);
      ++kept;
    } else if (!DeleteFileForce(path)) {
      LogLine(e, "kept (cannot be deleted, in use?): %s", file->Path);
      ++kept;
    }
    free(path);
  }
  for (i = 0; i < r->ShortcutCount; ++i)
    if (!DeleteShortcut(strcmp(r->Scope, "machine") == 0, r->Shortcuts[i]))
      LogLine(e, "kept (not a shortcut of this install): %s", r->Shortcuts[i]);
  return kept;
}

static void RemoveFolders(SetupKitInstallRecord* r, const WCHAR* folder) {
  /* Deepest first: a longer path cannot hold a shorter one. */
  size_t i, j;
  for (i = 0; i < r->DirCount; ++i)
    for (j = i + 1; j < r->DirCount; ++j)
      if (strlen(r->Dirs[j]) > strlen(r->Dirs[i])) {
        const char* swap = r->Dirs[i];
        r->Dirs[i] = r->Dirs[j];
        r->Dirs[j] = swap;
      }
  for (i = 0; i < r->DirCount; ++i) {
    WCHAR* dir = JoinPath(folder, r->Dirs[i]);
    if (dir && PathIn(folder, dir) == EntryOwn) RemoveEmptyFolder(dir);
    free(dir);
  }
  if (r->CreatedFolder) RemoveEmptyFolder(folder);
}

/* The second process, inside rundll32: "<process> <event> <silent>|<log>|<uninstaller>". */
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
  WCHAR* longUninstaller;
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
    haveRecord = SetupKitReadInstallRecord(&package, &record) == SetupKitRecordRead;
    if (!haveRecord) Fail(e, "the uninstaller's record cannot be read");
    SetupKitClosePackage(&package);
  }
  if (haveRecord && e->Result == RESULT_INSTALLED) {
    e->Id = record.Id;
    e->Product = record.Product;
    folder = WideFromUtf8(record.Folder);
    if (folder) kept = RemoveFiles(e, &record, folder);
    if (!DeleteUninstallEntry(record.Id, strcmp(record.Scope, "machine") == 0,
                              strcmp(record.Arch, "x64") == 0))
      LogLine(e, "the uninstall entry was gone already");
  }
  /* The first process may end now; once it has, its file can go. */
  SetEvent((HANDLE)(ULONG_PTR)event);
  if (WaitForSingleObject((HANDLE)(ULONG_PTR)process, INFINITE) != WAIT_OBJECT_0)
    LogLine(e, "cannot wait for the first step to end (error %lu)", GetLastError());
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

/* The first process: asks, starts the second and waits until it has done the removal. */
void RunUninstall(Engine* e, SetupKitInstallRecord* record) {
  WCHAR engine[MAX_PATH], temp[MAX_PATH], copy[MAX_PATH + 40], system[MAX_PATH];
  WCHAR* uninstaller = LongForm(WideFromAnsi(e->PackagePath));
  const WCHAR* log;
  WCHAR* line = 0;
  HANDLE self = 0, done = 0, keep = INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, 0, TRUE};
  size_t length;
  STARTUPINFOW startup;
  PROCESS_INFORMATION started;
  char question[600];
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
  done = CreateEventW(&inherit, TRUE, FALSE, 0);
  /* Sized for every part: the log's and the uninstaller's paths may be far past MAX_PATH. */
  length = wcslen(system) + wcslen(copy) + (log ? wcslen(log) : 0) + wcslen(uninstaller) + 100;
  line = (WCHAR*)malloc(length * sizeof(WCHAR));
  if (!self || !done || !line) {
    Fail(e, "cannot prepare the uninstaller's second step");
    goto done;
  }
  _snwprintf(line, length, L"\"%s\\rundll32.exe\" \"%s\",UninstallContinue %lu %lu %d|%s|%s",
             system, copy, (unsigned long)(ULONG_PTR)self, (unsigned long)(ULONG_PTR)done,
             e->Switches.Silent ? 1 : 0, log ? log : L"", uninstaller);
  line[length - 1] = 0;
  if (!CreateProcessW(0, line, 0, 0, TRUE, 0, 0, temp, &startup, &started)) {
    Fail(e, "cannot start rundll32 for the uninstaller's second step");
    goto done;
  }
  CloseHandle(started.hThread);
  {
    HANDLE both[2];
    both[0] = done;
    both[1] = started.hProcess;
    WaitForMultipleObjects(2, both, FALSE, INFINITE);
  }
  CloseHandle(started.hProcess);
done:
  if (keep != INVALID_HANDLE_VALUE) CloseHandle(keep);
  if (self) CloseHandle(self);
  if (done) CloseHandle(done);
  free(line);
  free(uninstaller);
  /* On success the second process writes the result line; only a failure here writes it,
   * appended to what the log holds. */
  if (e->Result != RESULT_INSTALLED && e->LogFile) e->Log = AppendToLog(e->LogFile);
}
