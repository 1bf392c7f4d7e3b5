/* What the engine asks of the machine: its folders, the uninstall entry, Start-menu shortcuts
 * and the mutex that keeps two installs of one id apart. */
#define COBJMACROS
#include "engines/install/install.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "engines/install/rules.h"

static const WCHAR kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

int DefaultFolder(const Engine* e, WCHAR* folder, size_t capacity) {
  WCHAR base[MAX_PATH];
  WCHAR leaf[MAX_PATH];
  WCHAR* product = WideFromUtf8(e->Product);
  DWORD n = 0;
  if (!product) return 0;
  base[0] = 0;
  if (e->Machine) {
    /* The 64-bit Program Files for x64 on 64-bit Windows: a 32-bit process sees it only
     * through this variable. Elsewhere (32-bit Windows) there is one Program Files. */
    if (e->X64) n = GetEnvironmentVariableW(L"ProgramW6432", base, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
      if (FAILED(SHGetFolderPathW(0, CSIDL_PROGRAM_FILES, 0, SHGFP_TYPE_CURRENT, base)))
        base[0] = 0;
    }
  } else {
    if (SUCCEEDED(SHGetFolderPathW(0, CSIDL_LOCAL_APPDATA, 0, SHGFP_TYPE_CURRENT, base)) &&
        wcslen(base) + 10 < MAX_PATH)
      wcscat(base, L"\\Programs");
    else
      base[0] = 0;
  }
  ProductFolderName(product, leaf, MAX_PATH);
  free(product);
  if (!base[0] || wcslen(base) + wcslen(leaf) + 2 > capacity) return 0;
  wsprintfW(folder, L"%s\\%s", base, leaf);
  return 1;
}

const char* FolderProblem(const WCHAR* folder) {
  WCHAR windows[MAX_PATH] = L"";
  WCHAR profile[MAX_PATH] = L"";
  WCHAR profiles[MAX_PATH] = L"";
  ForbiddenFolders forbidden;
  FolderVerdict verdict;
  WCHAR* slash;
  GetWindowsDirectoryW(windows, MAX_PATH);
  if (FAILED(SHGetFolderPathW(0, CSIDL_PROFILE, 0, SHGFP_TYPE_CURRENT, profile))) profile[0] = 0;
  wcscpy(profiles, profile);
  slash = wcsrchr(profiles, L'\\');
  if (slash) *slash = 0;
  forbidden.Windows = windows;
  forbidden.Profile = profile;
  forbidden.ProfilesRoot = profiles[0] ? profiles : 0;
  verdict = CheckInstallFolder(folder, &forbidden);
  return verdict == FolderAccepted ? "" : FolderVerdictText(verdict);
}

/* The folder's uninstall.exe, when its record is another id's: that product's installation,
 * whose uninstaller would remove what this one puts there. */
static const char* OtherProduct(Engine* e) {
  WCHAR* uninstaller = JoinPath(e->Folder, "uninstall.exe");
  SetupKitPackage package;
  SetupKitInstallRecord record;
  const char* problem = "";
  if (uninstaller && PathExists(uninstaller) && SetupKitOpenPackageW(uninstaller, &package)) {
    if (SetupKitReadInstallRecord(&package, &record) == SetupKitRecordRead) {
      if (_stricmp(record.Id, e->Id) != 0) {
        _snprintf(e->FolderWhy, sizeof e->FolderWhy - 1,
                  "the folder holds the installation of %s (id %s), another product; uninstall "
                  "it or choose another folder",
                  record.Product, record.Id);
        e->FolderWhy[sizeof e->FolderWhy - 1] = 0;
        problem = e->FolderWhy;
      }
      SetupKitFreeInstallRecord(&record);
    }
    SetupKitClosePackage(&package);
  }
  free(uninstaller);
  return problem;
}

const char* AcceptFolder(Engine* e, const WCHAR* given) {
  const char* problem;
  e->Folder[0] = 0;
  if (!given[0] || !GetFullPathNameW(given, PATH_CAPACITY, e->Folder, 0)) {
    e->Folder[0] = 0;
    return "no folder given";
  }
  DropClosingBackslashes(e->Folder);
  problem = FolderProblem(e->Folder);
  return *problem ? problem : OtherProduct(e);
}

