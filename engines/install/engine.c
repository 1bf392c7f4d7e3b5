/* The install engine's entry: setup.exe hands it the package and the command tail. The data
 * region says what this run is: a payload of files makes it the installer, an install record
 * makes it the uninstaller (uninstall.exe is a package of this same engine). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/install.h"
#include "engines/install/rules.h"

HMODULE EngineModule;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) EngineModule = instance;
  return TRUE;
}

int AskBox(Engine* e, const char* text, UINT flags) {
  WCHAR* wide = WideFromUtf8(text);
  WCHAR* caption = WideFromUtf8(e->Product && e->Product[0] ? e->Product : "Setup");
  int answer = MessageBoxW(e->Window, wide ? wide : L"", caption ? caption : L"Setup",
                           flags | (e->Window ? 0 : MB_SETFOREGROUND));
  free(wide);
  free(caption);
  return answer;
}

/* The package is held until the end, with no write or delete sharing, so that nobody swaps it
 * while it is read; and it must be the running program's own file (or the package it names). */
static int HoldPackage(Engine* e) {
  BY_HANDLE_FILE_INFORMATION held, own;
  WCHAR self[MAX_PATH];
  HANDLE program;
  int same;
  e->PackageLock =
      CreateFileA(e->PackagePath, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  if (e->PackageLock == INVALID_HANDLE_VALUE) {
    Fail(e,
         "cannot open the setup program %s for reading; copy it to a local folder and run it "
         "from there",
         e->PackagePath);
    return 0;
  }
  if (!SetupKitOpenPackage(e->PackagePath, &e->Package)) {
    Fail(e, "the setup program %s is damaged (%s); download it again", e->PackagePath,
         SetupKitProblemText(e->Package.Problem));
    return 0;
  }
  if (e->Package.HasStoredName) return 1;
  GetModuleFileNameW(0, self, MAX_PATH);
  program = CreateFileW(self, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                        OPEN_EXISTING, 0, 0);
  same = program != INVALID_HANDLE_VALUE && GetFileInformationByHandle(program, &own) &&
         GetFileInformationByHandle(e->PackageLock, &held) &&
         own.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
         own.nFileIndexHigh == held.nFileIndexHigh && own.nFileIndexLow == held.nFileIndexLow;
  if (program != INVALID_HANDLE_VALUE) CloseHandle(program);
  if (!same)
    Fail(e, "the package %s is not the running setup program; run it directly", e->PackagePath);
  return same;
}

char* ReadRecordText(SetupKitPackage* package, size_t* size) {
  size_t magic = strlen(InstallRecordMagic);
  char* text;
  if (package->DataSize < magic || package->DataSize > (64u << 20)) return 0;
  text = (char*)malloc(package->DataSize + 1);
  if (!text) return 0;
  if (SetupKitReadData(package, 0, text, package->DataSize) != package->DataSize ||
      memcmp(text, InstallRecordMagic, magic) != 0) {
    free(text);
    return 0;
  }
  *size = package->DataSize;
  return text;
}

/* The installed version of this id, when there is one: its folder and scope are reused, its
 * record read from its uninstaller. */
static void FindUpgrade(Engine* e, WCHAR* folder) {
  int machine = 0, x64 = 0;
  WCHAR* uninstaller;
  SetupKitPackage package;
  if (!FindInstalled(e->Id, &machine, &x64, folder, PATH_CAPACITY)) {
    folder[0] = 0;
    return;
  }
  e->Upgrade = 1;
  e->Machine = machine;
  e->X64 = x64;
  uninstaller = JoinPath(folder, "uninstall.exe");
  if (uninstaller && SetupKitOpenPackageW(uninstaller, &package)) {
    size_t size;
    char* text = ReadRecordText(&package, &size);
    if (text) e->HasOldRecord = ParseInstallRecord(text, size, &e->OldRecord);
    free(text);
    SetupKitClosePackage(&package);
  }
  free(uninstaller);
}

static int ChooseFolder(Engine* e) {
  WCHAR* found = (WCHAR*)malloc(PATH_CAPACITY * sizeof(WCHAR));
  const char* problem;
  int ok = 0;
  if (!found) return 0;
  FindUpgrade(e, found);
  e->Folder = (WCHAR*)calloc(PATH_CAPACITY, sizeof(WCHAR));
  if (!e->Folder) goto done;
  if (e->Switches.Folder[0]) {
    WCHAR* given = WideFromAnsi(e->Switches.Folder);
    if (!given || !GetFullPathNameW(given, PATH_CAPACITY, e->Folder, 0)) e->Folder[0] = 0;
    free(given);
  } else if (found[0]) {
    wcscpy(e->Folder, found);
  } else if (!DefaultFolder(e, e->Folder, PATH_CAPACITY)) {
    e->Folder[0] = 0;
  }
  DropClosingBackslashes(e->Folder);
  problem = e->Folder[0] ? FolderProblem(e->Folder) : "no install folder could be formed";
  if (*problem) {
    char* folder = Utf8FromWide(e->Folder);
    Fail(e, "cannot install into %s: %s", folder ? folder : "?", problem);
    free(folder);
    goto done;
  }
  ok = 1;
done:
  free(found);
  return ok;
}

static int ReadProduct(Engine* e) {
  SetupKitPayloadError error;
  if (SetupKitOpenPayload(&e->Package, &e->Payload, &error) != SetupKitPayloadOk) {
    Fail(e, "%s", error.Message);
    return 0;
  }
  e->Info = SetupKitPayloadGetInfo(e->Payload);
  e->Product = e->Info->Product;
  e->Version = e->Info->ProductVersion;
  e->Publisher = e->Info->Publisher;
  e->Id = e->Info->Id[0] ? e->Info->Id : e->Product;
  e->Machine = strcmp(e->Info->Scope, "machine") == 0;
  e->X64 = strcmp(e->Info->Arch, "x64") == 0;
  if (!e->Product[0] || !e->Version[0]) {
    Fail(e, "the package names no product or version; pack it with --product and --version");
    return 0;
  }
  LogLine(e, "product: %s %s (id %s, %s scope)", e->Product, e->Version, e->Id,
          e->Machine ? "machine" : "user");
  return 1;
}

static int CheckVersion(Engine* e) {
  const char* installed = e->HasOldRecord ? e->OldRecord.Version : "";
  int order;
  if (!e->Upgrade || !installed[0]) return 1;
  order = CompareVersions(e->Version, installed);
  if (order < 0 && !e->Switches.AllowDowngrade) {
    Fail(e,
         "version %s is installed, newer than %s; run setup with /ALLOWDOWNGRADE to install "
         "%s over it",
         installed, e->Version, e->Version);
    e->Result = RESULT_NEWER_INSTALLED;
    return 0;
  }
  LogLine(e, "%s %s over %s",
          order == 0 ? "repair of" : (order > 0 ? "upgrade to" : "downgrade to"), e->Version,
          installed);
  return 1;
}

/* The process's peak memory, for the log: what the budget of 512 MiB is measured against. */
static void LogPeakMemory(Engine* e) {
  typedef struct Counters {
    DWORD cb, PageFaultCount;
    SIZE_T PeakWorkingSetSize, WorkingSetSize, QuotaPeakPagedPoolUsage, QuotaPagedPoolUsage,
        QuotaPeakNonPagedPoolUsage, QuotaNonPagedPoolUsage, PagefileUsage, PeakPagefileUsage;
  } Counters;
  typedef BOOL(WINAPI * GetMemoryInfoFn)(HANDLE, Counters*, DWORD);
  GetMemoryInfoFn get = (GetMemoryInfoFn)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                                               "K32GetProcessMemoryInfo");
  Counters counters;
  memset(&counters, 0, sizeof counters);
  counters.cb = sizeof counters;
  if (get && get(GetCurrentProcess(), &counters, sizeof counters))
    LogLine(e, "peak memory: %lu MiB in use, %lu MiB committed",
            (unsigned long)(counters.PeakWorkingSetSize >> 20),
            (unsigned long)(counters.PeakPagefileUsage >> 20));
}

