/* The install as a transaction. The payload is first extracted whole into a staging folder
 * inside the install folder (same volume, so that every later step is a rename), each file
 * checked against its digest by the reader; then each file is renamed into place, the file it
 * replaces moved aside; then the uninstaller, the shortcuts and, last, the uninstall entry.
 * Only then are the moved-aside files deleted. A failure or a cancel before that puts every
 * moved file back and removes everything new, so the machine is as it was. */
#include <stdlib.h>
#include <string.h>

#include "engines/install/transaction.h"

/* The extraction's callbacks, whose context is the transaction. */
static int Cancelled(void* context) { return ((Transaction*)context)->e->Cancel != 0; }

/* The extraction's progress: what the window shows, and the test hook once a file is out. */
static void ExtractProgress(void* context, uint64_t done, uint64_t total, int32_t entry) {
  static LONG held;
  Engine* e = ((Transaction*)context)->e;
  ShowProgress(e, done, total, entry);
  if (entry >= 0 && InterlockedExchange(&held, 1) == 0) HoldForTest(e, "extract");
}

uint64_t SpaceNeeded(const Engine* e) {
  /* The files (staged inside the folder, then renamed: counted once), and uninstall.exe: the
   * stub and engine, its record and the trailer; with components, modify.exe, the package. */
  return e->Info->TotalSize + e->Package.DataOffset + 65536 +
         (e->Info->ComponentCount ? (uint64_t)e->Package.DataOffset + e->Package.DataSize : 0);
}

static int CheckSpace(Transaction* t) {
  Engine* e = t->e;
  uint64_t available = 0, needed = SpaceNeeded(e);
  WCHAR volume[MAX_PATH];
  char* drive;
  /* An unknown free space (no such drive) is no refusal: making the folder will tell. */
  if (!FreeSpaceFor(e->Folder, &available, volume, MAX_PATH) || available >= needed) return 1;
  drive = Utf8FromWide(volume);
  Fail(e,
       "not enough free space on %s for the installation: %I64u MB needed, %I64u MB free; "
       "free some space or choose another folder",
       drive && drive[0] ? drive : "the drive", (needed + 1048575) >> 20, available >> 20);
  free(drive);
  return 0;
}

/* The record of this install: the payload's files and folders, what the installed version
 * made before, the shortcuts. Its strings point into the payload, the old record and
 * t->e's fields; only the arrays are the transaction's. */
static int BuildRecord(Transaction* t, const char* folderUtf8) {
  Engine* e = t->e;
  SetupKitInstallRecord* r = &t->Record;
  uint32_t i;
  size_t k, inside = wcslen(e->Folder) + 1;
  int same = e->HasOldRecord && !t->MovedFrom; /* the old version's folders are this one's */
  size_t dirCapacity = t->MadeCount + (same ? e->OldRecord.DirCount : 0) + 1;
  memset(r, 0, sizeof *r);
  r->Id = e->Id;
  r->Product = e->Product;
  r->Version = e->Version;
  r->Publisher = e->Publisher;
  r->Scope = e->Machine ? "machine" : "user";
  r->Arch = e->X64 ? "x64" : "x86";
  r->Folder = folderUtf8;
  r->Run = e->Info->Run;
  /* The uninstaller speaks with the author's texts too. */
  if (e->Info->Texts[0] && !(r->Texts = TextsRecordLine(e->Info->Texts))) return 0;
  r->CreatedFolder = (int)t->MadeAboveCount;
  if (same && e->OldRecord.CreatedFolder > r->CreatedFolder)
    r->CreatedFolder = e->OldRecord.CreatedFolder;
  r->Files = (SetupKitRecordFile*)calloc(e->Info->FileCount + 1, sizeof *r->Files);
  r->Dirs = (const char**)calloc(dirCapacity, sizeof *r->Dirs);
  if (!r->Files || !r->Dirs) return 0;
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    SetupKitRecordFile* file;
    char* p;
    if ((entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) || !EntryChosen(e, i)) continue;
    file = &r->Files[r->FileCount++];
    p = _strdup(entry->Path);
    if (!p) return 0;
    file->Path = p;
    for (; *p; ++p)
      if (*p == '/') *p = '\\';
    file->Size = entry->Size;
    memcpy(file->Sha256, entry->Sha256, 32);
    /* As the extraction set it, or as the file kept has it. */
    file->ModifiedTime = t->Kept[i] ? t->KeptTime[i] : entry->ModifiedTime;
  }
  for (k = t->MadeAboveCount; k < t->MadeCount; ++k)
    if (wcslen(t->Made[k]) > inside) {
      char* relative = Utf8FromWide(t->Made[k] + inside);
      if (relative) r->Dirs[r->DirCount++] = relative;
    }
  for (k = 0; same && k < e->OldRecord.DirCount; ++k) {
    /* A folder of the old version where this one has a file is no folder any more. */
    WCHAR* dir = JoinPath(e->Folder, e->OldRecord.Dirs[k]);
    char* copy = dir && IsDirectory(dir) ? _strdup(e->OldRecord.Dirs[k]) : 0;
    free(dir);
    if (copy) r->Dirs[r->DirCount++] = copy;
  }
  return 1;
}

