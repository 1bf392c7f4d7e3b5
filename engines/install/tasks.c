/* The install tasks beyond the files: shortcuts, folders added to the Path variable, and
 * (classes.c) file types and URL protocols; the choices made for them; their removal by an
 * upgrade that no longer has them and by the uninstaller. Registry changes go through
 * registry.c's undo log. The Path value is written back with its type and every unit of what
 * was there. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <shlobj.h>

#include "engines/install/path_list.h"
#include "engines/install/task_texts.h"
#include "engines/install/tasks.h"

static const WCHAR kUserEnvironment[] = L"Environment";
static const WCHAR kMachineEnvironment[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

/* The key that holds the scope's Path. */
static const WCHAR* EnvironmentKey(int machine) {
  return machine ? kMachineEnvironment : kUserEnvironment;
}

/* The Path value of the scope read whole: *units its text without the zero units that close
 * it, *closing how many did. 1 when read (or absent: empty, REG_EXPAND_SZ, one closing zero),
 * 0 when it is no text to edit. */
static int ReadPath(int machine, DWORD* type, BYTE** data, size_t* units, size_t* closing) {
  HKEY key;
  DWORD size = 0;
  int read = -1;
  *data = 0;
  if (RegOpenKeyExW(ScopeRoot(machine), EnvironmentKey(machine), 0, KEY_QUERY_VALUE, &key) == 0) {
    read = ReadRegistryValue(key, L"Path", type, data, &size);
    RegCloseKey(key);
  }
  if (read == 0 || (read < 0 && !machine)) {
    /* No Path (or no Environment key) yet: a new one. */
    *type = REG_EXPAND_SZ;
    *data = (BYTE*)calloc(1, 2);
    *units = 0;
    *closing = 1;
    return *data != 0;
  }
  if (read < 0 || (*type != REG_SZ && *type != REG_EXPAND_SZ) || size % 2) return 0;
  *units = size / 2;
  for (*closing = 0; *units > 0 && ((WCHAR*)*data)[*units - 1] == 0; --*units) ++*closing;
  return 1;
}

/* The folder of a --path text: the install folder, or one inside it. */
static WCHAR* PathFolder(const Engine* e, const char* relative) {
  return strcmp(relative, ".") == 0 ? _wcsdup(e->Folder) : JoinPath(e->Folder, relative);
}

static int AddToPath(Transaction* t, const char* relative) {
  Engine* e = t->e;
  WCHAR* entry = PathFolder(e, relative);
  char* entryUtf8 = entry ? Utf8FromWide(entry) : 0;
  const char* whose = e->Machine ? TEXT_PATH_MACHINE : TEXT_PATH_USER;
  DWORD type;
  BYTE* data = 0;
  WCHAR* edited = 0;
  size_t units, closing, start, length, n;
  int ok = 0;
  if (!entryUtf8) goto done;
  if (wcschr(entry, L';')) {
    TellTaskFailure(e, TextTaskPathSeparator, entryUtf8);
    Fail(e, TEXT_PATH_SEPARATOR, entryUtf8);
    goto done;
  }
  if (!ReadPath(e->Machine, &type, &data, &units, &closing)) {
    TellTaskFailure(e, TextTaskPathCannot, 0);
    Fail(e, TEXT_PATH_CANNOT, whose);
    goto done;
  }
  if (FindPathEntry((WCHAR*)data, units, entry, SameName, &start, &length)) {
    /* A folder of this install's, there already: the installed version's entry, or one a run
     * that was killed added; this install's all the same, and no use once the folder goes. */
    LogLine(e, "path: %s is in %s Path already", entryUtf8, whose);
    ok = AddRecordLine(t, LinePath, entryUtf8);
    goto done;
  }
  edited = (WCHAR*)malloc((units + wcslen(entry) + 2 + closing) * sizeof(WCHAR));
  if (!edited) goto done;
  n = AddPathEntry((WCHAR*)data, units, entry, edited);
  memset(edited + n, 0, closing * sizeof(WCHAR));
  if (!SetRegistryValue(t, ScopeRoot(e->Machine), 0, EnvironmentKey(e->Machine), L"Path", type,
                        edited, (DWORD)(n + closing) * (DWORD)sizeof(WCHAR)))
    goto done;
  TaskStateOf(t)->EnvironmentChanged = 1;
  LogLine(e, "path: added %s to %s Path", entryUtf8, whose);
  ok = AddRecordLine(t, LinePath, entryUtf8);
done:
  if (!ok) FailNoMemory(e);
  free(entry);
  free(entryUtf8);
  free(data);
  free(edited);
  return ok;
}

