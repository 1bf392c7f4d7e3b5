/* The install as a transaction. The payload is first extracted whole into a staging folder
 * inside the install folder (same volume, so that every later step is a rename), each file
 * checked against its digest by the reader; then each file is renamed into place, the file it
 * replaces moved aside; then the uninstaller, the shortcuts and, last, the uninstall entry.
 * Only then are the moved-aside files deleted. A failure or a cancel before that puts every
 * moved file back and removes everything new, so the machine is as it was. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/install.h"

#define BACKUP_SUFFIX L".~setup-old"
#define MAX_MADE 4096

typedef struct Step {
  WCHAR* Target; /* the file's place */
  WCHAR* Backup; /* where the file it replaced (or dropped) went, null when none */
  int Placed;    /* the new file stands at Target */
} Step;

typedef struct Transaction {
  Engine* e;
  WCHAR* Staging;
  WCHAR* Made[MAX_MADE]; /* folders made, in the order made */
  size_t MadeCount;
  size_t MadeAboveCount; /* how many of them are the install folder and those above it */
  Step* Steps;
  size_t StepCount;
  WCHAR** Links; /* shortcuts made */
  size_t LinkCount;
  InstallRecord Record;
} Transaction;

static Step* AddStep(Transaction* t, WCHAR* target, WCHAR* backup) {
  Step* step = &t->Steps[t->StepCount++];
  step->Target = target;
  step->Backup = backup;
  step->Placed = 0;
  return step;
}

static WCHAR* WithSuffix(const WCHAR* path, const WCHAR* suffix) {
  WCHAR* result = (WCHAR*)malloc((wcslen(path) + wcslen(suffix) + 1) * sizeof(WCHAR));
  if (result) wsprintfW(result, L"%s%s", path, suffix);
  return result;
}

static void Progress(void* context, uint64_t done, uint64_t total, int32_t entry) {
  Engine* e = (Engine*)context;
  (void)total;
  InterlockedExchange64(&e->Done, (LONG64)done);
  if (entry >= 0) {
    const SetupKitPayloadEntry* item = SetupKitPayloadGetEntry(e->Payload, (uint32_t)entry);
    if (item) {
      const char* name = strrchr(item->Path, '/');
      MultiByteToWideChar(CP_UTF8, 0, name ? name + 1 : item->Path, -1, e->Current, MAX_PATH);
      e->Current[MAX_PATH - 1] = 0;
    }
  }
  if (e->Window) PostMessageW(e->Window, WM_APP, 0, 0);
}

static int Cancelled(void* context) { return ((Engine*)context)->Cancel != 0; }

/* Waits until the file at path may be replaced: asks Retry or Cancel when questions may be
 * asked, fails at once when not. */
static int ReadyToReplace(Engine* e, const WCHAR* path, const char* relative) {
  while (IsFileInUse(path)) {
    char text[1200];
    if (!e->Interactive) {
      Fail(e,
           "the file %s is in use by another program; close that program and run setup "
           "again",
           relative);
      return 0;
    }
    _snprintf(text, sizeof text - 1,
              "The file %s is in use by another program.\n\nClose that program and choose "
              "Retry, or Cancel to stop the installation.",
              relative);
    text[sizeof text - 1] = 0;
    if (AskBox(e, text, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY) {
      InterlockedExchange(&e->Cancel, 1);
      return 0;
    }
  }
  return 1;
}

static int CheckSpace(Transaction* t) {
  Engine* e = t->e;
  ULARGE_INTEGER available, total, all;
  uint64_t needed = e->Info->TotalSize + e->Package.DataOffset + 65536;
  WCHAR* probe = LongPath(e->Folder);
  int known = probe && GetDiskFreeSpaceExW(probe, &available, &total, &all);
  free(probe);
  /* An unknown free space is no refusal: the copy itself will tell. */
  if (!known || available.QuadPart >= needed) return 1;
  Fail(e,
       "not enough free space for the installation: %I64u MB needed, %I64u MB free; free "
       "some space or choose another folder",
       (needed + 1048575) >> 20, available.QuadPart >> 20);
  return 0;
}

static int PlaceFolders(Transaction* t) {
  Engine* e = t->e;
  uint32_t i;
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    const char* slash = strrchr(entry->Path, '/');
    char* parent;
    WCHAR* path;
    int ok;
    if (entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) {
      path = JoinPath(e->Folder, entry->Path);
    } else if (slash) {
      parent = (char*)malloc((size_t)(slash - entry->Path) + 1);
      if (!parent) return 0;
      memcpy(parent, entry->Path, (size_t)(slash - entry->Path));
      parent[slash - entry->Path] = 0;
      path = JoinPath(e->Folder, parent);
      free(parent);
    } else {
      continue;
    }
    ok = path && MakeFolders(path, t->Made, &t->MadeCount, MAX_MADE);
    if (!ok) {
      Fail(e, "cannot create the folder %s in the install folder; check its permissions",
           entry->Path);
      free(path);
      return 0;
    }
    free(path);
  }
  return 1;
}