HKEY ScopeRoot(int machine) { return machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

REGSAM ScopeView(int machine, int x64) {
  return machine ? (x64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY) : 0;
}

static WCHAR* EntryKey(const char* id) {
  WCHAR* wideId = WideFromUtf8(id);
  WCHAR* key =
      wideId ? (WCHAR*)malloc((wcslen(kUninstallKey) + wcslen(wideId) + 1) * sizeof(WCHAR)) : 0;
  if (key) wsprintfW(key, L"%s%s", kUninstallKey, wideId);
  free(wideId);
  return key;
}

int FindInstalled(const char* id, int machine, int* x64, WCHAR* folder, size_t capacity) {
  /* A machine install reads HKLM alone, in both views; a user install HKCU alone. */
  static const int views[] = {1, 0};
  WCHAR* key = EntryKey(id);
  size_t i;
  int found = 0;
  if (!key) return 0;
  for (i = 0; i < (machine ? 2u : 1u) && !found; ++i) {
    HKEY entry;
    DWORD size = (DWORD)(capacity * sizeof(WCHAR)), type;
    if (RegOpenKeyExW(ScopeRoot(machine), key, 0, KEY_READ | ScopeView(machine, views[i]),
                      &entry) != 0)
      continue;
    if (RegQueryValueExW(entry, L"InstallLocation", 0, &type, (BYTE*)folder, &size) == 0 &&
        type == REG_SZ && size >= sizeof(WCHAR)) {
      folder[capacity - 1] = 0;
      folder[size / sizeof(WCHAR) < capacity ? size / sizeof(WCHAR) : capacity - 1] = 0;
      *x64 = machine && views[i];
      found = 1;
    }
    RegCloseKey(entry);
  }
  free(key);
  return found;
}

static int SetText(HKEY key, const WCHAR* name, const WCHAR* value) {
  return RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)value,
                        (DWORD)((wcslen(value) + 1) * sizeof(WCHAR))) == 0;
}

static int SetUtf8(HKEY key, const WCHAR* name, const char* value) {
  WCHAR* wide = WideFromUtf8(value);
  int ok = wide && SetText(key, name, wide);
  free(wide);
  return ok;
}

static int SetNumber(HKEY key, const WCHAR* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof value) == 0;
}

