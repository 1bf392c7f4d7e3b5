/* Putting files into place and taking them back: every rename and every file moved aside is
 * a Step of the transaction, undone in reverse order when the install does not complete. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/transaction.h"

/* A step for target, which it then owns; nothing moved yet. */
static Step* AddStep(Transaction* t, WCHAR* target) {
  Step* step = &t->Steps[t->StepCount++];
  step->Target = target;
  step->Backup = 0;
  step->Placed = 0;
  step->WasFolder = 0;
  step->Staged = 0;
  return step;
}

/* Moves the file at the step's target aside, the backup named in the step; 0 (and no backup)
 * when it cannot be moved. */
static int MoveAside(Step* step) {
  step->Backup = WithSuffix(step->Target, BACKUP_SUFFIX);
  if (step->Backup && MoveFileReplace(step->Target, step->Backup)) return 1;
  free(step->Backup);
  step->Backup = 0;
  return 0;
}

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

int MakeFolders(Transaction* t, const WCHAR* path) {
  /* Room for every level of path: the list grows as the folders do. */
  size_t levels = 1, inside = wcslen(t->e->Folder) + 1, first = t->MadeCount, k;
  const WCHAR* p;
  for (p = path; *p; ++p) levels += *p == L'\\';
  if (t->MadeCount + levels > t->MadeCapacity) {
    size_t capacity = (t->MadeCount + levels) * 2;
    WCHAR** grown = (WCHAR**)realloc(t->Made, capacity * sizeof *grown);
    if (!grown) return 0;
    t->Made = grown;
    t->MadeCapacity = capacity;
  }
  if (!SetupKitMakeFoldersW(path, t->Made, &t->MadeCount, t->MadeCapacity)) return 0;
  if (t->Journal == INVALID_HANDLE_VALUE) return 1;
  for (k = first; k < t->MadeCount; ++k) {
    char* relative = wcslen(t->Made[k]) > inside ? Utf8FromWide(t->Made[k] + inside) : 0;
    int ok = relative && JournalWrite(t, "dir", relative, 0);
    free(relative);
    if (!ok) return 0;
  }
  return t->MadeCount == first || JournalFlush(t);
}

int MoveAsideDropped(Transaction* t) {
  Engine* e = t->e;
  size_t k;
  for (k = 0; e->HasOldRecord && !t->MovedFrom && k < e->OldRecord.FileCount; ++k) {
    const SetupKitRecordFile* old = &e->OldRecord.Files[k];
    WCHAR* target;
    if (t->OldMatched[k] || e->Cancel) continue;
    target = JoinPath(e->Folder, old->Path);
    if (!target) return 0;
    if (!PathExists(target) || IsReparsePoint(target) || !InstalledAsRecorded(target, old, 0)) {
      if (PathExists(target)) LogLine(e, "kept (changed since installed): %s", old->Path);
      free(target);
      continue;
    }
    if (!ReadyToReplace(e, target, old->Path) || !JournalWrite(t, "drop", old->Path, 1)) {
      free(target);
      return 0;
    }
    if (!MoveAside(AddStep(t, target))) {
      Fail(e, "cannot remove the old %s; close the programs that use it and run setup again",
           old->Path);
      return 0;
    }
    LogLine(e, "removed (not in this version): %s", old->Path);
  }
  return !e->Cancel;
}

/* Whether a name on the way from the install folder to path (inclusive) is a file: then no
 * folder can be made there. */
static int FileInTheWay(const WCHAR* folder, const WCHAR* path) {
  size_t n = wcslen(path), i;
  WCHAR* copy = WithSuffix(path, L"");
  int blocked = 0;
  if (!copy) return 0;
  for (i = wcslen(folder) + 1; i <= n && !blocked; ++i)
    if (copy[i] == L'\\' || copy[i] == 0) {
      WCHAR saved = copy[i];
      copy[i] = 0;
      blocked = PathExists(copy) && !IsDirectory(copy);
      copy[i] = saved;
    }
  free(copy);
  return blocked;
}

