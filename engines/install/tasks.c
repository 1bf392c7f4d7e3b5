/* The install tasks beyond the files: folders added to the Path variable, desktop shortcuts,
 * and (classes.c) file types and URL protocols. Every registry change is first written into
 * the transaction's undo log, the old value's bytes or its absence and every key made, so
 * that a rollback puts back exactly what was there. The Path value is read whole whatever its
 * length and written back with its type and every unit of what was there. */
#include <stdlib.h>
#include <string.h>

#include <shlobj.h>

#include "engines/install/path_list.h"
#include "engines/install/task_texts.h"
#include "engines/install/tasks.h"

static const WCHAR kUserEnvironment[] = L"Environment";
static const WCHAR kMachineEnvironment[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

static struct TaskState* State(Transaction* t) {
  if (!t->Tasks) t->Tasks = (struct TaskState*)calloc(1, sizeof *t->Tasks);
  return t->Tasks;
}

WCHAR* Concat(const WCHAR* prefix, const WCHAR* text) {
  WCHAR* joined = (WCHAR*)malloc((wcslen(prefix) + wcslen(text) + 1) * sizeof(WCHAR));
  if (joined) {
    wcscpy(joined, prefix);
    wcscat(joined, text);
  }
  return joined;
}

static int SameName(const wchar_t* a, size_t na, const wchar_t* b, size_t nb) {
  return CompareStringOrdinal(a, (int)na, b, (int)nb, TRUE) == CSTR_EQUAL;
}

int CommandInFolder(const WCHAR* command, const WCHAR* folder) {
  size_t n = wcslen(folder);
  return command[0] == L'"' && wcslen(command) > n + 2 && SameName(command + 1, n, folder, n) &&
         command[n + 1] == L'\\';
}

int AddRecordLine(Transaction* t, int list, const char* line) {
  struct TaskState* s = State(t);
  const char** grown;
  char* copy = _strdup(line);
  if (!s || !copy) return 0;
  grown = (const char**)realloc((void*)s->Lines[list], (s->LineCount[list] + 1) * sizeof *grown);
  if (!grown) {
    free(copy);
    return 0;
  }
  grown[s->LineCount[list]++] = copy;
  s->Lines[list] = grown;
  return 1;
}

static RegistryChange* AddChange(Transaction* t, HKEY root, REGSAM view, const WCHAR* key,
                                 const WCHAR* name) {
  struct TaskState* s = State(t);
  RegistryChange* c;
  if (!s) return 0;
  if (s->ChangeCount == s->ChangeCapacity) {
    size_t capacity = s->ChangeCapacity ? s->ChangeCapacity * 2 : 16;
    RegistryChange* grown = (RegistryChange*)realloc(s->Changes, capacity * sizeof(RegistryChange));
    if (!grown) return 0;
    s->Changes = grown;
    s->ChangeCapacity = capacity;
  }
  c = &s->Changes[s->ChangeCount];
  memset(c, 0, sizeof *c);
  c->Root = root;
  c->View = view;
  c->Key = _wcsdup(key);
  c->Name = name ? _wcsdup(name) : 0;
  if (!c->Key || (name && !c->Name)) {
    free(c->Key);
    free(c->Name);
    return 0;
  }
  ++s->ChangeCount;
  return c;
}

int ReadRegistryValue(HKEY key, const WCHAR* name, DWORD* type, BYTE** data, DWORD* size) {
  DWORD capacity = 0;
  LONG status = RegQueryValueExW(key, name, 0, type, 0, &capacity);
  *data = 0;
  if (status == ERROR_FILE_NOT_FOUND) return 0;
  /* The value may grow between the calls: asked again with the size it reports then. */
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    BYTE* buffer = (BYTE*)realloc(*data, (size_t)capacity + 2);
    if (!buffer) break;
    *data = buffer;
    *size = capacity;
    status = RegQueryValueExW(key, name, 0, type, buffer, size);
    if (status == ERROR_SUCCESS) {
      buffer[*size] = buffer[*size + 1] = 0;
      return 1;
    }
    capacity = *size;
  }
  free(*data);
  *data = 0;
  return status == ERROR_FILE_NOT_FOUND ? 0 : -1;
}

