/* The journal: what an install under way has begun in its folder, written and flushed before
 * each step that changes the folder, so that a run ended midway (a kill, a power cut) is
 * finished or undone by the next run of the installer or the uninstaller of that id. It lies
 * in the install folder as JOURNAL_NAME, UTF-8, one "key=value" a line:
 *
 *     setupkit-install-journal 1
 *     above=N              folders made from the install folder upward (1: the folder itself)
 *     dir=relative         a folder made inside it
 *     staging=~setup-N.tmp the staging folder
 *     file=relative        a payload file to be put into place (all of them, once extracted)
 *     drop=relative        a file of the installed version about to be moved aside
 *     backup=relative|N    the file at relative about to be moved aside to its N-th backup
 *                          name (<relative>BACKUP_SUFFIX-N) instead of the first, which was
 *                          taken: the last such line of a file names its backup
 *     folder=relative      a folder about to be moved aside (to <relative>BACKUP_SUFFIX) for
 *                          the file placed there; it holds only files moved aside
 *     new-uninstaller=name uninstall.exe<NEW_SUFFIX>[-N] about to be written, the name its
 *                          own (the last line tells: a name taken is passed by)
 *     uninstaller=1        it is written whole, about to be renamed into place
 *     new-record=name      SETUPKIT_RECORD_FILE<NEW_SUFFIX>[-N], a signed uninstaller's
 *                          record, about to be written (before the uninstaller)
 *     record=1             it is written whole, about to be renamed into place
 *     shortcut=Name.lnk    a shortcut about to be made in the Start menu's programs folder
 *     desktop=Name.lnk     a shortcut about to be made on the desktop
 *     new-modifier=name    SETUPKIT_MODIFIER_NAME<NEW_SUFFIX>[-N] about to be written
 *     modifier=1           it is written whole, about to be renamed into place
 *     entry=1              everything is in place; the entry is about to be written
 *     undone=1             every file is back as it was (what is left: the staging folder, the
 *                          new uninstaller beside its place, the folders made)
 *
 * Undoing needs nothing but the folder: a file is in place once its staged copy is gone from
 * the staging folder (renamed, never copied; undoing renames it back there, so that undoing
 * twice, after a kill during the first, does the same), and what it replaced is at
 * its backup name until the install is committed, and goes back only into an empty place. Once
 * "entry" is written the install is complete but for its entry, and is finished instead: the
 * moved-aside files and the staging folder go. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/transaction.h"

int JournalBegin(Transaction* t) {
  Engine* e = t->e;
  WCHAR* path = JoinPath(e->Folder, JOURNAL_NAME);
  WCHAR* longPath = path ? SetupKitLongPathW(path) : 0;
  char above[24];
  DWORD written;
  /* Created new: a name already there (a link planted, say) is never opened. */
  t->Journal = longPath ? CreateFileW(longPath, GENERIC_WRITE, FILE_SHARE_READ, 0, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, 0)
                        : INVALID_HANDLE_VALUE;
  free(path);
  free(longPath);
  if (t->Journal == INVALID_HANDLE_VALUE ||
      !WriteFile(t->Journal, JOURNAL_MAGIC, sizeof JOURNAL_MAGIC - 1, &written, 0)) {
    Fail(e, "cannot create the file %s in the install folder; remove it and run setup again",
         JOURNAL_NAME);
    return 0;
  }
  wsprintfA(above, "%lu", (unsigned long)t->MadeAboveCount);
  return JournalWrite(t, "above", above, 1);
}

int JournalWrite(Transaction* t, const char* key, const char* value, int flush) {
  size_t k = strlen(key), v = strlen(value), n = k + v + 2;
  char* line = (char*)malloc(n);
  DWORD written = 0;
  int ok = line != 0;
  if (line) {
    memcpy(line, key, k);
    line[k] = '=';
    memcpy(line + k + 1, value, v);
    line[k + v + 1] = '\n';
    ok = WriteFile(t->Journal, line, (DWORD)n, &written, 0) && written == (DWORD)n &&
         (!flush || FlushFileBuffers(t->Journal));
  }
  free(line);
  if (!ok)
    Fail(t->e, "cannot write the file %s in the install folder (is the disk full?)", JOURNAL_NAME);
  return ok;
}

int JournalBackup(Transaction* t, const char* relative, unsigned n, int flush) {
  size_t length = strlen(relative) + 16;
  char* value = (char*)malloc(length);
  int ok;
  if (!value) {
    FailNoMemory(t->e);
    return 0;
  }
  _snprintf(value, length - 1, "%s|%u", relative, n);
  value[length - 1] = 0;
  ok = JournalWrite(t, "backup", value, flush);
  free(value);
  return ok;
}

int JournalFlush(Transaction* t) {
  if (FlushFileBuffers(t->Journal)) return 1;
  Fail(t->e, "cannot write the file %s in the install folder (is the disk full?)", JOURNAL_NAME);
  return 0;
}

void JournalEnd(Transaction* t) {
  WCHAR* path;
  if (t->Journal == INVALID_HANDLE_VALUE) return;
  CloseHandle(t->Journal);
  t->Journal = INVALID_HANDLE_VALUE;
  path = JoinPath(t->e->Folder, JOURNAL_NAME);
  if (path) DeleteFileForce(path);
  free(path);
}