/* Whether the new payload has a file at relative ('\' between names), letters in any case. */
static int PayloadHas(Engine* e, const char* relative) {
  uint32_t i;
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    const char* a = entry->Path;
    const char* b = relative;
    for (; *a && *b; ++a, ++b) {
      char ca = *a == '/' ? '\\' : *a, cb = *b;
      if (ca >= 'a' && ca <= 'z') ca = (char)(ca - 32);
      if (cb >= 'a' && cb <= 'z') cb = (char)(cb - 32);
      if (ca != cb) break;
    }
    if (!*a && !*b) return 1;
  }
  return 0;
}

static int PlaceFiles(Transaction* t) {
  Engine* e = t->e;
  uint32_t i;
  size_t k;
  int first = 1;
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    WCHAR* target;
    WCHAR* staged;
    Step* step;
    if (entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) continue;
    if (e->Cancel) return 0;
    target = JoinPath(e->Folder, entry->Path);
    staged = JoinPath(t->Staging, entry->Path);
    if (!target || !staged) return 0;
    step = AddStep(t, target, 0);
    if (PathExists(target)) {
      if (!ReadyToReplace(e, target, entry->Path)) {
        free(staged);
        return 0;
      }
      step->Backup = WithSuffix(target, BACKUP_SUFFIX);
      if (!step->Backup || !MoveFileReplace(target, step->Backup)) {
        free(step->Backup);
        step->Backup = 0;
        Fail(e,
             "cannot move aside the old %s; close the programs that use it and run setup "
             "again",
             entry->Path);
        free(staged);
        return 0;
      }
    }
    if (!MoveFileReplace(staged, target)) {
      Fail(e, "cannot put %s into place; check the install folder's permissions", entry->Path);
      free(staged);
      return 0;
    }
    step->Placed = 1;
    free(staged);
    InterlockedIncrement(&e->Placed);
    Progress(e, (uint64_t)e->Total, (uint64_t)e->Total, (int32_t)i);
    if (first) {
      first = 0;
      HoldForTest(e);
    }
  }
  /* Files of the installed version that this one no longer has: moved aside, deleted with the
   * other old files once everything else succeeded. A file changed since is left alone. */
  for (k = 0; e->HasOldRecord && k < e->OldRecord.FileCount; ++k) {
    const RecordFile* old = &e->OldRecord.Files[k];
    unsigned char digest[32];
    WCHAR* target;
    Step* step;
    if (PayloadHas(e, old->Path) || e->Cancel) continue;
    target = JoinPath(e->Folder, old->Path);
    if (!target) return 0;
    if (!PathExists(target) || IsReparsePoint(target) || !FileSha256(target, digest) ||
        memcmp(digest, old->Sha256, 32) != 0) {
      if (PathExists(target)) LogLine(e, "kept (changed since installed): %s", old->Path);
      free(target);
      continue;
    }
    if (!ReadyToReplace(e, target, old->Path)) {
      free(target);
      return 0;
    }
    step = AddStep(t, target, WithSuffix(target, BACKUP_SUFFIX));
    if (!step->Backup || !MoveFileReplace(target, step->Backup)) {
      free(step->Backup);
      step->Backup = 0;
      Fail(e, "cannot remove the old %s; close the programs that use it and run setup again",
           old->Path);
      return 0;
    }
    LogLine(e, "removed (not in this version): %s", old->Path);
  }
  return !e->Cancel;
}