/* Opens root\path for reading and writing, each key on the way that is made logged first. */
static HKEY MakeKey(Transaction* t, HKEY root, REGSAM view, const WCHAR* path) {
  WCHAR* prefix = _wcsdup(path);
  WCHAR* p;
  HKEY key = 0;
  if (!prefix) return 0;
  for (p = prefix;; ++p) {
    if (*p == L'\\' || *p == 0) {
      WCHAR saved = *p;
      DWORD made = 0;
      *p = 0;
      if (key) RegCloseKey(key);
      key = 0;
      if (RegCreateKeyExW(root, prefix, 0, 0, 0, KEY_READ | KEY_WRITE | view, 0, &key, &made) !=
              0 ||
          (made == REG_CREATED_NEW_KEY && !AddChange(t, root, view, prefix, 0))) {
        if (key) RegCloseKey(key);
        key = 0;
        break;
      }
      *p = saved;
      if (!saved) break;
    }
  }
  free(prefix);
  return key;
}

int SetRegistryValue(Transaction* t, HKEY root, REGSAM view, const WCHAR* keyPath,
                     const WCHAR* name, DWORD type, const void* data, DWORD size) {
  HKEY key = MakeKey(t, root, view, keyPath);
  RegistryChange* change = key ? AddChange(t, root, view, keyPath, name) : 0;
  int ok = 0;
  if (change) {
    int read = ReadRegistryValue(key, name, &change->Type, &change->Data, &change->Size);
    change->Existed = read == 1;
    ok = read >= 0 && RegSetValueExW(key, name, 0, type, (const BYTE*)data, size) == 0;
  }
  if (key) RegCloseKey(key);
  if (!ok) {
    char* text = Utf8FromWide(keyPath);
    Fail(t->e, TEXT_REGISTRY_CANNOT, text ? text : "?");
    free(text);
  }
  return ok;
}

void UndoTasks(Transaction* t) {
  struct TaskState* s = t->Tasks;
  size_t k;
  if (!s) return;
  for (k = s->ChangeCount; k-- > 0;) {
    RegistryChange* c = &s->Changes[k];
    HKEY key;
    if (!c->Name) {
      RegDeleteKeyExW(c->Root, c->Key, c->View, 0);
      continue;
    }
    if (RegOpenKeyExW(c->Root, c->Key, 0, KEY_SET_VALUE | c->View, &key) != 0) continue;
    if (c->Existed)
      RegSetValueExW(key, c->Name, 0, c->Type, c->Data, c->Size);
    else
      RegDeleteValueW(key, c->Name);
    RegCloseKey(key);
  }
  if (s->EnvironmentChanged || s->ClassesChanged) LogLine(t->e, "tasks undone");
}

/* The scope's Path: its key, and the words for messages. */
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

/* Whether the installed version's record says it added folder to Path. */
static int OldRecordAdded(const Engine* e, const char* folder) {
  size_t k;
  for (k = 0; e->HasOldRecord && k < e->OldRecord.PathCount; ++k)
    if (lstrcmpiA(e->OldRecord.Paths[k], folder) == 0) return 1;
  return 0;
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
    Fail(e, TEXT_PATH_SEPARATOR, entryUtf8);
    goto done;
  }
  if (!ReadPath(e->Machine, &type, &data, &units, &closing)) {
    Fail(e, TEXT_PATH_CANNOT, whose);
    goto done;
  }
  if (FindPathEntry((WCHAR*)data, units, entry, SameName, &start, &length)) {
    LogLine(e, "path: %s is in %s Path already", entryUtf8, whose);
    ok = !OldRecordAdded(e, entryUtf8) || AddRecordLine(t, LinePath, entryUtf8);
    goto done;
  }
  edited = (WCHAR*)malloc((units + wcslen(entry) + 2 + closing) * sizeof(WCHAR));
  if (!edited) goto done;
  n = AddPathEntry((WCHAR*)data, units, entry, edited);
  memset(edited + n, 0, closing * sizeof(WCHAR));
  if (!SetRegistryValue(t, ScopeRoot(e->Machine), 0, EnvironmentKey(e->Machine), L"Path", type,
                        edited, (DWORD)((n + closing) * sizeof(WCHAR))))
    goto done;
  State(t)->EnvironmentChanged = 1;
  LogLine(e, "path: added %s to %s Path", entryUtf8, whose);
  ok = AddRecordLine(t, LinePath, entryUtf8);