static void FreeRecordArrays(SetupKitInstallRecord* r) {
  size_t k;
  for (k = 0; k < r->FileCount; ++k) free((void*)r->Files[k].Path);
  for (k = 0; k < r->DirCount; ++k) free((void*)r->Dirs[k]);
  for (k = 0; k < r->ShortcutCount; ++k) free((void*)r->Shortcuts[k]);
  free(r->Files);
  free((void*)r->Dirs);
  free((void*)r->Shortcuts);
  free((void*)r->Texts);
  memset(r, 0, sizeof *r);
}

/* Shortcuts: each "NAME=relative\path.exe" becomes NAME.lnk in the Start menu's programs
 * folder of the scope. */
static int PlaceShortcuts(Transaction* t) {
  Engine* e = t->e;
  WCHAR programs[MAX_PATH];
  uint32_t i;
  if (e->Info->ShortcutCount == 0) return 1;
  if (!ProgramsFolder(e->Machine, programs)) {
    Fail(e, "cannot find the Start menu's folder for the shortcuts");
    return 0;
  }
  for (i = 0; i < e->Info->ShortcutCount; ++i)
    if (!PlaceShortcut(t, programs, "shortcut", e->Info->Shortcuts[i])) return 0;
  return 1;
}

/* The staging folder, made new inside the install folder: a name where anything stands already
 * (a link planted at it, a killed run's folder) is passed by for the next, each journaled
 * before it is made. It takes the install folder's access list, which its files keep once
 * renamed into place. */
static int MakeStaging(Transaction* t) {
  Engine* e = t->e;
  WCHAR stem[40];
  unsigned n;
  WCHAR* base;
  _snwprintf(stem, 39, STAGING_PREFIX L"%lu", GetCurrentProcessId());
  stem[39] = 0;
  base = JoinWide(e->Folder, stem);
  for (n = 0; base && n < FRESH_TRIES && !t->Staging; ++n) {
    WCHAR* name = FreshName(base, L".tmp", n);
    char* relative = name ? Utf8FromWide(name + wcslen(e->Folder) + 1) : 0;
    int journaled = relative && JournalWrite(t, "staging", relative, 1);
    free(relative);
    if (!journaled) {
      free(name);
      free(base);
      return 0;
    }
    if (SetupKitCreateNewFolderW(name, 0))
      t->Staging = name;
    else
      free(name);
  }
  free(base);
  if (!t->Staging)
    Fail(e, "cannot create a folder for the files in the install folder; check its permissions");
  return t->Staging != 0;
}

/* The whole payload into the staging folder, each file checked against its digest; 0 after a
 * failure or a cancel. */
static int ExtractToStaging(Transaction* t) {
  Engine* e = t->e;
  SetupKitExtractOptions options;
  SetupKitPayloadError error;
  SetupKitPayloadStatus status;
  DWORD started = GetTickCount();
  if (!MatchOldFiles(t)) {
    FailNoMemory(e);
    return 0;
  }
  SetupKitInitExtractOptions(&options);
  options.Progress = ExtractProgress;
  options.Cancel = Cancelled;
  options.Context = t;
  /* Each file written once, in the staging folder this run made; placing it is one rename. A
   * file the installed version has, unchanged, is not written at all. */
  options.Flags = SETUPKIT_EXTRACT_IN_PLACE;
  if (e->HasOldRecord) options.Skip = SkipUnchanged;
  /* Within the engine's budget of 256 MiB, with room for the table, the window and the
   * process's own; more threads decode more blocks at once. */
  options.MemoryLimit = (uint64_t)224 << 20;
  status = SetupKitExtractPayloadW(e->Payload, t->Staging, &options, &error);
  LogLine(e, "extracted in %lu ms", GetTickCount() - started);
  if (t->KeptCount)
    LogLine(e, "unchanged, not written again: %lu files", (unsigned long)t->KeptCount);
  if (status == SetupKitPayloadCanceled || e->Cancel) return 0;
  if (status == SetupKitPayloadOk) return 1;
  if (status == SetupKitPayloadCannotWrite)
    Fail(e, "cannot write the files (is the disk full?): %s", error.Message);
  else
    Fail(e, "%s", error.Message);
  return 0;
}

