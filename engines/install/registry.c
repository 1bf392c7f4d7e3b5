/* The tasks' registry changes as an undo log: every key made and every value's old bytes (or
 * absence) are logged before the change, so that UndoTasks puts back exactly what was there,
 * newest first. Values are read whole, however long they are. Also the task lines the record
 * gets, and the word to Windows that the environment or the file types changed. */
#include <stdlib.h>
#include <string.h>

#include <shlobj.h>

#include "engines/install/task_texts.h"
#include "engines/install/tasks.h"

struct TaskState* TaskStateOf(Transaction* t) {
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

int SameName(const wchar_t* a, size_t na, const wchar_t* b, size_t nb) {
  return CompareStringOrdinal(a, (int)na, b, (int)nb, TRUE) == CSTR_EQUAL;
}

int CommandInFolder(const WCHAR* command, const WCHAR* folder) {
  size_t n = wcslen(folder);
  return command[0] == L'"' && wcslen(command) > n + 2 && SameName(command + 1, n, folder, n) &&
         command[n + 1] == L'\\';
}

int AddRecordLine(Transaction* t, int list, const char* line) {
  struct TaskState* s = TaskStateOf(t);
  const char** grown;
  char* copy = _strdup(line);
  if (!s || !copy) {
    free(copy);
    return 0;
  }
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
  struct TaskState* s = TaskStateOf(t);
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
  /* The value may grow between the calls: asked again with the size it reports then. Past
   * 64 MiB it is no value an install edits. */
  while ((status == ERROR_SUCCESS || status == ERROR_MORE_DATA) && capacity <= (64u << 20)) {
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
    TellTaskFailure(t->e, TextTaskRegistryCannot, text ? text : "?");
    Fail(t->e, TEXT_REGISTRY_CANNOT, text ? text : "?");
    free(text);
  }
  return ok;
}

void UndoRegistry(Transaction* t) {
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

/* Tells the running programs: Explorer's new windows read Path again, the shell its types. */
void Announce(int environment, int classes) {
  DWORD_PTR ignored;
  if (environment)
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, (LPARAM)L"Environment",
                        SMTO_ABORTIFHUNG, 2000, &ignored);
  if (classes) SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, 0, 0);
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
  free(s->Modifier);
  free(s->ModifierBackup);
  free(s->Chosen);
  free(s->Declined);
  free(s);
  t->Tasks = 0;
  t->Record.Paths = t->Record.Associations = t->Record.Protocols = 0;
  t->Record.PathCount = t->Record.AssociationCount = t->Record.ProtocolCount = 0;
  t->Record.Components = t->Record.DeclinedComponents = 0;
}
