/* The files at the install folder's top that the run writes itself: uninstall.exe and, beside a
 * signed one, its record. Each is written new beside its place, at a name nothing stands at,
 * journaled, then renamed in as a Step (placement.c), the file there moved aside. */
#include <stdlib.h>
#include <string.h>

#include "engines/install/transaction.h"

/* The n-th name beside target (name in the folder's top) for the file written new, journaled
 * as key before anything is made there; null after Fail. */
static WCHAR* JournalFresh(Transaction* t, const WCHAR* target, const char* name, const char* key,
                           unsigned n) {
  WCHAR* fresh = SuffixedName(target, NEW_SUFFIX, n);
  WCHAR* tail = fresh ? fresh + wcslen(target) : 0;
  char* suffix = tail ? Utf8FromWide(tail) : 0;
  size_t length = suffix ? strlen(name) + strlen(suffix) + 1 : 0;
  char* value = length ? (char*)malloc(length) : 0;
  int ok = value != 0;
  if (value) {
    memcpy(value, name, strlen(name));
    memcpy(value + strlen(name), suffix, strlen(suffix) + 1);
    ok = JournalWrite(t, key, value, 1);
  } else {
    FailNoMemory(t->e);
  }
  free(suffix);
  free(value);
  if (ok) return fresh;
  free(fresh);
  return 0;
}

/* A new file beside target, made exclusively at a name nothing stands at (a planted entry, or
 * a killed run's leftover, is passed by for the next name), journaled as key first. */
static HANDLE CreateFresh(Transaction* t, const WCHAR* target, const char* name, const char* key,
                          WCHAR** fresh) {
  HANDLE file = INVALID_HANDLE_VALUE;
  unsigned n;
  for (n = 0; n < FRESH_TRIES && file == INVALID_HANDLE_VALUE; ++n) {
    WCHAR* p;
    DWORD error;
    *fresh = JournalFresh(t, target, name, key, n);
    if (!*fresh) return INVALID_HANDLE_VALUE;
    p = SetupKitLongPathW(*fresh);
    file = p ? CreateFileW(p, GENERIC_WRITE, 0, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0)
             : INVALID_HANDLE_VALUE;
    error = GetLastError();
    free(p);
    if (file != INVALID_HANDLE_VALUE) break;
    free(*fresh);
    *fresh = 0;
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return file;
}

static int WriteToFile(void* context, const void* bytes, size_t size) {
  DWORD written = 0;
  return WriteFile(*(HANDLE*)context, bytes, (DWORD)size, &written, 0) && written == size;
}

/* Renames the written file fresh into place at target as a step (which then owns target): the
 * file there before is moved aside, to be put back on rollback. A link at target is refused. */
static int PutInPlace(Transaction* t, WCHAR* target, const WCHAR* fresh, const char* name) {
  Step* step = AddStep(t, target);
  if (EntryIn(t->e->Folder, target) == EntryLinked) {
    DeleteFileForce(fresh);
    return 0;
  }
  if (PathExists(target)) MoveAside(t, step, name);
  step->Placed = MoveFileReplace(fresh, target);
  if (!step->Placed) DeleteFileForce(fresh);
  return step->Placed;
}

/* Writes name at the folder's top beside its place (the payload's uninstaller when bytes is
 * null, else size bytes), journals line once it is whole, then renames it in (the file there
 * moved aside). */
static int PlaceFile(Transaction* t, const char* name, const void* bytes, size_t size,
                     const char* newKey, const char* line) {
  Engine* e = t->e;
  SetupKitPayloadError error;
  WCHAR* target = JoinPath(e->Folder, name);
  WCHAR* fresh = 0;
  HANDLE file = target && JournalFirstBackup(t, target, name, 1)
                    ? CreateFresh(t, target, name, newKey, &fresh)
                    : INVALID_HANDLE_VALUE;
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
    written = PutInPlace(t, target, fresh, name);
    target = 0; /* the step's now */
  } else if (file != INVALID_HANDLE_VALUE) {
    DeleteFileForce(fresh);
  }
  free(target);
  free(fresh);
  if (!written)
    Fail(e, "cannot write %s into the install folder%s%s", name, error.Message[0] ? ": " : "",
         error.Message[0] ? error.Message
                          : "; check its permissions and free space (a link there is refused)");
  return written;
}