static void FreeTransaction(Transaction* t) {
  size_t k;
  for (k = 0; k < t->StepCount; ++k) {
    free(t->Steps[k].Target);
    free(t->Steps[k].Backup);
    free(t->Steps[k].Staged);
  }
  for (k = 0; k < t->MadeCount; ++k) free(t->Made[k]);
  free(t->Made);
  if (t->Journal != INVALID_HANDLE_VALUE) CloseHandle(t->Journal);
  for (k = 0; k < t->LinkCount; ++k) free(t->Links[k]);
  free(t->Links);
  free(t->Steps);
  free(t->Staging);
  free(t->OldOf);
  free(t->Kept);
  free(t->KeptTime);
  free(t->OldMatched);
  FreeTasks(t);
  free(t->MovedFrom);
  FreeRecordArrays(&t->Record);
}

void RunInstall(Engine* e) {
  Transaction t;
  char* folderUtf8 = Utf8FromWide(e->Folder);
  DWORD started;
  memset(&t, 0, sizeof t);
  t.e = e;
  t.Journal = INVALID_HANDLE_VALUE;
  t.Steps = (Step*)calloc(
      (size_t)e->Info->EntryCount + (e->HasOldRecord ? e->OldRecord.FileCount : 0) + 2,
      sizeof *t.Steps);
  e->Total = (LONG64)e->Info->TotalSize;
  if (!t.Steps || !folderUtf8) {
    FailNoMemory(e);
    goto done;
  }
  LogLine(e, "folder: %s", folderUtf8);
  if (e->HasOldRecord) {
    t.MovedFrom = WideFromUtf8(e->OldRecord.Folder);
    if (t.MovedFrom) DropClosingBackslashes(t.MovedFrom);
    if (t.MovedFrom && _wcsicmp(t.MovedFrom, e->Folder) == 0) {
      free(t.MovedFrom);
      t.MovedFrom = 0;
    }
    if (t.MovedFrom) LogLine(e, "moving the installation from %s", e->OldRecord.Folder);
  }
  /* A run of this id ended midway in the folder (the lock is held) is taken care of first. */
  HealFolder(e, e->Folder, 0);
  if (!CheckSpace(&t)) goto done;
  /* Before the copy, not at the first file that cannot be replaced. */
  if (!CheckRunningPrograms(e)) goto rollback;
  if (!MakeFolders(&t, e->Folder)) {
    if (IsDirectory(e->Folder))
      Fail(e,
           "the install folder %s is a link or junction; setup does not install through it: "
           "choose the folder it points to, or another one",
           folderUtf8);
    else
      Fail(e, "cannot create the install folder %s; choose a folder you may write to", folderUtf8);
    goto rollback;
  }
  t.MadeAboveCount = t.MadeCount;
  if (!ProtectMachineFolder(e)) {
    Fail(e,
         "cannot set the access list of the install folder %s (error %lu); choose a folder "
         "inside Program Files",
         folderUtf8, GetLastError());
    goto rollback;
  }
  if (!JournalBegin(&t) || !MakeStaging(&t)) goto rollback;

  if (!ExtractToStaging(&t)) goto rollback;
  started = GetTickCount();
  if (!MoveAsideDropped(&t) || !PlaceFolders(&t)) goto rollback;
  LogLine(e, "folders in %lu ms", GetTickCount() - started);
  if (!PlaceFiles(&t)) goto rollback;
  LogLine(e, "placed in %lu ms", GetTickCount() - started);
  if (!BuildRecord(&t, folderUtf8) || !PlaceShortcuts(&t) || !RunTasks(&t) || !PlaceUninstaller(&t))
    goto rollback;
  HoldForTest(e, "record");
  if (e->Cancel) goto rollback;
  /* The entry last: it exists only for an install that is complete. */
  if (!JournalWrite(&t, "entry", "1", 1)) goto rollback;
  if (!WriteUninstallEntry(e, &t.Record, e->Info->TotalSize)) {
    Fail(e, "cannot write the uninstall entry; run setup as a user who may write it");
    goto rollback;
  }
  HoldForTest(e, "entry");
  CommitTransaction(&t);
  CommitTasks(&t);
  LogLine(e, "installed %s %s: %lu files", e->Product, e->Version,
          (unsigned long)e->Info->FileCount);
  goto done;
rollback:
  if (e->Cancel && e->Result == RESULT_INSTALLED) e->Result = RESULT_CANCELLED;
  if (e->Result == RESULT_INSTALLED) Fail(e, "the installation stopped");
  RollbackTransaction(&t);
  LogLine(e, "rolled back: the machine is as it was before");
done:
  RestartClosedPrograms(e);
  FreeTransaction(&t);
  free(folderUtf8);
}