done:
  if (!ok) Fail(e, "out of memory");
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
    changed = (n == 0 ? RegDeleteValueW(key, L"Path")
                      : RegSetValueExW(key, L"Path", 0, type, data,
                                       (DWORD)((n + closing) * sizeof(WCHAR)))) == 0;
    RegCloseKey(key);
    LogLine(e, changed ? "removed from Path: %s" : "kept in Path (cannot be changed): %s", folder);
  }
  free(entry);
  free(data);
  return changed;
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
  if (FAILED(SHGetFolderPathW(0,
                              e->Machine ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOPDIRECTORY,
                              0, SHGFP_TYPE_CURRENT, desktop))) {
    Fail(e, TEXT_DESKTOP_FOLDER);
    return 0;
  }
  for (i = 0; i < e->Info->DesktopShortcutCount; ++i)
    if (!PlaceShortcut(t, desktop, e->Info->DesktopShortcuts[i])) return 0;
  return 1;
}

int RunTasks(Transaction* t) {
  Engine* e = t->e;
  struct TaskState* s = State(t);
  uint32_t i;
  if (!s) {
    Fail(e, "out of memory");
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
      Fail(e, "out of memory");
      return 0;
    }
    t->Record.Components = s->Chosen;
    t->Record.DeclinedComponents = s->Declined;
  }
  HoldForTestAt(e, "tasks");
  return !e->Cancel;
}

/* Tells the running programs: Explorer's new windows read Path again, the shell its types. */
static void Announce(int environment, int classes) {
  DWORD_PTR ignored;
  if (environment)
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, (LPARAM)L"Environment",
                        SMTO_ABORTIFHUNG, 2000, &ignored);
  if (classes) SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, 0, 0);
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
  Announce(environment, classes);
}

void FreeTasks(Transaction* t) {
  struct TaskState* s = t->Tasks;
  size_t k;
  int list;
  if (!s) return;
  /* A rollback changed them back: Windows is told of that too. */
  if (t->e->Result != RESULT_INSTALLED) Announce(s->EnvironmentChanged, s->ClassesChanged);
  for (k = 0; k < s->ChangeCount; ++k) {
    free(s->Changes[k].Key);
    free(s->Changes[k].Name);
    free(s->Changes[k].Data);
  }
  for (list = 0; list < 3; ++list) {
    for (k = 0; k < s->LineCount[list]; ++k) free((void*)s->Lines[list][k]);
    free((void*)s->Lines[list]);
  }
  free(s->Changes);
  free(s->Chosen);
  free(s->Declined);
  free(s);
  t->Tasks = 0;
  t->Record.Paths = t->Record.Associations = t->Record.Protocols = 0;
  t->Record.PathCount = t->Record.AssociationCount = t->Record.ProtocolCount = 0;
  t->Record.Components = t->Record.DeclinedComponents = 0;
}

void RemoveTasks(Engine* e, const SetupKitInstallRecord* r, const WCHAR* folder) {
  int machine = strcmp(r->Scope, "machine") == 0, environment = 0;
  size_t k;
  for (k = 0; k < r->PathCount; ++k) environment |= RemoveFromPath(e, machine, r->Paths[k]);
  if (r->AssociationCount || r->ProtocolCount) UnregisterClasses(e, r, folder, 0);
  Announce(environment, r->AssociationCount || r->ProtocolCount);
}