/* Removes folder from the scope's Path when it is there, the rest kept unit for unit. */
static int RemoveFromPath(Engine* e, int machine, const char* folder) {
  WCHAR* entry = WideFromUtf8(folder);
  DWORD type;
  BYTE* data = 0;
  size_t units, closing, start, length, n;
  HKEY key;
  int changed = 0;
  if (entry && ReadPath(machine, &type, &data, &units, &closing) &&
      FindPathEntry((WCHAR*)data, units, entry, SameName, &start, &length) &&
      RegOpenKeyExW(ScopeRoot(machine), EnvironmentKey(machine), 0, KEY_SET_VALUE, &key) == 0) {
    /* In place: the text only shrinks. */
    n = RemovePathEntry((WCHAR*)data, units, start, length, (WCHAR*)data);
    memset(data + n * sizeof(WCHAR), 0, closing * sizeof(WCHAR));
    /* Left empty rather than deleted: a value that was there stays there. */
    changed = RegSetValueExW(key, L"Path", 0, type, data,
                             (DWORD)(n + closing) * (DWORD)sizeof(WCHAR)) == 0;
    RegCloseKey(key);
    LogLine(e, changed ? "removed from Path: %s" : "kept in Path (cannot be changed): %s", folder);
  }
  free(entry);
  free(data);
  return changed;
}

/* The one rule of every shortcut the install makes: NAME.lnk in the folder given, the scope's
 * Start menu or desktop. */
int PlaceShortcut(Transaction* t, const WCHAR* folder, const char* journalKey, const char* text) {
  Engine* e = t->e;
  SetupKitInstallRecord* r = &t->Record;
  const char* relative;
  size_t length;
  char name[MAX_PATH];
  WCHAR* link;
  WCHAR* target;
  const char** shortcuts;
  WCHAR** links;
  if (!SetupKitSplitShortcut(text, &length, &relative) || length + 5 > sizeof name) return 1;
  memcpy(name, text, length);
  memcpy(name + length, ".lnk", 5);
  shortcuts =
      (const char**)realloc((void*)r->Shortcuts, (r->ShortcutCount + 1) * sizeof *shortcuts);
  if (shortcuts) r->Shortcuts = shortcuts;
  links = (WCHAR**)realloc(t->Links, (t->LinkCount + 1) * sizeof *links);
  if (links) t->Links = links;
  link = JoinPath(folder, name);
  target = JoinPath(e->Folder, relative);
  if (!JournalWrite(t, journalKey, name, 1)) {
    free(link);
    free(target);
    return 0;
  }
  if (!shortcuts || !links || !link || !target || !CreateShortcut(link, target, e->Folder)) {
    Fail(e, "cannot create the shortcut %s", name);
    free(link);
    free(target);
    return 0;
  }
  t->Links[t->LinkCount++] = link;
  r->Shortcuts[r->ShortcutCount++] = Utf8FromWide(link);
  LogLine(e, "shortcut: %s", name);
  free(target);
  return 1;
}

int OffersDesktopShortcut(const Engine* e) { return e->Info && e->Info->DesktopShortcutCount > 0; }

int ChooseTasks(Engine* e) {
  e->Desktop = e->HasOldRecord && e->OldRecord.HasDesktop ? e->OldRecord.Desktop : 1;
  if (e->Switches.NoDesktop) e->Desktop = 0;
  return PrepareComponents(e);
}

static int PlaceDesktopShortcuts(Transaction* t) {
  Engine* e = t->e;
  WCHAR desktop[MAX_PATH];
  uint32_t i;
  t->Record.HasDesktop = OffersDesktopShortcut(e);
  t->Record.Desktop = e->Desktop;
  if (!OffersDesktopShortcut(e) || !e->Desktop) return 1;
  if (!DesktopFolder(e->Machine, desktop)) {
    TellTaskFailure(e, TextTaskDesktopFolder, 0);
    Fail(e, TEXT_DESKTOP_FOLDER);
    return 0;
  }
  for (i = 0; i < e->Info->DesktopShortcutCount; ++i)
    if (!PlaceShortcut(t, desktop, "desktop", e->Info->DesktopShortcuts[i])) return 0;
  return 1;
}

/* Whether path is the file handle holds. */
static int SameFile(HANDLE handle, const WCHAR* path) {
  BY_HANDLE_FILE_INFORMATION a, b;
  WCHAR* longPath = SetupKitLongPathW(path);
  HANDLE other =
      longPath ? CreateFileW(longPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, 0)
               : INVALID_HANDLE_VALUE;
  int same = other != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &a) &&
             GetFileInformationByHandle(other, &b) &&
             a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
             a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  free(longPath);
  return same;
}

/* With components, a copy of this installer beside the uninstaller: the entry's ModifyPath runs
 * it to change them. A run of that copy itself keeps it as it is. */
