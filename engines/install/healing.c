/* Healing a folder where a run was ended midway: its journal (journal.c) read back, and the
 * run it tells of finished or undone, never acting outside the folder or through a link. */
#include <stdlib.h>
#include <string.h>

#include "engines/install/transaction.h"

/* A journal larger than this is no journal of this engine's. */
#define JOURNAL_LIMIT (64u << 20)

/* What a journal read back says, its values pointing into text. */
typedef struct Healing {
  char* text;
  const char** files;
  size_t fileCount;
  const char** drops;
  size_t dropCount;
  const char** dirs;
  size_t dirCount;
  const char** folders;
  size_t folderCount;
  const char** shortcuts;
  size_t shortcutCount;
  const char** desktops;
  size_t desktopCount;
  const char** backups; /* a file's relative path; its backup's number in backupNumbers */
  unsigned long* backupNumbers;
  size_t backupCount;
  const char* newUninstallerName; /* the names the new top files were written at */
  const char* newRecordName;
  const char* newModifierName;
  const char* staging;
  unsigned long above;
  int newUninstaller, uninstaller, newRecord, record, newModifier, modifier, entry, undone;
  HANDLE file; /* the journal, open for adding the line "undone" */
} Healing;

/* A path relative to the folder that stays inside it: no root, no drive, no "." or ".." and no
 * control character. */
static int InsideFolder(const char* relative) {
  const char* p = relative;
  if (!*p || *p == '\\' || *p == '/') return 0;
  while (*p) {
    const char* name = p;
    size_t n;
    while (*p && *p != '\\' && *p != '/') {
      if ((unsigned char)*p < 32 || *p == ':') return 0;
      ++p;
    }
    n = (size_t)(p - name);
    if (n == 0 || (n == 1 && name[0] == '.') || (n == 2 && name[0] == '.' && name[1] == '.'))
      return 0;
    if (*p) ++p;
  }
  return 1;
}

static int OneName(const char* name) { return InsideFolder(name) && !strpbrk(name, "\\/"); }

static int EndsWith(const char* text, const char* end) {
  size_t n = strlen(text), m = strlen(end);
  return n >= m && lstrcmpiA(text + n - m, end) == 0;
}

/* Whether the open file is the entry at path itself: a link (a reparse point, or under Wine a
 * Unix symbolic link, which it follows) opens as what it points at, found elsewhere. */
static int OpenedItself(HANDLE file, const WCHAR* folder) {
  WCHAR* folderLong = SetupKitLongPathW(folder);
  HANDLE dir = folderLong ? CreateFileW(folderLong, 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0)
                          : INVALID_HANDLE_VALUE;
  WCHAR* expected = dir != INVALID_HANDLE_VALUE ? FinalPathOf(dir) : 0;
  WCHAR* found = FinalPathOf(file);
  WCHAR* joined = expected ? JoinPath(expected, JOURNAL_NAME) : 0;
  int itself = joined && found && _wcsicmp(joined, found) == 0;
  if (dir != INVALID_HANDLE_VALUE) CloseHandle(dir);
  free(folderLong);
  free(expected);
  free(found);
  free(joined);
  return itself;
}

/* Reads the journal at path in folder: a file of its own (not a link, not a folder, one name
 * only) that begins with the magic. Returns 0 when there is none or it is not one. */
static int ReadJournal(Engine* e, const WCHAR* folder, const WCHAR* path, Healing* h) {
  WCHAR* longPath = SetupKitLongPathW(path);
  HANDLE file = longPath ? CreateFileW(longPath, GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ,
                                       0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, 0)
                         : INVALID_HANDLE_VALUE;
  BY_HANDLE_FILE_INFORMATION info;
  DWORD got = 0;
  size_t lines = 0, i;
  int own;
  free(longPath);
  if (file == INVALID_HANDLE_VALUE) return 0;
  own = GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
        info.nNumberOfLinks == 1 && info.nFileSizeHigh == 0 && info.nFileSizeLow < JOURNAL_LIMIT &&
        OpenedItself(file, folder);
  h->text = own ? (char*)malloc(info.nFileSizeLow + 1) : 0;
  own = h->text && ReadFile(file, h->text, info.nFileSizeLow, &got, 0) &&
        got == info.nFileSizeLow && got >= sizeof JOURNAL_MAGIC - 1 &&
        memcmp(h->text, JOURNAL_MAGIC, sizeof JOURNAL_MAGIC - 1) == 0;
  if (!own) {
    CloseHandle(file);
    LogLine(e, "left %s alone, unread: a link, or no journal of this engine's", JOURNAL_NAME);
    return 0;
  }
  h->file = file;
  h->text[got] = 0;
  for (i = 0; i < got; ++i) lines += h->text[i] == '\n';
  h->files = (const char**)calloc(lines + 1, sizeof *h->files);
  h->drops = (const char**)calloc(lines + 1, sizeof *h->drops);
  h->dirs = (const char**)calloc(lines + 1, sizeof *h->dirs);
  h->shortcuts = (const char**)calloc(lines + 1, sizeof *h->shortcuts);
  h->folders = (const char**)calloc(lines + 1, sizeof *h->folders);
  h->desktops = (const char**)calloc(lines + 1, sizeof *h->desktops);
  h->backups = (const char**)calloc(lines + 1, sizeof *h->backups);
  h->backupNumbers = (unsigned long*)calloc(lines + 1, sizeof *h->backupNumbers);
  return h->files && h->drops && h->dirs && h->shortcuts && h->folders && h->desktops &&
         h->backups && h->backupNumbers;
}

