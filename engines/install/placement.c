/* Putting files into place and taking them back: every rename and every file moved aside is
 * a Step of the transaction, undone in reverse order when the install does not complete. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/transaction.h"

#define BACKUP_SUFFIX L".~setup-old"

/* A step for target, which it then owns; nothing moved yet. */
static Step* AddStep(Transaction* t, WCHAR* target) {
  Step* step = &t->Steps[t->StepCount++];
  step->Target = target;
  step->Backup = 0;
  step->Placed = 0;
  return step;
}

/* Moves the file at the step's target aside to a name nothing stands at (a planted entry is
 * never replaced or followed: the next name is taken), the backup named in the step; 0 (and
 * no backup) when it cannot be moved. */
static int MoveAside(Step* step) {
  unsigned n;
  for (n = 0; n < FRESH_TRIES && !step->Backup; ++n) {
    WCHAR* backup = FreshName(step->Target, BACKUP_SUFFIX, n);
    WCHAR* from = backup ? SetupKitLongPathW(step->Target) : 0;
    WCHAR* to = from ? SetupKitLongPathW(backup) : 0;
    if (!to) {
      free(backup);
      free(from);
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

int PlaceFolders(Transaction* t) {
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
    if (path && PathIn(e->Folder, path) == EntryLinked) {
      Fail(e,
           "the folder %s in the install folder is a link or junction; setup does not write "
           "through it: remove it and run setup again",
           entry->Path);
      free(path);
      return 0;
    }
    ok = path && SetupKitMakeFoldersW(path, t->Made, &t->MadeCount, MAX_MADE);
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
      char ca = (char)(*a == '/' ? '\\' : *a), cb = *b;
      if (ca >= 'a' && ca <= 'z') ca = (char)(ca - 32);
      if (cb >= 'a' && cb <= 'z') cb = (char)(cb - 32);
      if (ca != cb) break;
    }
    if (!*a && !*b) return 1;
  }
  return 0;
}

/* Files of the installed version that this one no longer has: moved aside, deleted with the
 * other old files once everything else succeeded. A file changed since is left alone. */
static int DropOldFiles(Transaction* t) {
  Engine* e = t->e;
  size_t k;
  for (k = 0; e->HasOldRecord && k < e->OldRecord.FileCount; ++k) {
    const SetupKitRecordFile* old = &e->OldRecord.Files[k];
    unsigned char digest[32];
    WCHAR* target;
    EntryPlace place;
    if (PayloadHas(e, old->Path) || e->Cancel) continue;
    target = JoinPath(e->Folder, old->Path);
    if (!target) return 0;
    place = PathIn(e->Folder, target);
    if (place != EntryOwn || !SetupKitFileSha256W(target, digest) ||
        memcmp(digest, old->Sha256, 32) != 0) {
      if (place == EntryLinked)
        LogLine(e, "kept (behind a link): %s", old->Path);
      else if (place == EntryOwn)
        LogLine(e, "kept (changed since installed): %s", old->Path);
      free(target);
      continue;
    }
    if (!ReadyToReplace(e, target, old->Path)) {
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

int PlaceFiles(Transaction* t) {
  Engine* e = t->e;
  uint32_t i;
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
    step = AddStep(t, target);
    if (EntryIn(e->Folder, target) == EntryLinked) {
      Fail(e,
           "the file %s in the install folder is a link; setup does not write through it: "
           "remove it and run setup again",
           entry->Path);
      free(staged);
      return 0;
    }
    if (PathExists(target)) {
      if (!ReadyToReplace(e, target, entry->Path)) {
        free(staged);
        return 0;
      }
      if (!MoveAside(step)) {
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
    ShowProgress(e, (uint64_t)e->Total, (uint64_t)e->Total, (int32_t)i);
    if (first) {
      first = 0;
      HoldForTest(e);
    }
  }
  return DropOldFiles(t);
}

int PlaceUninstaller(Transaction* t) {
  Engine* e = t->e;
  size_t size;
  char why[512];
  char* text = SetupKitFormatInstallRecord(&t->Record, &size);
  WCHAR* target = JoinPath(e->Folder, "uninstall.exe");
  WCHAR* fresh = 0;
  Step* step;
  int ok = 0;
  unsigned n;
  /* Written new beside, at a name nothing stands at: a planted entry there is passed by. */
  for (n = 0; text && target && n < FRESH_TRIES && !ok; ++n) {
    free(fresh);
    fresh = FreshName(target, L".~setup-new", n);
    ok = fresh && SetupKitWritePackageCopyW(&e->Package, fresh, text, size, why, sizeof why);
    if (!ok && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (ok && EntryIn(e->Folder, target) == EntryLinked) {
    _snprintf(why, sizeof why - 1, "uninstall.exe there is a link; remove it and run setup again");
    why[sizeof why - 1] = 0;
    DeleteFileForce(fresh);
    ok = 0;
  }
  if (ok) {
    step = AddStep(t, target);
    target = 0;
    if (PathExists(step->Target)) MoveAside(step);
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

void RollbackTransaction(Transaction* t) {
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

void CommitTransaction(Transaction* t) {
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
    if (!kept && !DeleteShortcut(e->Machine, e->OldRecord.Shortcuts[k]))
      LogLine(e, "kept (not a shortcut of this install): %s", e->OldRecord.Shortcuts[k]);
  }
  for (k = e->HasOldRecord ? e->OldRecord.DirCount : 0; k-- > 0;) {
    WCHAR* dir = JoinPath(e->Folder, e->OldRecord.Dirs[k]);
    if (dir) RemoveEmptyFolder(dir);
    free(dir);
  }
}