static int PlaceModifier(Transaction* t) {
  Engine* e = t->e;
  struct TaskState* s = t->Tasks;
  WCHAR* target = JoinPath(e->Folder, SETUPKIT_MODIFIER_NAME);
  WCHAR* fresh = target ? Concat(target, NEW_SUFFIX) : 0;
  WCHAR* source = WideFromAnsi(e->PackagePath);
  WCHAR* longSource = source ? SetupKitLongPathW(source) : 0;
  WCHAR* longFresh = fresh ? SetupKitLongPathW(fresh) : 0;
  Step aside;
  uint32_t i;
  int ok = 0;
  memset(&aside, 0, sizeof aside);
  for (i = 0; i < e->Info->EntryCount; ++i)
    if (lstrcmpiA(SetupKitPayloadGetEntry(e->Payload, i)->Path, SETUPKIT_MODIFIER_NAME) == 0) {
      LogLine(e, "no %s: the package has a file of that name", SETUPKIT_MODIFIER_NAME);
      ok = 1;
      goto done;
    }
  if (!longSource || !longFresh) goto done;
  if (SameFile(e->PackageLock, target)) {
    ok = 1;
  } else {
    char* freshName = Utf8FromWide(fresh + wcslen(e->Folder) + 1);
    int journaled = freshName && JournalFirstBackup(t, target, SETUPKIT_MODIFIER_NAME, 1) &&
                    JournalWrite(t, "new-modifier", freshName, 1);
    free(freshName);
    DeleteFileForce(fresh); /* a killed run's */
    if (!journaled) goto done;
    if (!CopyFileW(longSource, longFresh, TRUE)) {
      Fail(e, "cannot copy the installer to %s in the install folder; free some space there",
           SETUPKIT_MODIFIER_NAME);
      goto done;
    }
    if (!JournalWrite(t, "modifier", "1", 1)) {
      DeleteFileForce(fresh);
      goto done;
    }
    /* Aside at a backup name nothing stands at, as the files are. */
    aside.Target = target;
    if (PathExists(target) && !MoveAside(t, &aside, SETUPKIT_MODIFIER_NAME)) {
      DeleteFileForce(fresh);
      Fail(e, "cannot replace %s in the install folder", SETUPKIT_MODIFIER_NAME);
      goto done;
    }
    s->ModifierBackup = aside.Backup; /* put back by a rollback */
    if (!MoveFileReplace(fresh, target)) {
      DeleteFileForce(fresh);
      Fail(e, "cannot put %s into the install folder", SETUPKIT_MODIFIER_NAME);
      goto done;
    }
    s->Modifier = target;
    target = 0;
    ok = 1;
  }
  t->Record.Modifier = SETUPKIT_MODIFIER_NAME;
  LogLine(e, "modifier: %s", SETUPKIT_MODIFIER_NAME);
done:
  free(target);
  free(fresh);
  free(source);
  free(longSource);
  free(longFresh);
  return ok;
}

void UndoTasks(Transaction* t) {
  struct TaskState* s = t->Tasks;
  if (!s) return;
  if (s->Modifier) DeleteFileForce(s->Modifier);
  if (s->Modifier && s->ModifierBackup) MoveFileReplace(s->ModifierBackup, s->Modifier);
  UndoRegistry(t);
}

int RunTasks(Transaction* t) {
  Engine* e = t->e;
  struct TaskState* s = TaskStateOf(t);
  uint32_t i;
  if (!s) {
    FailNoMemory(e);
    return 0;
  }
  for (i = 0; i < e->Info->PathCount; ++i)
    if (!AddToPath(t, e->Info->Paths[i])) return 0;
  if (!RegisterClasses(t) || !PlaceDesktopShortcuts(t)) return 0;
  t->Record.Paths = s->Lines[LinePath];
  t->Record.PathCount = s->LineCount[LinePath];
  t->Record.Associations = s->Lines[LineAssociation];
  t->Record.AssociationCount = s->LineCount[LineAssociation];
  t->Record.Protocols = s->Lines[LineProtocol];
  t->Record.ProtocolCount = s->LineCount[LineProtocol];
  if (e->Chosen) {
    s->Chosen = ComponentList(e, 1, 0);
    s->Declined = ComponentList(e, 0, 0);
    if (!s->Chosen || !s->Declined) {
      FailNoMemory(e);
      return 0;
    }
    t->Record.Components = s->Chosen;
    t->Record.DeclinedComponents = s->Declined;
    if (!PlaceModifier(t)) return 0;
  }
  HoldForTest(e, "tasks");
  return !e->Cancel;
}

static int Listed(const char* const* list, size_t count, const char* line) {
  size_t k;
  for (k = 0; k < count; ++k)
    if (lstrcmpiA(list[k], line) == 0) return 1;
  return 0;
}