/* The record of this install: the payload's files and folders, what the installed version
 * made before, the shortcuts. Its strings point into the payload, the old record and
 * t->e's fields; only the arrays are the transaction's. */
static int BuildRecord(Transaction* t, char* folderUtf8) {
  Engine* e = t->e;
  InstallRecord* r = &t->Record;
  uint32_t i;
  size_t k, inside = wcslen(e->Folder) + 1;
  size_t dirCapacity = t->MadeCount + (e->HasOldRecord ? e->OldRecord.DirCount : 0) + 1;
  memset(r, 0, sizeof *r);
  r->Id = e->Id;
  r->Product = e->Product;
  r->Version = e->Version;
  r->Publisher = e->Publisher;
  r->Scope = e->Machine ? "machine" : "user";
  r->Arch = e->X64 ? "x64" : "x86";
  r->Folder = folderUtf8;
  r->Run = e->Info->Run;
  r->CreatedFolder = t->MadeAboveCount > 0 || (e->HasOldRecord && e->OldRecord.CreatedFolder);
  r->Files = (RecordFile*)calloc(e->Info->FileCount + 1, sizeof *r->Files);
  r->Dirs = (const char**)calloc(dirCapacity, sizeof *r->Dirs);
  if (!r->Files || !r->Dirs) return 0;
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    RecordFile* file;
    char* p;
    if (entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) continue;
    file = &r->Files[r->FileCount++];
    p = _strdup(entry->Path);
    if (!p) return 0;
    file->Path = p;
    for (; *p; ++p)
      if (*p == '/') *p = '\\';
    file->Size = entry->Size;
    memcpy(file->Sha256, entry->Sha256, 32);
  }
  for (k = t->MadeAboveCount; k < t->MadeCount; ++k)
    if (wcslen(t->Made[k]) > inside) {
      char* relative = Utf8FromWide(t->Made[k] + inside);
      if (relative) r->Dirs[r->DirCount++] = relative;
    }
  for (k = 0; e->HasOldRecord && k < e->OldRecord.DirCount; ++k) {
    char* copy = _strdup(e->OldRecord.Dirs[k]);
    if (copy) r->Dirs[r->DirCount++] = copy;
  }
  return 1;
}

static void FreeRecordArrays(InstallRecord* r) {
  size_t k;
  for (k = 0; k < r->FileCount; ++k) free((void*)r->Files[k].Path);
  for (k = 0; k < r->DirCount; ++k) free((void*)r->Dirs[k]);
  for (k = 0; k < r->ShortcutCount; ++k) free((void*)r->Shortcuts[k]);
  free(r->Files);
  free((void*)r->Dirs);
  free((void*)r->Shortcuts);
  memset(r, 0, sizeof *r);
}

/* Shortcuts: each "NAME=relative\path.exe" becomes NAME.lnk in the Start menu's programs
 * folder of the scope. */
static int PlaceShortcuts(Transaction* t) {
  Engine* e = t->e;
  InstallRecord* r = &t->Record;
  WCHAR programs[MAX_PATH];
  uint32_t i;
  if (e->Info->ShortcutCount == 0) return 1;
  r->Shortcuts = (const char**)calloc(e->Info->ShortcutCount, sizeof *r->Shortcuts);
  t->Links = (WCHAR**)calloc(e->Info->ShortcutCount, sizeof *t->Links);
  if (!r->Shortcuts || !t->Links || !ProgramsFolder(e->Machine, programs)) {
    Fail(e, "cannot find the Start menu's folder for the shortcuts");
    return 0;
  }
  for (i = 0; i < e->Info->ShortcutCount; ++i) {
    const char* text = e->Info->Shortcuts[i];
    const char* equals = strchr(text, '=');
    char name[MAX_PATH];
    WCHAR* link;
    WCHAR* target;
    if (!equals || equals == text || (size_t)(equals - text) + 5 > sizeof name) continue;
    memcpy(name, text, (size_t)(equals - text));
    strcpy(name + (equals - text), ".lnk");
    link = JoinPath(programs, name);
    target = JoinPath(e->Folder, equals + 1);
    if (!link || !target || !CreateShortcut(link, target, e->Folder)) {
      Fail(e, "cannot create the Start menu shortcut %s", name);
      free(link);
      free(target);
      return 0;
    }
    t->Links[t->LinkCount++] = link;
    r->Shortcuts[r->ShortcutCount++] = Utf8FromWide(link);
    LogLine(e, "shortcut: %s", name);
    free(target);
  }
  return 1;
}