/* Whether value names the file written new beside name at the folder's top: name NEW_SUFFIX,
 * a dash and a number after it or not. */
static int FreshNameOf(const char* value, const char* name) {
  char* suffix = Utf8FromWide(NEW_SUFFIX);
  size_t n = strlen(name), m = suffix ? strlen(suffix) : 0;
  int fresh = suffix && OneName(value) && !strncmp(value, name, n) &&
              !strncmp(value + n, suffix, m) &&
              (!value[n + m] || (value[n + m] == '-' && strspn(value + n + m + 1, "0123456789") ==
                                                            strlen(value + n + m + 1)));
  free(suffix);
  return fresh;
}

/* A "backup" line's value: relative '|' number. */
static void ParseBackup(Engine* e, Healing* h, char* value) {
  char* bar = strrchr(value, '|');
  if (!bar) return;
  *bar = 0;
  if (!InsideFolder(value)) {
    LogLine(e, "ignored a journal line that leads out of the folder: backup=%s", value);
    return;
  }
  h->backups[h->backupCount] = value;
  h->backupNumbers[h->backupCount++] = strtoul(bar + 1, 0, 10);
}

/* The journal's lines into h; a value that would lead out of the folder is passed over. */
static void ParseJournal(Engine* e, Healing* h) {
  char* p = h->text + sizeof JOURNAL_MAGIC - 1;
  while (*p) {
    char* line = p;
    char* value = strchr(line, '=');
    char* end = strchr(line, '\n');
    if (!end) break; /* a line cut short by the end of the run was never acted on */
    *end = 0;
    p = end + 1;
    if (!value || value > end) continue;
    *value++ = 0;
    if (!strcmp(line, "above"))
      h->above = strtoul(value, 0, 10);
    else if (!strcmp(line, "staging") && OneName(value) && !strncmp(value, "~setup-", 7))
      h->staging = value;
    else if (!strcmp(line, "new-uninstaller") && FreshNameOf(value, "uninstall.exe")) {
      h->newUninstaller = 1;
      h->newUninstallerName = value;
    } else if (!strcmp(line, "backup"))
      ParseBackup(e, h, value);
    else if (!strcmp(line, "uninstaller"))
      h->uninstaller = 1;
    else if (!strcmp(line, "new-record") && FreshNameOf(value, SETUPKIT_RECORD_FILE)) {
      h->newRecord = 1;
      h->newRecordName = value;
    } else if (!strcmp(line, "record"))
      h->record = 1;
    else if (!strcmp(line, "new-modifier") && FreshNameOf(value, SETUPKIT_MODIFIER_NAME)) {
      h->newModifier = 1;
      h->newModifierName = value;
    } else if (!strcmp(line, "modifier"))
      h->modifier = 1;
    else if (!strcmp(line, "desktop") && OneName(value) && EndsWith(value, ".lnk"))
      h->desktops[h->desktopCount++] = value;
    else if (!strcmp(line, "entry"))
      h->entry = 1;
    else if (!strcmp(line, "undone"))
      h->undone = 1;
    else if (!strcmp(line, "shortcut") && OneName(value) && EndsWith(value, ".lnk"))
      h->shortcuts[h->shortcutCount++] = value;
    else if (strcmp(line, "file") != 0 && strcmp(line, "drop") != 0 && strcmp(line, "dir") != 0 &&
             strcmp(line, "folder") != 0)
      continue;
    else if (!InsideFolder(value))
      LogLine(e, "ignored a journal line that leads out of the folder: %s=%s", line, value);
    else if (!strcmp(line, "file"))
      h->files[h->fileCount++] = value;
    else if (!strcmp(line, "drop"))
      h->drops[h->dropCount++] = value;
    else if (!strcmp(line, "folder"))
      h->folders[h->folderCount++] = value;
    else
      h->dirs[h->dirCount++] = value;
  }
}

/* Where the file at relative was moved aside: its backup name, the one its last "backup" line
 * numbers (the first when none), on the heap. */
