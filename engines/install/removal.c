/* Removing what an install record names: its files (unless changed since installed or behind
 * a link), its shortcuts and its folders once empty. The uninstaller removes its own install
 * with it, and an upgrade into another folder the copy it moved away from. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/install.h"

/* A kept file the box names: the first NAMED_KEPT, one a line. */
static void NameKept(char* names, size_t capacity, int kept, const char* path) {
  size_t used;
  if (!names) return;
  used = strlen(names);
  if (kept > NAMED_KEPT || used + strlen(path) + 2 >= capacity) return;
  _snprintf(names + used, capacity - used, "%s%s", used ? "\n" : "", path);
  names[capacity - 1] = 0;
}

int RemoveRecordedFiles(Engine* e, const SetupKitInstallRecord* r, const WCHAR* folder, char* names,
                        size_t capacity) {
  size_t i, n = wcslen(folder);
  int kept = 0;
  /* Asked once: each file's own check is then one open. */
  WCHAR* top = SetupKitFolderFinalPathW(folder);
  if (names) names[0] = 0;
  for (i = 0; i < r->FileCount; ++i) {
    const SetupKitRecordFile* file = &r->Files[i];
    WCHAR* path = JoinPath(folder, file->Path);
    EntryPlace place;
    if (!path) continue;
    if (RemoveWhenAsInstalled(top, path, path + n + 1, file)) {
      free(path);
      continue;
    }
    place = PathIn(folder, path);
    if (place == EntryLinked) {
      LogLine(e, "kept (behind a link): %s", file->Path);
      NameKept(names, capacity, ++kept, file->Path);
    } else if (place == EntryAbsent) {
      LogLine(e, "already gone: %s", file->Path);
    } else if (!InstalledAsRecorded(path, file, 0)) {
      /* Read only when its size matches and its time moved since the install. */
      LogLine(e, "kept (changed since installed): %s", file->Path);
      NameKept(names, capacity, ++kept, file->Path);
    } else if (!DeleteFileForce(path)) {
      LogLine(e, "kept (cannot be deleted, in use?): %s", file->Path);
      NameKept(names, capacity, ++kept, file->Path);
    }
    free(path);
  }
  free(top);
  return kept;
}

void RemoveRecordedShortcuts(Engine* e, const SetupKitInstallRecord* r) {
  size_t i;
  for (i = 0; i < r->ShortcutCount; ++i)
    if (!DeleteShortcut(strcmp(r->Scope, "machine") == 0, r->Shortcuts[i]))
      LogLine(e, "kept (not a shortcut of this install): %s", r->Shortcuts[i]);
}

static int LongerFirst(const void* a, const void* b) {
  size_t x = strlen(*(const char*const*)a), y = strlen(*(const char*const*)b);
  return x < y ? 1 : (x > y ? -1 : 0);
}

void RemoveRecordedFolders(SetupKitInstallRecord* r, const WCHAR* folder) {
  /* Deepest first: a longer path cannot hold a shorter one. */
  size_t i, n = wcslen(folder);
  WCHAR* top = SetupKitFolderFinalPathW(folder);
  qsort((void*)r->Dirs, r->DirCount, sizeof *r->Dirs, LongerFirst);
  for (i = 0; i < r->DirCount; ++i) {
    WCHAR* dir = JoinPath(folder, r->Dirs[i]);
    if (dir) RemoveOwnEmptyFolder(top, dir, dir + n + 1);
    free(dir);
  }
  free(top);
  RemoveFolderAndAbove(folder, r->CreatedFolder > 0 ? (unsigned)r->CreatedFolder : 0);
}
