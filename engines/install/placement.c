/* Putting files into place and taking them back: every rename and every file moved aside is
 * a Step of the transaction, undone in reverse order when the install does not complete. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/transaction.h"

/* A step for target, which it then owns; nothing moved yet. */
Step* AddStep(Transaction* t, WCHAR* target) {
  Step* step = &t->Steps[t->StepCount++];
  step->Target = target;
  step->Backup = 0;
  step->Placed = 0;
  step->WasFolder = 0;
  step->Staged = 0;
  return step;
}

/* Journals the first backup name free for target (unless it is the first): a run healing this
 * one then never takes an entry that stood at a backup's name before for the backup. */
int JournalFirstBackup(Transaction* t, const WCHAR* target, const char* relative, int flush) {
  unsigned n;
  for (n = 0; n < FRESH_TRIES; ++n) {
    WCHAR* backup = SuffixedName(target, BACKUP_SUFFIX, n);
    int taken = backup && PathExists(backup);
    if (!backup) {
      FailNoMemory(t->e);
      return 0;
    }
    free(backup);
    if (!taken) return n == 0 || JournalBackup(t, relative, n, flush);
  }
  return 1; /* none free: moving aside then fails, naming the file */
}

/* A planted entry at a backup name is never replaced or followed: the next name is taken. */
int MoveAside(Transaction* t, Step* step, const char* relative) {
  unsigned n;
  for (n = 0; n < FRESH_TRIES && !step->Backup; ++n) {
    WCHAR* backup = SuffixedName(step->Target, BACKUP_SUFFIX, n);
    WCHAR* from = backup ? SetupKitLongPathW(step->Target) : 0;
    WCHAR* to = from ? SetupKitLongPathW(backup) : 0;
    /* A name past the first is journaled before it is taken, for a next run to find it. */
    int journaled = to && (n == 0 || JournalBackup(t, relative, n, 1));
    if (!journaled) {
      free(backup);
      free(from);
      free(to);
      return 0;
    }
    if (!PathExists(backup) && MoveFileExW(from, to, 0))
      step->Backup = backup;
    else
      free(backup);
    free(from);
    free(to);
  }
  return step->Backup != 0;
}

/* Waits until the file at path may be replaced: asks Retry or Cancel when questions may be
 * asked, fails at once when not. */
