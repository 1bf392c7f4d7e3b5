/* File types and URL protocols, under the scope's Software\Classes: an extension names a
 * ProgId, the ProgId has a description, an icon and an open verb running the program with the
 * file; a protocol is a key with "URL Protocol" and the same verb. They are removed only where
 * they are still this install's: the extension still names the ProgId, the ProgId's or the
 * protocol's verb still runs a program in the install folder. */
#include <stdlib.h>
#include <string.h>

#include "engines/install/tasks.h"

static const WCHAR kClasses[] = L"Software\\Classes\\";

/* "Software\Classes\<name><below>" on the heap (name n bytes of UTF-8). */
static WCHAR* ClassKey(const char* name, size_t n, const WCHAR* below) {
  char* part = (char*)malloc(n + 1);
  WCHAR* wide;
  WCHAR* key = 0;
  if (!part) return 0;
  memcpy(part, name, n);
  part[n] = 0;
  wide = WideFromUtf8(part);
  free(part);
  if (wide) {
    WCHAR* named = Concat(kClasses, wide);
    key = named ? Concat(named, below) : 0;
    free(named);
  }
  free(wide);
  return key;
}

static int SetText(Transaction* t, const WCHAR* key, const WCHAR* name, const WCHAR* text) {
  return SetRegistryValue(t, ScopeRoot(t->e->Machine), ScopeView(t->e->Machine, t->e->X64), key,
                          name, REG_SZ, text, (DWORD)(wcslen(text) + 1) * (DWORD)sizeof(WCHAR));
}

/* The icon and the open verb of the class key (its name n bytes of UTF-8): "program",0 and
 * "program" "%1". */
static int SetVerb(Transaction* t, const char* name, size_t n, const char* relative) {
  WCHAR* program = JoinPath(t->e->Folder, relative);
  WCHAR* quoted = program ? Concat(L"\"", program) : 0;
  WCHAR* icon = quoted ? Concat(quoted, L"\",0") : 0;
  WCHAR* command = quoted ? Concat(quoted, L"\" \"%1\"") : 0;
  WCHAR* iconKey = ClassKey(name, n, L"\\DefaultIcon");
  WCHAR* commandKey = ClassKey(name, n, L"\\shell\\open\\command");
  int ok = 0;
  if (icon && command && iconKey && commandKey)
    ok = SetText(t, iconKey, L"", icon) && SetText(t, commandKey, L"", command);
  else
    FailNoMemory(t->e);
  free(program);
  free(quoted);
  free(icon);
  free(command);
  free(iconKey);
  free(commandKey);
  return ok;
}

static int SetUtf8(Transaction* t, const WCHAR* key, const WCHAR* name, const char* text,
                   size_t n) {
  char* part = (char*)malloc(n + 1);
  WCHAR* wide;
  int ok;
  if (!part) return 0;
  memcpy(part, text, n);
  part[n] = 0;
  wide = WideFromUtf8(part);
  ok = wide && SetText(t, key, name, wide);
  free(part);
  free(wide);
  return ok;
}

/* ".ext=ProgId=Description=relative\app.exe" */
static int Associate(Transaction* t, const char* text) {
  const char* parts[4];
  size_t lengths[4];
  WCHAR* extension;
  WCHAR* progId;
  char line[140];
  int ok;
  if (!SetupKitSplitTask(text, 4, parts, lengths) || lengths[0] + lengths[1] + 2 > sizeof line)
    return 1; /* the reader's rule refuses such a payload */
  extension = ClassKey(parts[0], lengths[0], L"");
  progId = ClassKey(parts[1], lengths[1], L"");
  ok = extension && progId && SetUtf8(t, progId, L"", parts[2], lengths[2]) &&
       SetVerb(t, parts[1], lengths[1], parts[3]) &&
       SetUtf8(t, extension, L"", parts[1], lengths[1]);
  free(extension);
  free(progId);
  if (!ok) return 0;
  memcpy(line, text, lengths[0] + 1 + lengths[1]);
  line[lengths[0] + 1 + lengths[1]] = 0;
  LogLine(t->e, "association: %s opens with %s", line, parts[3]);
  return AddRecordLine(t, LineAssociation, line);
}

/* "name=relative\app.exe" */
static int Protocol(Transaction* t, const char* text) {
  const char* parts[2];
  size_t lengths[2];
  WCHAR* key;
  char description[80];
  int ok;
  if (!SetupKitSplitTask(text, 2, parts, lengths) || lengths[0] + 5 > sizeof description) return 1;
  memcpy(description, "URL:", 4);
  memcpy(description + 4, parts[0], lengths[0]);
  description[4 + lengths[0]] = 0;
  key = ClassKey(parts[0], lengths[0], L"");
  ok = key && SetUtf8(t, key, L"", description, strlen(description)) &&
       SetText(t, key, L"URL Protocol", L"") && SetVerb(t, parts[0], lengths[0], parts[1]);
  free(key);
  if (!ok) return 0;
  LogLine(t->e, "protocol: %s opens with %s", description + 4, parts[1]);
  return AddRecordLine(t, LineProtocol, description + 4);
}