static int PlaceUninstaller(Transaction* t) {
  Engine* e = t->e;
  size_t size;
  char why[512];
  char* text = FormatInstallRecord(&t->Record, &size);
  WCHAR* target = JoinPath(e->Folder, "uninstall.exe");
  WCHAR* fresh = target ? WithSuffix(target, L".~setup-new") : 0;
  Step* step;
  int ok = 0;
  if (text && fresh && WritePackageCopy(e->PackagePath, fresh, text, size, why, sizeof why)) {
    step = AddStep(t, target, 0);
    target = 0;
    if (PathExists(step->Target)) {
      step->Backup = WithSuffix(step->Target, BACKUP_SUFFIX);
      if (!step->Backup || !MoveFileReplace(step->Target, step->Backup)) {
        free(step->Backup);
        step->Backup = 0;
      }
    }
    ok = MoveFileReplace(fresh, step->Target);
    step->Placed = ok;
    if (!ok) DeleteFileForce(fresh);
  }
  if (!ok)
    Fail(e, "cannot write uninstall.exe into the install folder: %s", text ? why : "no memory");
  free(text);
  free(target);
  free(fresh);
  return ok;
}

static void Rollback(Transaction* t) {
  size_t k = t->StepCount;
  while (k-- > 0) {
    Step* step = &t->Steps[k];
    if (step->Placed) DeleteFileForce(step->Target);
    if (step->Backup) MoveFileReplace(step->Backup, step->Target);
  }
  for (k = 0; k < t->LinkCount; ++k) DeleteFileForce(t->Links[k]);
  if (t->Staging) RemoveTree(t->Staging);
  k = t->MadeCount;
  while (k-- > 0) RemoveEmptyFolder(t->Made[k]);
}

static void Commit(Transaction* t) {
  Engine* e = t->e;
  size_t k, j;
  for (k = 0; k < t->StepCount; ++k)
    if (t->Steps[k].Backup && !DeleteFileForce(t->Steps[k].Backup))
      LogLine(e, "could not delete a replaced file (in use?)");
  RemoveTree(t->Staging);
  /* The installed version's shortcuts that this one no longer makes, and its folders now empty. */
  for (k = 0; e->HasOldRecord && k < e->OldRecord.ShortcutCount; ++k) {
    int kept = 0;
    for (j = 0; j < t->Record.ShortcutCount; ++j)
      kept |= lstrcmpiA(t->Record.Shortcuts[j], e->OldRecord.Shortcuts[k]) == 0;
    if (!kept) {
      WCHAR* link = WideFromUtf8(e->OldRecord.Shortcuts[k]);
      if (link) DeleteFileForce(link);
      free(link);
    }
  }
  for (k = e->HasOldRecord ? e->OldRecord.DirCount : 0; k-- > 0;) {
    WCHAR* dir = JoinPath(e->Folder, e->OldRecord.Dirs[k]);
    if (dir) RemoveEmptyFolder(dir);
    free(dir);
  }
}