int PlaceFolders(Transaction* t) {
  Engine* e = t->e;
  uint32_t i;
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    const char* slash = strrchr(entry->Path, '/');
    char* parent;
    WCHAR* path;
    int ok;
    if (!EntryChosen(e, i)) continue;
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
    if (path && FileInTheWay(e->Folder, path)) {
      Fail(e,
           "cannot create the folder for %s in the install folder: a file of that name is in the "
           "way (changed since installed, or not this installation's); move it and run setup "
           "again",
           entry->Path);
      free(path);
      return 0;
    }
    ok = path && MakeFolders(t, path);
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

/* Whether a folder (and those inside it) holds nothing but files moved aside and no link. */
static int OnlyBackups(const WCHAR* folder) {
  WCHAR* pattern = JoinPath(folder, "*");
  WCHAR* longPattern = pattern ? SetupKitLongPathW(pattern) : 0;
  WIN32_FIND_DATAW found;
  HANDLE search = longPattern ? FindFirstFileW(longPattern, &found) : INVALID_HANDLE_VALUE;
  size_t suffix = wcslen(BACKUP_SUFFIX);
  int only = search != INVALID_HANDLE_VALUE;
  free(pattern);
  free(longPattern);
  while (only) {
    size_t n = wcslen(found.cFileName);
    if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0) {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        only = 0;
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        WCHAR* inner = WithSuffix(folder, L"\\");
        WCHAR* child = inner ? WithSuffix(inner, found.cFileName) : 0;
        only = child && OnlyBackups(child);
        free(inner);
        free(child);
      } else {
        only = n > suffix && !_wcsicmp(found.cFileName + n - suffix, BACKUP_SUFFIX);
      }
    }
    if (only && !FindNextFileW(search, &found)) break;
  }
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  return only;
}

int PlaceFiles(Transaction* t) {
  Engine* e = t->e;
  uint32_t i;
  int first = 1;
  /* Every file to be placed, at once: undoing tells a placed one by its staged copy gone. A
   * file kept as it was has none and is no step: the journal must not name it. */
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    if (!(entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) && !t->Kept[i] &&
        !JournalWrite(t, "file", entry->Path, 0))
      return 0;
  }
  if (!JournalFlush(t)) return 0;
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    WCHAR* target;
    WCHAR* staged;
    Step* step;
    if ((entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) || !EntryChosen(e, i)) continue;
    if (e->Cancel) return 0;
    if (t->Kept[i]) {
      InterlockedIncrement(&e->Placed);
      continue;
    }
    target = JoinPath(e->Folder, entry->Path);
    staged = JoinPath(t->Staging, entry->Path);
    if (!target || !staged) return 0;
    step = AddStep(t, target);
    step->Staged = staged;
    if (IsDirectory(target)) {
      /* A folder where this version has a file: the installed version's, holding nothing but
       * what was just moved aside from it; moved aside whole, and back on a rollback. */
      step->Backup = WithSuffix(target, BACKUP_SUFFIX);
      if (IsReparsePoint(target) || !OnlyBackups(target) || !step->Backup ||
          !JournalWrite(t, "folder", entry->Path, 1) || !MoveEntry(target, step->Backup)) {
        free(step->Backup);
        step->Backup = 0;
        Fail(e,
             "cannot put %s into place: a folder of that name holds files that are not this "
             "installation's; move them and run setup again",
             entry->Path);
        return 0;
      }
      step->WasFolder = 1;
    } else if (PathExists(target)) {
      if (!ReadyToReplace(e, target, entry->Path)) {
        return 0;
      }
      if (!MoveAside(step)) {
        Fail(e,
             "cannot move aside the old %s; close the programs that use it and run setup "
             "again",
             entry->Path);
        return 0;
      }
    }
    if (!MoveFileReplace(staged, target)) {
      Fail(e, "cannot put %s into place; check the install folder's permissions", entry->Path);
      return 0;
    }
    step->Placed = 1;
    InterlockedIncrement(&e->Placed);
    ShowProgress(e, (uint64_t)e->Total, (uint64_t)e->Total, (int32_t)i);
    if (first) {
      first = 0;
      HoldForTest(e, "place");
    }
  }
  return !e->Cancel;
}

/* A new file at fresh, made exclusively: a leftover of a killed run is removed first, as
 * itself, and anything else standing at the name makes the create fail. */