int RegisterClasses(Transaction* t) {
  Engine* e = t->e;
  uint32_t i;
  for (i = 0; i < e->Info->AssociationCount; ++i)
    if (!Associate(t, e->Info->Associations[i])) return 0;
  for (i = 0; i < e->Info->ProtocolCount; ++i)
    if (!Protocol(t, e->Info->Protocols[i])) return 0;
  if (e->Info->AssociationCount || e->Info->ProtocolCount) t->Tasks->ClassesChanged = 1;
  return 1;
}

/* The default value of root\key, on the heap; null when there is none. */
static WCHAR* DefaultValue(HKEY root, REGSAM view, const WCHAR* key) {
  HKEY opened;
  DWORD type, size;
  BYTE* data = 0;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | view, &opened) != 0) return 0;
  if (ReadRegistryValue(opened, L"", &type, &data, &size) != 1 || type != REG_SZ) {
    free(data);
    data = 0;
  }
  RegCloseKey(opened);
  return (WCHAR*)data;
}

/* Deletes the class key name (n bytes) with all below it when its verb runs a program in
 * folder. */
static void RemoveClass(Engine* e, HKEY root, REGSAM view, const char* name, size_t n,
                        const WCHAR* folder) {
  WCHAR* key = ClassKey(name, n, L"");
  WCHAR* commandKey = ClassKey(name, n, L"\\shell\\open\\command");
  WCHAR* command = commandKey ? DefaultValue(root, view, commandKey) : 0;
  HKEY classes;
  if (key && command && CommandInFolder(command, folder) &&
      RegOpenKeyExW(root, L"Software\\Classes", 0, KEY_ALL_ACCESS | view, &classes) == 0) {
    RegDeleteTreeW(classes, key + wcslen(kClasses));
    RegCloseKey(classes);
    LogLine(e, "removed from the registry: %.*s", (int)n, name);
  } else if (key) {
    LogLine(e, "kept (another program's now): %.*s", (int)n, name);
  }
  free(key);
  free(commandKey);
  free(command);
}

/* Takes the extension (n bytes) from progId (m bytes): its default value goes when it still
 * names progId, and the key itself when nothing else is left in it. */
static void RemoveExtension(HKEY root, REGSAM view, const char* extension, size_t n,
                            const char* progId, size_t m) {
  WCHAR* key = ClassKey(extension, n, L"");
  WCHAR* named = key ? DefaultValue(root, view, key) : 0;
  WCHAR* ours = ClassKey(progId, m, L"");
  HKEY opened;
  DWORD subkeys = 1, values = 1;
  if (named && ours && lstrcmpiW(named, ours + wcslen(kClasses)) == 0 &&
      RegOpenKeyExW(root, key, 0, KEY_ALL_ACCESS | view, &opened) == 0) {
    RegDeleteValueW(opened, L"");
    RegQueryInfoKeyW(opened, 0, 0, 0, &subkeys, 0, 0, &values, 0, 0, 0, 0);
    RegCloseKey(opened);
    if (subkeys == 0 && values == 0) RegDeleteKeyExW(root, key, view, 0);
  }
  free(key);
  free(named);
  free(ours);
}

static int Kept(const char* const* list, size_t count, const char* line) {
  size_t k;
  for (k = 0; k < count; ++k)
    if (lstrcmpiA(list[k], line) == 0) return 1;
  return 0;
}

/* Whether one of record's associations opens with the ProgId (n bytes). */
static int UsesProgId(const SetupKitInstallRecord* r, const char* progId, size_t n) {
  size_t k;
  for (k = 0; k < r->AssociationCount; ++k) {
    const char* parts[2];
    size_t lengths[2];
    if (SetupKitSplitTask(r->Associations[k], 2, parts, lengths) && lengths[1] == n &&
        CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, parts[1], (int)n, progId, (int)n) ==
            CSTR_EQUAL)
      return 1;
  }
  return 0;
}

void UnregisterClasses(Engine* e, const SetupKitInstallRecord* r, const WCHAR* folder,
                       const SetupKitInstallRecord* keep) {
  int machine = strcmp(r->Scope, "machine") == 0;
  HKEY root = ScopeRoot(machine);
  REGSAM view = ScopeView(machine, strcmp(r->Arch, "x64") == 0);
  size_t k;
  for (k = 0; k < r->AssociationCount; ++k) {
    const char* parts[2];
    size_t lengths[2];
    if ((keep && Kept(keep->Associations, keep->AssociationCount, r->Associations[k])) ||
        !SetupKitSplitTask(r->Associations[k], 2, parts, lengths))
      continue;
    RemoveExtension(root, view, parts[0], lengths[0], parts[1], lengths[1]);
    if (!keep || !UsesProgId(keep, parts[1], lengths[1]))
      RemoveClass(e, root, view, parts[1], lengths[1], folder);
  }
  for (k = 0; k < r->ProtocolCount; ++k)
    if (!keep || !Kept(keep->Protocols, keep->ProtocolCount, r->Protocols[k]))
      RemoveClass(e, root, view, r->Protocols[k], strlen(r->Protocols[k]), folder);
}