void HoldForTest(Engine* e) {
  WCHAR path[MAX_PATH];
  WCHAR held[MAX_PATH + 8];
  DWORD n = GetEnvironmentVariableW(L"SETUP_INSTALL_HOLD", path, MAX_PATH);
  HANDLE h;
  if (n == 0 || n >= MAX_PATH) return;
  wsprintfW(held, L"%s.held", path);
  h = CreateFileW(held, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  while (!e->Cancel) {
    h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
    if (h != INVALID_HANDLE_VALUE) {
      char word[8] = "";
      DWORD got = 0;
      ReadFile(h, word, 6, &got, 0);
      CloseHandle(h);
      if (got >= 6 && memcmp(word, "cancel", 6) == 0) InterlockedExchange(&e->Cancel, 1);
      return;
    }
    Sleep(20);
  }
}

void RunInstall(Engine* e) {
  Transaction t;
  SetupKitExtractOptions options;
  SetupKitPayloadError error;
  SetupKitPayloadStatus status;
  char* folderUtf8 = Utf8FromWide(e->Folder);
  WCHAR suffix[40];
  DWORD started;
  size_t k;
  memset(&t, 0, sizeof t);
  t.e = e;
  t.Steps = (Step*)calloc(
      (size_t)e->Info->EntryCount + (e->HasOldRecord ? e->OldRecord.FileCount : 0) + 2,
      sizeof *t.Steps);
  e->Total = (LONG64)e->Info->TotalSize;
  if (!t.Steps || !folderUtf8) {
    Fail(e, "out of memory");
    goto done;
  }
  LogLine(e, "folder: %s", folderUtf8);
  if (!CheckSpace(&t)) goto done;
  if (!MakeFolders(e->Folder, t.Made, &t.MadeCount, MAX_MADE)) {
    Fail(e, "cannot create the install folder %s; choose a folder you may write to", folderUtf8);
    goto rollback;
  }
  t.MadeAboveCount = t.MadeCount;
  wsprintfW(suffix, L"\\~setup-%lu.tmp", GetCurrentProcessId());
  t.Staging = WithSuffix(e->Folder, suffix);
  if (!t.Staging) goto rollback;

  SetupKitInitExtractOptions(&options);
  options.Progress = Progress;
  options.Cancel = Cancelled;
  options.Context = e;
  /* Within the engine's budget of 512 MiB, with room for the table, the window and the
   * process's own; more threads decode more blocks at once. */
  options.MemoryLimit = (uint64_t)448 << 20;
  started = GetTickCount();
  status = SetupKitExtractPayloadW(e->Payload, t.Staging, &options, &error);
  LogLine(e, "extracted in %lu ms", GetTickCount() - started);
  started = GetTickCount();
  if (status == SetupKitPayloadCanceled || e->Cancel) goto rollback;
  if (status != SetupKitPayloadOk) {
    if (status == SetupKitPayloadCannotWrite)
      Fail(e, "cannot write the files (is the disk full?): %s", error.Message);
    else
      Fail(e, "%s", error.Message);
    goto rollback;
  }
  if (!PlaceFolders(&t) || !PlaceFiles(&t)) goto rollback;
  LogLine(e, "placed in %lu ms", GetTickCount() - started);
  if (!BuildRecord(&t, folderUtf8) || !PlaceShortcuts(&t) || !PlaceUninstaller(&t)) goto rollback;
  if (e->Cancel) goto rollback;
  /* The entry last: it exists only for an install that is complete. */
  if (!WriteUninstallEntry(e, &t.Record, e->Info->TotalSize)) {
    Fail(e, "cannot write the uninstall entry; run setup as a user who may write it");
    goto rollback;
  }
  Commit(&t);
  LogLine(e, "installed %s %s: %lu files", e->Product, e->Version,
          (unsigned long)e->Info->FileCount);
  goto done;
rollback:
  if (e->Cancel && e->Result == RESULT_INSTALLED) e->Result = RESULT_CANCELLED;
  if (e->Result == RESULT_INSTALLED) Fail(e, "the installation stopped");
  Rollback(&t);
  LogLine(e, "rolled back: the machine is as it was before");
done:
  for (k = 0; k < t.StepCount; ++k) {
    free(t.Steps[k].Target);
    free(t.Steps[k].Backup);
  }
  for (k = 0; k < t.MadeCount; ++k) free(t.Made[k]);
  for (k = 0; k < t.LinkCount; ++k) free(t.Links[k]);
  free(t.Links);
  free(t.Steps);
  free(t.Staging);
  FreeRecordArrays(&t.Record);
  free(folderUtf8);
}