static HANDLE CreateFresh(const WCHAR* fresh) {
  WCHAR* p = SetupKitLongPathW(fresh);
  HANDLE file = INVALID_HANDLE_VALUE;
  if (p) {
    DeleteFileForce(fresh);
    file = CreateFileW(p, GENERIC_WRITE, 0, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
  }
  free(p);
  return file;
}

static int WriteToFile(void* context, const void* bytes, size_t size) {
  DWORD written = 0;
  return WriteFile(*(HANDLE*)context, bytes, (DWORD)size, &written, 0) && written == size;
}

/* Renames the written file fresh into place at target as a step (which then owns target): the
 * file there before is moved aside, to be put back on rollback. */
static int PutInPlace(Transaction* t, WCHAR* target, const WCHAR* fresh) {
  Step* step = AddStep(t, target);
  if (PathExists(target)) MoveAside(step);
  step->Placed = MoveFileReplace(fresh, target);
  if (!step->Placed) DeleteFileForce(fresh);
  return step->Placed;
}

/* Writes name in the install folder through a fresh file beside it: the payload's
 * uninstaller when bytes is null, else size bytes. */
/* Writes name at the folder's top beside its place, journals line once it is whole, then renames
 * it in (the file there moved aside). */
static int PlaceFile(Transaction* t, const char* name, const void* bytes, size_t size,
                     const char* line) {
  Engine* e = t->e;
  SetupKitPayloadError error;
  WCHAR* target = JoinPath(e->Folder, name);
  WCHAR* fresh = target ? WithSuffix(target, NEW_SUFFIX) : 0;
  HANDLE file = fresh ? CreateFresh(fresh) : INVALID_HANDLE_VALUE;
  int written = file != INVALID_HANDLE_VALUE;
  error.Message[0] = 0;
  if (written)
    written = bytes ? WriteToFile(&file, bytes, size)
                    : SetupKitExtractUninstaller(e->Payload, WriteToFile, &file, &error) ==
                          SetupKitPayloadOk;
  if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) written = 0;
  if (written && !JournalWrite(t, line, "1", 1)) {
    DeleteFileForce(fresh);
    free(target);
    free(fresh);
    return 0;
  }
  if (written) {
    written = PutInPlace(t, target, fresh);
    target = 0; /* the step's now */
  } else if (file != INVALID_HANDLE_VALUE) {
    DeleteFileForce(fresh);
  }
  free(target);
  free(fresh);
  if (!written)
    Fail(e, "cannot write %s into the install folder%s%s", name, error.Message[0] ? ": " : "",
         error.Message[0] ? error.Message : "; check its permissions and free space");
  return written;
}

int PlaceUninstaller(Transaction* t) {
  Engine* e = t->e;
  size_t size;
  char why[512] = "out of memory";
  char* text = SetupKitFormatInstallRecord(&t->Record, &size);
  WCHAR* target;
  WCHAR* fresh;
  Step* step;
  int ok = 0;
  if (!text) {
    Fail(e, "out of memory");
    return 0;
  }
  /* The uninstaller pack made is written as it is, so that its signature holds; the record goes
   * beside it, first: a run killed between the two leaves the old uninstaller, which reads the
   * new record of the files now in place. */
  if (e->Info->UninstallerSize) {
    ok = JournalWrite(t, "new-record", "1", 1) &&
         PlaceFile(t, SETUPKIT_RECORD_FILE, text, size, "record") &&
         JournalWrite(t, "new-uninstaller", "1", 1) &&
         PlaceFile(t, "uninstall.exe", 0, 0, "uninstaller");
    free(text);
    return ok;
  }
  /* An installer without one: uninstall.exe is this package with the record as its data, and a
   * record file a later version left is moved aside (its uninstaller is being replaced). */
  target = JoinPath(e->Folder, "uninstall.exe");
  fresh = target ? WithSuffix(target, NEW_SUFFIX) : 0;
  if (!JournalWrite(t, "new-uninstaller", "1", 1)) {
    free(text);
    free(target);
    free(fresh);
    return 0;
  }
  if (fresh && SetupKitWritePackageCopyW(&e->Package, fresh, text, size, why, sizeof why)) {
    if (!JournalWrite(t, "uninstaller", "1", 1)) {
      DeleteFileForce(fresh);
      free(text);
      free(target);
      free(fresh);
      return 0;
    }
    step = AddStep(t, target);
    step->Staged = fresh;
    target = 0;
    fresh = 0;
    if (PathExists(step->Target)) MoveAside(step);
    /* On failure the new file stays beside, for the rollback to remove once all is undone. */
    ok = MoveFileReplace(step->Staged, step->Target);
    step->Placed = ok;
  }
  if (!ok) Fail(e, "cannot write uninstall.exe into the install folder: %s", why);
  if (ok) {
    WCHAR* stale = JoinPath(e->Folder, SETUPKIT_RECORD_FILE);
    if (stale && PathExists(stale))
      MoveAside(AddStep(t, stale));
    else
      free(stale);
  }
  free(text);
  free(target);
  free(fresh);
  return ok;
}