/* uninstall.exe as this package with the record as its data, written new beside its place at
 * a name nothing stands at; null after Fail (why says what failed). */
static WCHAR* WriteUninstallerCopy(Transaction* t, const WCHAR* target, const char* text,
                                   size_t size, char* why, size_t capacity) {
  WCHAR* fresh = 0;
  unsigned n;
  int ok = 0;
  for (n = 0; n < FRESH_TRIES && !ok; ++n) {
    free(fresh);
    fresh = JournalFresh(t, target, "uninstall.exe", "new-uninstaller", n);
    if (!fresh) return 0;
    ok = SetupKitWritePackageCopyW(&t->e->Package, fresh, text, size, why, capacity);
    if (!ok && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (ok) return fresh;
  free(fresh);
  Fail(t->e, "cannot write uninstall.exe into the install folder: %s", why);
  return 0;
}

int PlaceUninstaller(Transaction* t) {
  Engine* e = t->e;
  size_t size;
  char why[512] = "out of memory";
  char* text = SetupKitFormatInstallRecord(&t->Record, &size);
  WCHAR* target;
  WCHAR* stale;
  WCHAR* fresh;
  Step* step;
  int ok = 0;
  if (!text) {
    FailNoMemory(e);
    return 0;
  }
  /* The uninstaller pack made is written as it is, so that its signature holds; the record goes
   * beside it, first: a run killed between the two leaves the old uninstaller, which reads the
   * new record of the files now in place. */
  if (e->Info->UninstallerSize) {
    ok = PlaceFile(t, SETUPKIT_RECORD_FILE, text, size, "new-record", "record") &&
         PlaceFile(t, "uninstall.exe", 0, 0, "new-uninstaller", "uninstaller");
    free(text);
    return ok;
  }
  /* An installer without one: uninstall.exe is this package with the record as its data, and a
   * record file a later version left is moved aside (its uninstaller is being replaced). */
  target = JoinPath(e->Folder, "uninstall.exe");
  stale = JoinPath(e->Folder, SETUPKIT_RECORD_FILE);
  fresh = target && stale && JournalFirstBackup(t, target, "uninstall.exe", 1) &&
                  JournalFirstBackup(t, stale, SETUPKIT_RECORD_FILE, 1)
              ? WriteUninstallerCopy(t, target, text, size, why, sizeof why)
              : 0;
  free(text);
  if (!fresh || !JournalWrite(t, "uninstaller", "1", 1)) {
    if (fresh) DeleteFileForce(fresh);
    free(target);
    free(stale);
    free(fresh);
    return 0;
  }
  step = AddStep(t, target);
  step->Staged = fresh;
  if (EntryIn(e->Folder, target) == EntryLinked) {
    Fail(e,
         "cannot write uninstall.exe into the install folder: uninstall.exe there is a link; "
         "remove it and run setup again");
    free(stale);
    return 0;
  }
  if (PathExists(step->Target)) MoveAside(t, step, "uninstall.exe");
  /* On failure the new file stays beside, for the rollback to remove once all is undone. */
  ok = MoveFileReplace(step->Staged, step->Target);
  step->Placed = ok;
  if (!ok) {
    Fail(e, "cannot write uninstall.exe into the install folder: %s",
         "cannot rename it into place; check the folder's permissions");
  } else if (EntryIn(e->Folder, stale) == EntryOwn) {
    MoveAside(t, AddStep(t, stale), SETUPKIT_RECORD_FILE);
    stale = 0; /* the step's now */
  }
  free(stale);
  return ok;
}
