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
 *     folder=relative      a folder about to be moved aside (to <relative>BACKUP_SUFFIX) for
 *                          the file placed there; it holds only files moved aside
 *     new-uninstaller=1    uninstall.exe<NEW_SUFFIX> about to be written
 *     uninstaller=1        it is written whole, about to be renamed into place
 *     new-record=1         SETUPKIT_RECORD_FILE<NEW_SUFFIX>, a signed uninstaller's record,
 *                          about to be written (before the uninstaller)
 *     record=1             it is written whole, about to be renamed into place
 *     shortcut=Name.lnk    a shortcut about to be made in the Start menu's programs folder
 *     desktop=Name.lnk     a shortcut about to be made on the desktop
 *     new-modifier=1       SETUPKIT_MODIFIER_NAME<NEW_SUFFIX> about to be written
 *     modifier=1           it is written whole, about to be renamed into place
 *     entry=1              everything is in place; the entry is about to be written
 *     undone=1             every file is back as it was (what is left: the staging folder, the
 *                          new uninstaller beside its place, the folders made)
 *
 * Undoing needs nothing but the folder: a file is in place once its staged copy is gone from
 * the staging folder (renamed, never copied; undoing renames it back there, so that undoing
 * twice, after a kill during the first, does the same), and what it replaced is at
 * <name>BACKUP_SUFFIX until the install is committed. Once "entry" is written the install is
 * complete but for its entry, and is finished instead: the moved-aside files and the staging folder
 * go. */
#include <stdlib.h>
#include <string.h>

#include "engines/install/transaction.h"

static const char kMagic[] = "setupkit-install-journal 1\n";

/* A journal larger than this is no journal of this engine's. */
#define JOURNAL_LIMIT (64u << 20)

static WCHAR* JournalPath(const WCHAR* folder) { return JoinPath(folder, JOURNAL_NAME); }

int JournalBegin(Transaction* t) {
  Engine* e = t->e;
  WCHAR* path = JournalPath(e->Folder);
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
      !WriteFile(t->Journal, kMagic, sizeof kMagic - 1, &written, 0)) {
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
  path = JournalPath(t->e->Folder);
  if (path) DeleteFileForce(path);
  free(path);
}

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
        got == info.nFileSizeLow && got >= sizeof kMagic - 1 &&
        memcmp(h->text, kMagic, sizeof kMagic - 1) == 0;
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
  h->desktops = (const char**)calloc(lines + 1, sizeof *h->desktops);
  h->folders = (const char**)calloc(lines + 1, sizeof *h->folders);
  return h->files && h->drops && h->dirs && h->shortcuts && h->desktops && h->folders;
}