static WCHAR* BackupOf(const WCHAR* folder, const char* relative, const Healing* h) {
  WCHAR* target = JoinPath(folder, relative);
  unsigned long n = 0;
  size_t k;
  WCHAR* backup;
  for (k = h->backupCount; k-- > 0;)
    if (lstrcmpiA(h->backups[k], relative) == 0) {
      n = h->backupNumbers[k];
      break;
    }
  backup = target && n <= FRESH_TRIES ? SuffixedName(target, BACKUP_SUFFIX, (unsigned)n) : 0;
  free(target);
  return backup;
}

/* The file moved aside at relative's place put back, only into an empty place: a file never
 * moved aside is where it was, whatever stands at a backup name. */
static void PutBack(const WCHAR* folder, const char* relative, const Healing* h) {
  WCHAR* target = JoinPath(folder, relative);
  WCHAR* backup = target ? BackupOf(folder, relative, h) : 0;
  if (backup && !BehindLink(folder, relative) && PathIn(folder, backup) == EntryOwn &&
      !PathExists(target)) {
    if (IsDirectory(backup))
      MoveEntry(backup, target);
    else
      MoveFileReplace(backup, target);
  }
  free(target);
  free(backup);
}

/* Deletes the entry at path in folder, reached without a link; a folder (moved aside) with what
 * is in it only when tree is set. */
static void DeleteOwn(const WCHAR* folder, const WCHAR* path, int tree) {
  if (!path || PathIn(folder, path) != EntryOwn) return;
  if (!IsDirectory(path))
    DeleteFileForce(path);
  else if (tree)
    RemoveTree(path);
}

/* The backup of the file at relative, a folder moved aside with what is in it. */
static void DeleteBackup(const WCHAR* folder, const char* relative, const Healing* h) {
  WCHAR* backup = BackupOf(folder, relative, h);
  DeleteOwn(folder, backup, 1);
  free(backup);
}

/* A file the run wrote at the folder's top (the uninstaller, its record) is placed when it is
 * gone from beside its place (freshName): back there with it (removed once everything is
 * undone), then the one it replaced put back. */
static void UndoTopFile(const WCHAR* folder, const char* name, const char* freshName, int written,
                        int begun, const Healing* h) {
  WCHAR* fresh = JoinPath(folder, name);
  WCHAR* freshNew = freshName ? JoinPath(folder, freshName) : 0;
  if (written && freshNew && !PathExists(freshNew) && fresh && EntryIn(folder, fresh) == EntryOwn &&
      !MoveFileReplace(fresh, freshNew))
    DeleteOwn(folder, fresh, 0);
  if (written || begun) PutBack(folder, name, h);
  free(fresh);
  free(freshNew);
}

/* The new files the run left beside their places at the folder's top. */
static void RemoveFreshTopFiles(const WCHAR* folder, const Healing* h) {
  const char* const names[] = {h->newUninstallerName, h->newRecordName, h->newModifierName};
  size_t k;
  for (k = 0; k < sizeof names / sizeof names[0]; ++k) {
    WCHAR* freshNew = names[k] ? JoinPath(folder, names[k]) : 0;
    DeleteOwn(folder, freshNew, 0);
    free(freshNew);
  }
}

/* The shortcuts of names in the folder that where() finds for the install's scope. */
static void DeleteShortcuts(int (*where)(int, WCHAR*), int machine, const char* const* names,
                            size_t count) {
  WCHAR shortcuts[MAX_PATH];
  size_t k;
  if (!count || !where(machine, shortcuts)) return;
  for (k = 0; k < count; ++k) {
    WCHAR* link = JoinPath(shortcuts, names[k]);
    if (link) DeleteFileForce(link);
    free(link);
  }
}

static void Undo(Engine* e, const WCHAR* folder, const Healing* h, const WCHAR* staging) {
  size_t k;
  UndoTopFile(folder, "uninstall.exe", h->newUninstallerName, h->uninstaller, h->newUninstaller, h);
  /* The record beside a signed uninstaller; an unsigned one may have moved a stale one aside. */
  UndoTopFile(folder, SETUPKIT_RECORD_FILE, h->newRecordName, h->record,
              h->newRecord || h->uninstaller || h->newUninstaller, h);
  UndoTopFile(folder, SETUPKIT_MODIFIER_NAME, h->newModifierName, h->modifier, h->newModifier, h);
  DeleteShortcuts(ProgramsFolder, e->Machine, h->shortcuts, h->shortcutCount);
  DeleteShortcuts(DesktopFolder, e->Machine, h->desktops, h->desktopCount);
  for (k = h->fileCount; k-- > 0;) {
    /* Placed when its staged copy is gone: then what stands at its place is the new file. */
    WCHAR* staged = staging ? JoinPath(staging, h->files[k]) : 0;
    WCHAR* target = JoinPath(folder, h->files[k]);
    if (staged && target && !PathExists(staged) && !BehindLink(folder, h->files[k]) &&
        PathExists(target) && !IsDirectory(target) && !MoveFileReplace(target, staged))
      DeleteFileForce(target);
    free(staged);
    free(target);
    PutBack(folder, h->files[k], h);
  }
  for (k = 0; k < h->folderCount; ++k) {
    WCHAR* dir = JoinPath(folder, h->folders[k]);
    if (dir && !BehindLink(folder, h->folders[k]) && !PathExists(dir))
      SetupKitMakeFoldersW(dir, 0, 0, 0);
    free(dir);
  }
  for (k = h->dropCount; k-- > 0;) PutBack(folder, h->drops[k], h);
}