static int ReadyToReplace(Engine* e, const WCHAR* path, const char* relative) {
  while (IsFileInUse(path)) {
    if (!e->Interactive) {
      Fail(e,
           "the file %s is in use by another program; close that program and run setup "
           "again",
           relative);
      return 0;
    }
    if (AskKey(e, TextFileInUse, relative, 0, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY) {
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
    EntryPlace place;
    if (t->OldMatched[k] || e->Cancel) continue;
    target = JoinPath(e->Folder, old->Path);
    if (!target) return 0;
    place = PathIn(e->Folder, target);
    if (place != EntryOwn || !InstalledAsRecorded(target, old, 0)) {
      if (place == EntryLinked)
        LogLine(e, "kept (behind a link): %s", old->Path);
      else if (place == EntryOwn)
        LogLine(e, "kept (changed since installed): %s", old->Path);
      free(target);
      continue;
    }
    if (!ReadyToReplace(e, target, old->Path) || !JournalFirstBackup(t, target, old->Path, 0) ||
        !JournalWrite(t, "drop", old->Path, 1)) {
      free(target);
      return 0;
    }
    if (!MoveAside(t, AddStep(t, target), old->Path)) {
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

/* The folder at path made (and every one on its way), each name on the way checked as the
 * entry it is; named after the entry that needs it. */
static int PlaceFolder(Transaction* t, const WCHAR* path, const char* entryPath) {
  Engine* e = t->e;
  if (PathIn(e->Folder, path) == EntryLinked) {
    Fail(e,
         "the folder %s in the install folder is a link or junction; setup does not write "
         "through it: remove it and run setup again",
         entryPath);
    return 0;
  }
  if (FileInTheWay(e->Folder, path)) {
    Fail(e,
         "cannot create the folder for %s in the install folder: a file of that name is in the "
         "way (changed since installed, or not this installation's); move it and run setup "
         "again",
         entryPath);
    return 0;
  }
  if (!MakeFolders(t, path)) {
    Fail(e, "cannot create the folder %s in the install folder; check its permissions", entryPath);
    return 0;
  }
  return 1;
}

int PlaceFolders(Transaction* t) {
  Engine* e = t->e;
  uint32_t i;
  int ok = 1;
  /* The folder made last: the files of a folder follow one another in the table, and each
   * check opens every name on the way, so a folder is checked and made once for all of them. */
  WCHAR* last = 0;
  for (i = 0; ok && i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    const char* slash = strrchr(entry->Path, '/');
    WCHAR* path;
    if (!EntryChosen(e, i)) continue;
    if (entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) {
      path = JoinPath(e->Folder, entry->Path);
    } else if (slash) {
      char* parent = (char*)malloc((size_t)(slash - entry->Path) + 1);
      if (!parent) break;
      memcpy(parent, entry->Path, (size_t)(slash - entry->Path));
      parent[slash - entry->Path] = 0;
      path = JoinPath(e->Folder, parent);
      free(parent);
    } else {
      continue;
    }
    if (!path) break;
    if (last && wcscmp(path, last) == 0) {
      free(path);
      continue;
    }
    ok = PlaceFolder(t, path, entry->Path);
    free(last);
    last = path;
  }
  free(last);
  return ok && i == e->Info->EntryCount;
}

/* Whether a folder (and those inside it) holds nothing but files moved aside and no link. */
static int OnlyBackups(const WCHAR* folder) {
  WCHAR* pattern = JoinPath(folder, "*");
  WCHAR* longPattern = pattern ? SetupKitLongPathW(pattern) : 0;
  WIN32_FIND_DATAW found;
  HANDLE search = longPattern ? FindFirstFileW(longPattern, &found) : INVALID_HANDLE_VALUE;
  int only = search != INVALID_HANDLE_VALUE;
  free(pattern);
  free(longPattern);
  while (only) {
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
        only = IsBackupName(found.cFileName);
      }
    }
    if (only && !FindNextFileW(search, &found)) break;
  }
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  return only;
}

/* Every file to be placed, at once: undoing tells a placed one by its staged copy gone. A
 * file kept as it was has none and is no step: the journal must not name it. */
static int JournalFiles(Transaction* t) {
  Engine* e = t->e;
  uint32_t i;
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    WCHAR* target;
    int ok;
    if ((entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) || t->Kept[i]) continue;
    target = JoinPath(e->Folder, entry->Path);
    ok = target && JournalWrite(t, "file", entry->Path, 0) &&
         JournalFirstBackup(t, target, entry->Path, 0);
    free(target);
    if (!ok) return 0;
  }
  return JournalFlush(t);
}

int PlaceFiles(Transaction* t) {
  Engine* e = t->e;
  uint32_t i;
  int first = 1;
  if (!JournalFiles(t)) return 0;
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    WCHAR* target;
    WCHAR* staged;
    Step* step;
    EntryPlace place;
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
    place = EntryIn(e->Folder, target);
    if (place == EntryLinked) {
      Fail(e,
           "the file %s in the install folder is a link; setup does not write through it: "
           "remove it and run setup again",
           entry->Path);
      return 0;
    }
    /* Nothing stands at an absent place, to be moved aside: each look at a name that is not
     * there reads its whole folder under Wine. */
    if (place != EntryAbsent && IsDirectory(target)) {
      /* A folder where this version has a file: the installed version's, holding nothing but
       * what was just moved aside from it; moved aside whole, and back on a rollback. */
      if (!OnlyBackups(target) || !JournalWrite(t, "folder", entry->Path, 1) ||
          !MoveAside(t, step, entry->Path)) {
        free(step->Backup);
        step->Backup = 0;
        Fail(e,
             "cannot put %s into place: a folder of that name holds files that are not this "
             "installation's; move them and run setup again",
             entry->Path);
        return 0;
      }
      step->WasFolder = 1;
    } else if (place != EntryAbsent && PathExists(target)) {
      if (!ReadyToReplace(e, target, entry->Path)) {
        return 0;
      }
      if (!MoveAside(t, step, entry->Path)) {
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
  int kept = RemoveRecordedFiles(e, &e->OldRecord, t->MovedFrom, 0, 0);
  RemoveTasks(e, &e->OldRecord, t->MovedFrom);
  if (uninstaller && EntryIn(t->MovedFrom, uninstaller) == EntryOwn &&
      !DeleteFileForce(uninstaller))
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
    if (!kept && !DeleteShortcut(e->Machine, e->OldRecord.Shortcuts[k]))
      LogLine(e, "kept (not a shortcut of this install): %s", e->OldRecord.Shortcuts[k]);
  }
  for (k = e->HasOldRecord && !t->MovedFrom ? e->OldRecord.DirCount : 0; k-- > 0;) {
    WCHAR* dir = JoinPath(e->Folder, e->OldRecord.Dirs[k]);
    if (dir) RemoveEmptyFolder(dir);
    free(dir);
  }
  if (t->MovedFrom) RemoveMovedCopy(t);
}