static void ShowFailure(Engine* e) {
  char text[1200];
  if (e->Switches.Silent || e->Result == RESULT_INSTALLED || e->Result == RESULT_CANCELLED) return;
  _snprintf(text, sizeof text - 1, "Setup failed: %s", e->Reason);
  text[sizeof text - 1] = 0;
  AskBox(e, text, MB_OK | MB_ICONERROR);
}

SETUPKIT_ENGINE_ENTRY(packagePath, commandTail) {
  Engine* e = (Engine*)calloc(1, sizeof(Engine));
  int parsed;
  size_t recordSize;
  char* recordText;
  if (!e) {
    SetupKitReportResult(RESULT_FAILED);
    return 1;
  }
  e->Log = INVALID_HANDLE_VALUE;
  e->PackageLock = INVALID_HANDLE_VALUE;
  e->PackagePath = packagePath;
  parsed = ParseInstallSwitches(commandTail, &e->Switches);
  e->Interactive = !e->Switches.Silent && !e->Switches.ProgressOnly;
  if (!parsed) {
    OpenLog(e);
    Fail(e, "%s", e->Switches.Error);
  } else if (e->Switches.Help) {
    if (!e->Switches.Silent) {
      WCHAR* usage = WideFromUtf8(InstallUsageText);
      MessageBoxW(0, usage, L"Setup", MB_OK | MB_ICONINFORMATION);
      free(usage);
    }
    free(e);
    return 0;
  } else if (HoldPackage(e) && (recordText = ReadRecordText(&e->Package, &recordSize)) != 0) {
    InstallRecord record;
    if (ParseInstallRecord(recordText, recordSize, &record)) {
      e->Id = record.Id;
      e->Product = record.Product;
      OpenLog(e);
      RunUninstall(e, &record);
      FreeInstallRecord(&record);
    } else {
      OpenLog(e);
      Fail(e, "the uninstaller %s is damaged; remove the folder by hand", packagePath);
    }
    free(recordText);
  } else if (e->Result == RESULT_INSTALLED) {
    /* The log is opened once the id is known, so that /LOG alone can name its file after it. */
    if (ReadProduct(e)) {
      OpenLog(e);
      LogLine(e, "product: %s %s", e->Product, e->Version);
      if (!TakeInstallMutex(e)) {
        Fail(e, "another installation of %s is running; wait for it to end and run setup again",
             e->Id);
        e->Result = RESULT_ANOTHER_RUNNING;
      } else if (ChooseFolder(e) && CheckVersion(e)) {
        if (e->Switches.Silent)
          RunInstall(e);
        else
          RunWizard(e);
      }
    } else {
      OpenLog(e);
    }
  } else {
    OpenLog(e);
  }
  ShowFailure(e);
  if (e->Log != INVALID_HANDLE_VALUE) {
    LogPeakMemory(e);
    FinishLog(e);
  }
  if (e->Mutex) {
    ReleaseMutex(e->Mutex);
    CloseHandle(e->Mutex);
  }
  if (e->HasOldRecord) FreeInstallRecord(&e->OldRecord);
  SetupKitClosePayload(e->Payload);
  SetupKitClosePackage(&e->Package);
  if (e->PackageLock != INVALID_HANDLE_VALUE) CloseHandle(e->PackageLock);
  SetupKitReportResult(e->Result);
  free(e->Folder);
  free(e->LogFile);
  free(e);
  return 0;
}