/* The journal's lines into h; a value that would lead out of the folder is passed over. */
static void ParseJournal(Engine* e, Healing* h) {
  char* p = h->text + sizeof kMagic - 1;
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
    else if (!strcmp(line, "new-uninstaller"))
      h->newUninstaller = 1;
    else if (!strcmp(line, "uninstaller"))
      h->uninstaller = 1;
    else if (!strcmp(line, "new-record"))
      h->newRecord = 1;
    else if (!strcmp(line, "record"))
      h->record = 1;
    else if (!strcmp(line, "new-modifier"))
      h->newModifier = 1;
    else if (!strcmp(line, "modifier"))
      h->modifier = 1;
    else if (!strcmp(line, "entry"))
      h->entry = 1;
    else if (!strcmp(line, "undone"))
      h->undone = 1;
    else if (!strcmp(line, "shortcut") && OneName(value) && EndsWith(value, ".lnk"))
      h->shortcuts[h->shortcutCount++] = value;
    else if (!strcmp(line, "desktop") && OneName(value) && EndsWith(value, ".lnk"))
      h->desktops[h->desktopCount++] = value;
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

/* The file moved aside at relative's place put back over what stands there. */
static void PutBack(const WCHAR* folder, const char* relative) {
  WCHAR* target = JoinPath(folder, relative);
  WCHAR* backup = target ? WithSuffix(target, BACKUP_SUFFIX) : 0;
  if (backup && !BehindLink(folder, relative) && !IsReparsePoint(backup)) {
    if (IsDirectory(backup))
      MoveEntry(backup, target);
    else if (PathExists(backup))
      MoveFileReplace(backup, target);
  }
  free(target);
  free(backup);
}

/* Deletes the file at relative (+ suffix); a folder moved aside there, with what is in it. */
static void DeleteInside(const WCHAR* folder, const char* relative, const WCHAR* suffix) {
  WCHAR* target = JoinPath(folder, relative);
  WCHAR* path = target && suffix ? WithSuffix(target, suffix) : target;
  if (path && !BehindLink(folder, relative) && !IsReparsePoint(path)) {
    if (!IsDirectory(path))
      DeleteFileForce(path);
    else if (suffix)
      RemoveTree(path);
  }
  if (path != target) free(path);
  free(target);
}

/* A file the run wrote at the folder's top (the uninstaller, its record) is placed when it is
 * gone from beside its place: back there with it (removed once everything is undone), then
 * the one it replaced put back. */
static void UndoTopFile(const WCHAR* folder, const char* name, int written, int begun) {
  WCHAR* fresh = JoinPath(folder, name);
  WCHAR* freshNew = fresh ? WithSuffix(fresh, NEW_SUFFIX) : 0;
  if (written && freshNew && !PathExists(freshNew) && fresh && !IsReparsePoint(fresh) &&
      !MoveFileReplace(fresh, freshNew))
    DeleteInside(folder, name, 0);
  if (written || begun) PutBack(folder, name);
  free(fresh);
  free(freshNew);
}

/* The new files the run left beside their places at the folder's top. */
static void RemoveFreshTopFiles(const WCHAR* folder, const Healing* h) {
  static const char* const kNames[] = {"uninstall.exe", SETUPKIT_RECORD_FILE,
                                       SETUPKIT_MODIFIER_NAME};
  size_t k;
  if (!(h->uninstaller || h->newUninstaller || h->record || h->newRecord || h->modifier ||
        h->newModifier))
    return;
  for (k = 0; k < sizeof kNames / sizeof kNames[0]; ++k) {
    WCHAR* target = JoinPath(folder, kNames[k]);
    WCHAR* freshNew = target ? WithSuffix(target, NEW_SUFFIX) : 0;
    if (freshNew && !IsReparsePoint(freshNew) && !IsDirectory(freshNew) && PathExists(freshNew))
      DeleteFileForce(freshNew);
    free(target);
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
  UndoTopFile(folder, "uninstall.exe", h->uninstaller, h->newUninstaller);
  /* The record beside a signed uninstaller; an unsigned one may have moved a stale one aside. */
  UndoTopFile(folder, SETUPKIT_RECORD_FILE, h->record,
              h->newRecord || h->uninstaller || h->newUninstaller);
  UndoTopFile(folder, SETUPKIT_MODIFIER_NAME, h->modifier, h->newModifier);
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
    PutBack(folder, h->files[k]);
  }
  for (k = 0; k < h->folderCount; ++k) {
    WCHAR* dir = JoinPath(folder, h->folders[k]);
    if (dir && !BehindLink(folder, h->folders[k]) && !PathExists(dir))
      SetupKitMakeFoldersW(dir, 0, 0, 0);
    free(dir);
  }
  for (k = h->dropCount; k-- > 0;) PutBack(folder, h->drops[k]);
}

/* What could not go back while a folder the run made stood in its place. */
static void PutBackTheRest(const WCHAR* folder, const Healing* h) {
  size_t k;
  for (k = h->fileCount; k-- > 0;) PutBack(folder, h->files[k]);
  for (k = h->dropCount; k-- > 0;) PutBack(folder, h->drops[k]);
}

static void Finish(const WCHAR* folder, const Healing* h) {
  size_t k;
  for (k = 0; k < h->fileCount; ++k) DeleteInside(folder, h->files[k], BACKUP_SUFFIX);
  for (k = 0; k < h->dropCount; ++k) DeleteInside(folder, h->drops[k], BACKUP_SUFFIX);
  DeleteInside(folder, "uninstall.exe", BACKUP_SUFFIX);
  DeleteInside(folder, SETUPKIT_RECORD_FILE, BACKUP_SUFFIX);
  DeleteInside(folder, SETUPKIT_MODIFIER_NAME, BACKUP_SUFFIX);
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
  WCHAR* path = JournalPath(folder);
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
    freshNew = WithSuffix(folder, L"\\uninstall.exe" NEW_SUFFIX);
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
    if (staging && !IsReparsePoint(staging)) RemoveTree(staging);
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
  free((void*)h.desktops);
  free((void*)h.folders);
  free(path);
  return 1;
}
