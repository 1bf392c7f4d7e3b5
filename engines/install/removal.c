/* Removing what an install record names: its files (unless changed since installed or behind
 * a link), its shortcuts and its folders once empty. The uninstaller removes its own install
 * with it, and an upgrade into another folder the copy it moved away from. */
#include <stdlib.h>
#include <string.h>

#include "engines/install/install.h"

int RemoveRecordedFiles(Engine* e, const SetupKitInstallRecord* r, const WCHAR* folder) {
  size_t i;
  int kept = 0;
  for (i = 0; i < r->FileCount; ++i) {
    const SetupKitRecordFile* file = &r->Files[i];
    WCHAR* path = JoinPath(folder, file->Path);
    if (!path) continue;
    if (BehindLink(folder, file->Path)) {
      LogLine(e, "kept (behind a link): %s", file->Path);
      ++kept;
    } else if (!PathExists(path)) {
      LogLine(e, "already gone: %s", file->Path);
    } else if (!InstalledAsRecorded(path, file, 0)) {
      /* Read only when its size matches and its time moved since the install. */
      LogLine(e, "kept (changed since installed): %s", file->Path);
      ++kept;
    } else if (!DeleteFileForce(path)) {
      LogLine(e, "kept (cannot be deleted, in use?): %s", file->Path);
      ++kept;
    }
    free(path);
  }
  return kept;
}

void RemoveRecordedShortcuts(const SetupKitInstallRecord* r) {
  size_t i;
  for (i = 0; i < r->ShortcutCount; ++i) {
    WCHAR* link = WideFromUtf8(r->Shortcuts[i]);
    if (link) DeleteFileForce(link);
    free(link);
  }
}

static int LongerFirst(const void* a, const void* b) {
  size_t x = strlen(*(const char*const*)a), y = strlen(*(const char*const*)b);
  return x < y ? 1 : (x > y ? -1 : 0);
}

void RemoveRecordedFolders(SetupKitInstallRecord* r, const WCHAR* folder) {
  /* Deepest first: a longer path cannot hold a shorter one. */
  size_t i;
  qsort((void*)r->Dirs, r->DirCount, sizeof *r->Dirs, LongerFirst);
  for (i = 0; i < r->DirCount; ++i) {
    WCHAR* dir = JoinPath(folder, r->Dirs[i]);
    if (dir && !BehindLink(folder, r->Dirs[i])) RemoveEmptyFolder(dir);
    free(dir);
  }
  RemoveFolderAndAbove(folder, r->CreatedFolder > 0 ? (unsigned)r->CreatedFolder : 0);
}