int WriteUninstallEntry(Engine* e, const SetupKitInstallRecord* record, uint64_t bytes) {
  WCHAR* key = EntryKey(e->Id);
  WCHAR* uninstaller = JoinPath(e->Folder, "uninstall.exe");
  WCHAR* icon = record->Run[0] ? JoinPath(e->Folder, record->Run) : 0;
  WCHAR* command = uninstaller ? (WCHAR*)malloc((wcslen(uninstaller) + 8) * sizeof(WCHAR)) : 0;
  WCHAR date[16];
  SYSTEMTIME now;
  HKEY entry;
  int ok = 0;
  GetLocalTime(&now);
  wsprintfW(date, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
  if (key && command &&
      RegCreateKeyExW(ScopeRoot(e->Machine), key, 0, 0, 0,
                      KEY_WRITE | ScopeView(e->Machine, e->X64), 0, &entry, 0) == 0) {
    ok = SetUtf8(entry, L"DisplayName", e->Product) &&
         SetUtf8(entry, L"DisplayVersion", e->Version) &&
         SetUtf8(entry, L"Publisher", e->Publisher) &&
         SetText(entry, L"InstallLocation", e->Folder) &&
         SetText(entry, L"DisplayIcon", icon ? icon : uninstaller) &&
         SetNumber(entry, L"EstimatedSize", (DWORD)((bytes + 1023) / 1024)) &&
         SetText(entry, L"InstallDate", date) &&
         SetNumber(entry, L"NoModify", record->Modifier ? 0 : 1) &&
         SetNumber(entry, L"NoRepair", 0);
    /* With components, the installer's copy that changes them. */
    if (ok && record->Modifier) {
      WCHAR* modifier = JoinPath(e->Folder, record->Modifier);
      WCHAR* quoted = modifier ? (WCHAR*)malloc((wcslen(modifier) + 3) * sizeof(WCHAR)) : 0;
      if (quoted) {
        quoted[0] = L'"';
        wcscpy(quoted + 1, modifier);
        wcscat(quoted, L"\"");
      }
      ok = quoted && SetText(entry, L"ModifyPath", quoted);
      free(modifier);
      free(quoted);
    }
    wsprintfW(command, L"\"%s\"", uninstaller);
    ok = ok && SetText(entry, L"UninstallString", command);
    wsprintfW(command, L"\"%s\" /S", uninstaller);
    ok = ok && SetText(entry, L"QuietUninstallString", command);
    RegCloseKey(entry);
  }
  free(key);
  free(uninstaller);
  free(icon);
  free(command);
  return ok;
}

int DeleteUninstallEntry(const char* id, int machine, int x64) {
  WCHAR* key = EntryKey(id);
  int ok = key && RegDeleteKeyExW(ScopeRoot(machine), key, ScopeView(machine, x64), 0) == 0;
  free(key);
  return ok;
}

int ProgramsFolder(int machine, WCHAR* folder) {
  return SUCCEEDED(SHGetFolderPathW(0, machine ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS, 0,
                                    SHGFP_TYPE_CURRENT, folder));
}

int DesktopFolder(int machine, WCHAR* folder) {
  return SUCCEEDED(
      SHGetFolderPathW(0, machine ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOPDIRECTORY, 0,
                       SHGFP_TYPE_CURRENT, folder));
}

int CreateShortcut(const WCHAR* link, const WCHAR* target, const WCHAR* folder) {
  IShellLinkW* shell = 0;
  IPersistFile* file = 0;
  int ok = 0;
  HRESULT init = CoInitializeEx(0, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(CoCreateInstance(&CLSID_ShellLink, 0, CLSCTX_INPROC_SERVER, &IID_IShellLinkW,
                                 (void**)&shell))) {
    IShellLinkW_SetPath(shell, target);
    IShellLinkW_SetWorkingDirectory(shell, folder);
    if (SUCCEEDED(IShellLinkW_QueryInterface(shell, &IID_IPersistFile, (void**)&file))) {
      ok = SUCCEEDED(IPersistFile_Save(file, link, TRUE));
      IPersistFile_Release(file);
    }
    IShellLinkW_Release(shell);
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return ok;
}

/* The name of the id's install lock, with suffix: one name per id on the whole machine, so
 * that a user install and a machine install of one product do not run at once either.
 * Backslashes are not allowed after the namespace. Null when the id is too long for it. */
static WCHAR* LockName(const char* id, const WCHAR* suffix) {
  WCHAR* wide = WideFromUtf8(id);
  WCHAR* name = wide && wcslen(wide) <= 200 ? (WCHAR*)malloc(300 * sizeof(WCHAR)) : 0;
  WCHAR* p;
  if (name) {
    wsprintfW(name, L"Global\\SetupKitInstall-%s%s", wide, suffix);
    for (p = name + 7; *p; ++p)
      if (*p == L'\\') *p = L'_';
  }
  free(wide);
  return name;
}

int TakeInstallLock(Engine* e) {
  /* A semaphore of one count, not a mutex: a mutex is its thread's, while the uninstaller's
   * first process hands this lock to its second, which releases it at its end. When every
   * process holding it has ended (killed, say), the object goes and the next run makes it
   * afresh. */
  WCHAR* name = LockName(e->Id, L"");
  WCHAR* finishingName = LockName(e->Id, L"-finishing");
  HANDLE finishing;
  DWORD waited;
  e->Lock = name ? CreateSemaphoreW(0, 1, 1, name) : 0;
  free(name);
  waited = e->Lock ? WaitForSingleObject(e->Lock, 0) : WAIT_FAILED;
  /* An uninstaller that has reported its result removes its own uninstall.exe and the folders
   * once its first process has ended: a moment, which a run started right after it waits. */
  if (waited == WAIT_TIMEOUT && finishingName &&
      (finishing = OpenEventW(SYNCHRONIZE, FALSE, finishingName)) != 0) {
    waited = WaitForSingleObject(e->Lock, 60000);
    CloseHandle(finishing);
  }
  free(finishingName);
  if (waited == WAIT_OBJECT_0) return 1;
  if (e->Lock) CloseHandle(e->Lock);
  e->Lock = 0;
  return 0;
}

void ReleaseInstallLock(HANDLE lock) {
  if (!lock) return;
  ReleaseSemaphore(lock, 1, 0);
  CloseHandle(lock);
}

HANDLE MarkFinishing(const char* id) {
  WCHAR* name = LockName(id, L"-finishing");
  HANDLE mark = name ? CreateEventW(0, TRUE, FALSE, name) : 0;
  free(name);
  return mark;
}
