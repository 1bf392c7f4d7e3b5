/* The install engine's entry: setup.exe hands it the package and the command tail. The data
 * region says what this run is: a payload of files makes it the installer, an install record
 * makes it the uninstaller (uninstall.exe is a package of this same engine). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/install.h"
#include "engines/install/rules.h"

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

/* The installed version of this id, when there is one: its scope is reused, its record read
 * from its uninstaller, and the folder that record names reused. */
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
    e->HasOldRecord = SetupKitReadInstallRecord(&package, &e->OldRecord) == SetupKitRecordRead;
    SetupKitClosePackage(&package);
  }
  /* The record is the truth of where the install is (the uninstaller removes what it names);
   * the entry's InstallLocation, written for Windows' own tools, only leads to the record. */
  if (e->HasOldRecord &&
      !MultiByteToWideChar(CP_UTF8, 0, e->OldRecord.Folder, -1, folder, PATH_CAPACITY))
    folder[0] = 0;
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
    problem = AcceptFolder(e, given ? given : L"");
    free(given);
  } else {
    if (!found[0] && !DefaultFolder(e, found, PATH_CAPACITY)) found[0] = 0;
    problem = AcceptFolder(e, found);
  }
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

/* The product fields. Read before the log is open, since /LOG alone names the log after the
 * id; a failure here is the log's first line once it opens. */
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
  e->Id = SetupKitProductId(e->Info->Id, e->Product);
  e->Machine = strcmp(e->Info->Scope, "machine") == 0;
  e->X64 = strcmp(e->Info->Arch, "x64") == 0;
  if (!e->Product[0] || !e->Version[0]) {
    Fail(e, "the package names no product or version; pack it with --product and --version");
    return 0;
  }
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

/* The process's peak memory, for the log: what the budget of 256 MiB is measured against. */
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

/* The uninstaller's run: the package's data region is its install record, which holds the
 * strings e points to until the run has ended. */
static void RunFromRecord(Engine* e, SetupKitInstallRecord* record) {
  e->Id = record->Id;
  e->Product = record->Product;
  OpenLog(e);
  RunUninstall(e, record);
}

/* The installer's run: the package's data region is a payload of files. */
static void RunFromPayload(Engine* e) {
  int read = ReadProduct(e);
  /* The log is opened once the id is known, so that /LOG alone can name its file after it. */
  OpenLog(e);
  if (!read) return;
  LogLine(e, "product: %s %s", e->Product, e->Version);
  if (!TakeInstallMutex(e)) {
    Fail(e, "another installation of %s is running; wait for it to end and run setup again", e->Id);
    e->Result = RESULT_ANOTHER_RUNNING;
  } else if (ChooseFolder(e) && CheckVersion(e)) {
    if (e->Switches.Silent)
      RunInstall(e);
    else
      RunWizard(e);
  }
}

static void ShowUsage(const Engine* e) {
  WCHAR* usage;
  if (e->Switches.Silent) return;
  usage = WideFromUtf8(InstallUsageText);
  MessageBoxW(0, usage, L"Setup", MB_OK | MB_ICONINFORMATION);
  free(usage);
}

static void EndRun(Engine* e) {
  ShowFailure(e);
  if (e->Log != INVALID_HANDLE_VALUE) {
    LogPeakMemory(e);
    FinishLog(e);
  }
  if (e->Mutex) {
    ReleaseMutex(e->Mutex);
    CloseHandle(e->Mutex);
  }
  if (e->HasOldRecord) SetupKitFreeInstallRecord(&e->OldRecord);
  SetupKitClosePayload(e->Payload);
  SetupKitClosePackage(&e->Package);
  if (e->PackageLock != INVALID_HANDLE_VALUE) CloseHandle(e->PackageLock);
  free(e->Folder);
  free(e->LogFile);
}

SETUPKIT_ENGINE_ENTRY(packagePath, commandTail) {
  Engine* e = (Engine*)calloc(1, sizeof(Engine));
  SetupKitInstallRecord record;
  SetupKitRecordStatus status = SetupKitNoRecord;
  int parsed;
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
    ShowUsage(e);
    free(e);
    return 0;
  } else if (!HoldPackage(e)) {
    OpenLog(e);
  } else if ((status = SetupKitReadInstallRecord(&e->Package, &record)) == SetupKitRecordRead) {
    RunFromRecord(e, &record);
  } else if (status == SetupKitRecordDamaged) {
    OpenLog(e);
    Fail(e, "the uninstaller %s is damaged; remove the folder by hand", packagePath);
  } else {
    RunFromPayload(e);
  }
  EndRun(e);
  if (status == SetupKitRecordRead) SetupKitFreeInstallRecord(&record);
  SetupKitReportResult(e->Result);
  free(e);
  return 0;
}