/* What could not go back while a folder the run made stood in its place. */
static void PutBackTheRest(const WCHAR* folder, const Healing* h) {
  size_t k;
  for (k = h->fileCount; k-- > 0;) PutBack(folder, h->files[k], h);
  for (k = h->dropCount; k-- > 0;) PutBack(folder, h->drops[k], h);
}

static void Finish(const WCHAR* folder, const Healing* h) {
  size_t k;
  for (k = 0; k < h->fileCount; ++k) DeleteBackup(folder, h->files[k], h);
  for (k = 0; k < h->dropCount; ++k) DeleteBackup(folder, h->drops[k], h);
  DeleteBackup(folder, "uninstall.exe", h);
  DeleteBackup(folder, SETUPKIT_RECORD_FILE, h);
  DeleteBackup(folder, SETUPKIT_MODIFIER_NAME, h);
}

/* The folders the run made inside the install folder, once empty, the last made first. */
static void RemoveMadeFolders(const WCHAR* folder, const Healing* h) {
  size_t k;
  for (k = h->dirCount; k-- > 0;) {
    WCHAR* dir = JoinPath(folder, h->dirs[k]);
    if (dir && !BehindLink(folder, h->dirs[k])) RemoveEmptyFolder(dir);
    free(dir);
  }
}

/* Marks the journal undone: the files are as they were, whatever happens next. */
static void WriteUndone(Healing* h) {
  static const char kUndone[] = "undone=1\n";
  DWORD written;
  if (WriteFile(h->file, kUndone, sizeof kUndone - 1, &written, 0)) FlushFileBuffers(h->file);
}

int HealFolder(Engine* e, const WCHAR* folder, int uninstalling) {
  Healing h;
  WCHAR* path = JoinPath(folder, JOURNAL_NAME);
  WCHAR* staging = 0;
  WCHAR* freshNew = 0;
  int forward, placedUninstaller;
  memset(&h, 0, sizeof h);
  h.file = INVALID_HANDLE_VALUE;
  if (!path || !PathExists(path)) {
    free(path);
    return 0;
  }
  /* One that is not this engine's (a link, a folder, another file) is neither followed nor
   * removed (removing a link is not always done without following it): the install then
   * fails naming it, and the uninstaller leaves it. */
  if (ReadJournal(e, folder, path, &h)) {
    ParseJournal(e, &h);
    if (h.staging) staging = JoinPath(folder, h.staging);
    freshNew = h.newUninstallerName ? JoinPath(folder, h.newUninstallerName) : 0;
    placedUninstaller = h.uninstaller && freshNew && !PathExists(freshNew);
    /* The uninstaller runs from uninstall.exe: once the new one is in place, the run it
     * belongs to is finished (the uninstaller then removes that version). */
    forward = h.entry || (uninstalling && placedUninstaller);
    if (forward) {
      Finish(folder, &h);
    } else if (!h.undone) {
      Undo(e, folder, &h, staging);
      RemoveMadeFolders(folder, &h);
      PutBackTheRest(folder, &h);
      WriteUndone(&h);
    }
    if (staging) RemoveTree(staging);
    if (!forward) {
      RemoveMadeFolders(folder, &h);
      RemoveFreshTopFiles(folder, &h);
    }
    CloseHandle(h.file);
    h.file = INVALID_HANDLE_VALUE;
    DeleteFileForce(path);
    /* The install folder and those above it that the run made, once empty. */
    if (!forward) RemoveFolderAndAbove(folder, h.above);
    LogLine(e, "%s the installation that was stopped midway in this folder",
            forward ? "finished" : "undid");
  }
  if (h.file != INVALID_HANDLE_VALUE) CloseHandle(h.file);
  free(staging);
  free(freshNew);
  free(h.text);
  free((void*)h.files);
  free((void*)h.drops);
  free((void*)h.dirs);
  free((void*)h.shortcuts);
  free((void*)h.folders);
  free((void*)h.desktops);
  free((void*)h.backups);
  free(h.backupNumbers);
  free(path);
  return 1;
}