void CommitTasks(Transaction* t) {
  Engine* e = t->e;
  struct TaskState* s = t->Tasks;
  int environment = s && s->EnvironmentChanged, classes = s && s->ClassesChanged;
  size_t k;
  for (k = 0; e->HasOldRecord && k < e->OldRecord.PathCount; ++k)
    if (!Listed(t->Record.Paths, t->Record.PathCount, e->OldRecord.Paths[k]))
      environment |= RemoveFromPath(e, e->Machine, e->OldRecord.Paths[k]);
  if (e->HasOldRecord && (e->OldRecord.AssociationCount || e->OldRecord.ProtocolCount)) {
    UnregisterClasses(e, &e->OldRecord, e->Folder, &t->Record);
    classes = 1;
  }
  if (s && s->ModifierBackup) DeleteFileForce(s->ModifierBackup);
  if (e->HasOldRecord && e->OldRecord.Modifier && !t->Record.Modifier) {
    WCHAR* old = JoinPath(e->Folder, SETUPKIT_MODIFIER_NAME);
    if (old) DeleteFileForce(old);
    free(old);
  }
  Announce(environment, classes);
}

void RemoveTasks(Engine* e, const SetupKitInstallRecord* r, const WCHAR* folder) {
  int machine = strcmp(r->Scope, "machine") == 0, environment = 0;
  size_t k;
  for (k = 0; k < r->PathCount; ++k) environment |= RemoveFromPath(e, machine, r->Paths[k]);
  if (r->AssociationCount || r->ProtocolCount) UnregisterClasses(e, r, folder, 0);
  if (r->Modifier) {
    WCHAR* modifier = JoinPath(folder, SETUPKIT_MODIFIER_NAME);
    if (modifier && PathExists(modifier) && !DeleteFileForce(modifier))
      LogLine(e, "kept (cannot be deleted, in use?): %s", SETUPKIT_MODIFIER_NAME);
    free(modifier);
  }
  Announce(environment, r->AssociationCount || r->ProtocolCount);
}

/* Appends one line to *text: the key's text with its parts a and b (each n bytes; b may be
 * unused); *text freed and null when memory ran out. */
static void AddLine(const Engine* e, char** text, size_t* used, TextKey key, const char* a,
                    size_t na, const char* b, size_t nb) {
  char* first = (char*)malloc(na + 1);
  char* second = (char*)malloc(nb + 1);
  char* line = 0;
  char* grown = 0;
  if (first && second) {
    memcpy(first, a, na);
    first[na] = 0;
    memcpy(second, b, nb);
    second[nb] = 0;
    line = FormatKey(e, key, first, second);
  }
  if (line) grown = (char*)realloc(*text, *used + strlen(line) + 2);
  if (!grown) {
    free(*text);
    *text = 0;
  } else {
    *text = grown;
    if (*used) grown[(*used)++] = '\n';
    memcpy(grown + *used, line, strlen(line) + 1);
    *used += strlen(line);
  }
  free(line);
  free(first);
  free(second);
}

char* DescribeTasks(const Engine* e) {
  char* text = (char*)calloc(1, 1);
  size_t used = 0;
  uint32_t i;
  for (i = 0; text && i < e->Info->ComponentCount; ++i) {
    ComponentView view;
    if (ComponentAt(e, i, &view) && view.Chosen)
      AddLine(e, &text, &used, TextReadyComponent, view.Title, view.TitleLength, "", 0);
  }
  for (i = 0; text && i < e->Info->PathCount; ++i) {
    WCHAR* folder = PathFolder(e, e->Info->Paths[i]);
    char* utf8 = folder ? Utf8FromWide(folder) : 0;
    if (utf8) AddLine(e, &text, &used, TextReadyPath, utf8, strlen(utf8), "", 0);
    free(folder);
    free(utf8);
  }
  for (i = 0; text && i < e->Info->AssociationCount; ++i) {
    const char* parts[4];
    size_t lengths[4];
    if (SetupKitSplitTask(e->Info->Associations[i], 4, parts, lengths))
      AddLine(e, &text, &used, TextReadyAssociate, parts[0], lengths[0], parts[3], lengths[3]);
  }
  for (i = 0; text && i < e->Info->ProtocolCount; ++i) {
    const char* parts[2];
    size_t lengths[2];
    if (SetupKitSplitTask(e->Info->Protocols[i], 2, parts, lengths))
      AddLine(e, &text, &used, TextReadyProtocol, parts[0], lengths[0], parts[1], lengths[1]);
  }
  for (i = 0; text && e->Desktop && i < e->Info->DesktopShortcutCount; ++i) {
    size_t length;
    const char* target;
    if (SetupKitSplitShortcut(e->Info->DesktopShortcuts[i], &length, &target))
      AddLine(e, &text, &used, TextReadyDesktop, e->Info->DesktopShortcuts[i], length, "", 0);
  }
  return text;
}