void RollbackTransaction(Transaction* t) {
  size_t k = t->StepCount;
  while (k-- > 0) {
    Step* step = &t->Steps[k];
    /* A placed file goes back where it came from rather than away: the journal tells a placed
     * file by its staged copy gone, so a run killed during the rollback is undone by the next
     * the same way. */
    if (step->Placed && !(step->Staged && MoveFileReplace(step->Target, step->Staged)))
      DeleteFileForce(step->Target);
    /* A file where this run made a folder goes back once that folder is gone (below). */
    if (step->Backup && (step->WasFolder ? MoveEntry(step->Backup, step->Target)
                                         : MoveFileReplace(step->Backup, step->Target))) {
      free(step->Backup);
      step->Backup = 0;
    }
  }
  HoldForTest(t->e, "rollback");
  for (k = 0; k < t->LinkCount; ++k) DeleteFileForce(t->Links[k]);
  UndoTasks(t);
  for (k = t->MadeCount; k-- > t->MadeAboveCount;) RemoveEmptyFolder(t->Made[k]);
  for (k = t->StepCount; k-- > 0;) {
    const Step* step = &t->Steps[k];
    if (step->Backup && step->WasFolder)
      MoveEntry(step->Backup, step->Target);
    else if (step->Backup)
      MoveFileReplace(step->Backup, step->Target);
  }
  /* Every file is as it was; what is left is the engine's own: the staging folder and the new
   * uninstaller beside its place. */
  if (t->Journal != INVALID_HANDLE_VALUE) JournalWrite(t, "undone", "1", 1);
  if (t->Staging) RemoveTree(t->Staging);
  for (k = 0; k < t->StepCount; ++k)
    if (t->Steps[k].Staged && PathExists(t->Steps[k].Staged) && !IsDirectory(t->Steps[k].Staged))
      DeleteFileForce(t->Steps[k].Staged);
  JournalEnd(t);
  for (k = t->MadeAboveCount; k-- > 0;) RemoveEmptyFolder(t->Made[k]);
}

/* The copy this install moved away from, now that the entry is this folder's: its files and
 * tasks as its uninstaller would remove them, its uninstall.exe last (until then it could still
 * remove them, and it leaves the entry and shortcuts of another folder alone), then its folders. */
static void RemoveMovedCopy(Transaction* t) {
  Engine* e = t->e;
  WCHAR* uninstaller = JoinPath(t->MovedFrom, "uninstall.exe");
  int kept = RemoveRecordedFiles(e, &e->OldRecord, t->MovedFrom);
  RemoveTasks(e, &e->OldRecord, t->MovedFrom);
  if (uninstaller && !IsReparsePoint(uninstaller) && !DeleteFileForce(uninstaller))
    LogLine(e, "could not delete the old copy's uninstall.exe (in use?)");
  RemoveRecordedFolders(&e->OldRecord, t->MovedFrom);
  LogLine(e, "removed the copy in %s%s", e->OldRecord.Folder,
          kept ? "; some files were kept (see above)" : "");
  free(uninstaller);
}

void CommitTransaction(Transaction* t) {
  Engine* e = t->e;
  size_t k, j;
  for (k = 0; k < t->StepCount; ++k) {
    const Step* step = &t->Steps[k];
    /* A folder moved aside holds only files moved aside, and those inside it go with it. */
    if (step->WasFolder && step->Backup)
      RemoveTree(step->Backup);
    else if (step->Backup && PathExists(step->Backup) && !DeleteFileForce(step->Backup))
      LogLine(e, "could not delete a replaced file (in use?)");
  }
  RemoveTree(t->Staging);
  JournalEnd(t);
  /* The installed version's shortcuts that this one no longer makes, and its folders now empty.
   */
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
  for (k = e->HasOldRecord && !t->MovedFrom ? e->OldRecord.DirCount : 0; k-- > 0;) {
    WCHAR* dir = JoinPath(e->Folder, e->OldRecord.Dirs[k]);
    if (dir) RemoveEmptyFolder(dir);
    free(dir);
  }
  if (t->MovedFrom) RemoveMovedCopy(t);
}
