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

WCHAR* WithSuffix(const WCHAR* path, const WCHAR* suffix) {
  WCHAR* result = (WCHAR*)malloc((wcslen(path) + wcslen(suffix) + 1) * sizeof(WCHAR));
  if (result) wsprintfW(result, L"%s%s", path, suffix);
  return result;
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

/* Relative paths compared as Windows does: ASCII letters in any case, '/' as '\'. */
static int ComparePaths(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = *a == '/' ? '\\' : (unsigned char)*a, cb = *b == '/' ? '\\' : (unsigned char)*b;
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb || !ca) return ca - cb;
  }
}

static int CompareRecordFiles(const void* a, const void* b) {
  return ComparePaths((*(const SetupKitRecordFile* const*)a)->Path,
                      (*(const SetupKitRecordFile* const*)b)->Path);
}

int MatchOldFiles(Transaction* t) {
  Engine* e = t->e;
  size_t count = e->HasOldRecord ? e->OldRecord.FileCount : 0, k;
  const SetupKitRecordFile** sorted =
      (const SetupKitRecordFile**)malloc((count + 1) * sizeof *sorted);
  uint32_t i;
  t->OldOf = (size_t*)calloc(e->Info->EntryCount + 1, sizeof *t->OldOf);
  t->Kept = (unsigned char*)calloc(e->Info->EntryCount + 1, 1);
  t->KeptTime = (uint64_t*)calloc(e->Info->EntryCount + 1, sizeof *t->KeptTime);
  t->OldMatched = (unsigned char*)calloc(count + 1, 1);
  if (!sorted || !t->OldOf || !t->Kept || !t->KeptTime || !t->OldMatched) {
    free((void*)sorted);
    return 0;
  }
  for (k = 0; k < count; ++k) sorted[k] = &e->OldRecord.Files[k];
  qsort((void*)sorted, count, sizeof *sorted, CompareRecordFiles);
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    size_t low = 0, high = count;
    if (entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) continue;
    while (low < high) {
      size_t middle = low + (high - low) / 2;
      int order = ComparePaths(sorted[middle]->Path, entry->Path);
      if (order == 0) {
        k = (size_t)(sorted[middle] - e->OldRecord.Files);
        t->OldOf[i] = k + 1;
        t->OldMatched[k] = 1;
        break;
      }
      if (order < 0)
        low = middle + 1;
      else
        high = middle;
    }
  }
  free((void*)sorted);
  return 1;
}

int SkipUnchanged(void* context, uint32_t index) {
  Transaction* t = (Transaction*)context;
  Engine* e = t->e;
  const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, index);
  const SetupKitRecordFile* old;
  WCHAR* target;
  if (!entry || !t->OldOf[index]) return 0;
  old = &e->OldRecord.Files[t->OldOf[index] - 1];
  if (old->Size != entry->Size || memcmp(old->Sha256, entry->Sha256, 32) != 0) return 0;
  target = JoinPath(e->Folder, entry->Path);
  t->Kept[index] =
      target && !IsReparsePoint(target) && InstalledAsRecorded(target, old, &t->KeptTime[index]);
  free(target);
  t->KeptCount += t->Kept[index];
  return t->Kept[index];
}

int PlaceFiles(Transaction* t) {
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
    if (t->Kept[i]) {
      InterlockedIncrement(&e->Placed);
      continue;
    }
    target = JoinPath(e->Folder, entry->Path);
    staged = JoinPath(t->Staging, entry->Path);
    if (!target || !staged) return 0;
    step = AddStep(t, target);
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
  /* Files of the installed version that this one no longer has: moved aside, deleted with the
   * other old files once everything else succeeded. A file changed since is left alone. */
  for (k = 0; e->HasOldRecord && k < e->OldRecord.FileCount; ++k) {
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

int PlaceUninstaller(Transaction* t) {
  Engine* e = t->e;
  size_t size;
  char why[512];
  char* text = SetupKitFormatInstallRecord(&t->Record, &size);
  WCHAR* target = JoinPath(e->Folder, "uninstall.exe");
  WCHAR* fresh = target ? WithSuffix(target, L".~setup-new") : 0;
  Step* step;
  int ok = 0;
  if (text && fresh && SetupKitWritePackageCopyW(&e->Package, fresh, text, size, why, sizeof why)) {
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
