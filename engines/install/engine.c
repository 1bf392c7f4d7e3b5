/* The install engine's entry: setup.exe hands it the package and the command tail. The data
 * region says what this run is: a payload of files makes it the installer, an install record
 * makes it the uninstaller (uninstall.exe is a package of this same engine). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/command_line.h"
#include "engines/install/install.h"
#include "engines/install/rules.h"

/* The package is held until the end, with no write or delete sharing, so that nobody swaps it
 * while it is read; and it must be the running program's own file (or the package it names). */
static int HoldPackage(Engine* e) {
  BY_HANDLE_FILE_INFORMATION held, own;
  WCHAR* self = 0;
  WCHAR* longSelf;
  DWORD capacity = MAX_PATH, n = 0;
  HANDLE program;
  int same;
  e->PackageLock =
      CreateFileA(e->PackagePath, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  if (e->PackageLock == INVALID_HANDLE_VALUE) {
    Fail(e,
         "cannot open the setup program %s for reading; copy it to a local folder and run it "
         "from there",
         e->PackagePath);
    TellUser(e, TextPackageUnreadable, e->PackagePath, 0);
    return 0;
  }
  if (!SetupKitOpenPackage(e->PackagePath, &e->Package)) {
    Fail(e, "the setup program %s is damaged (%s); download it again", e->PackagePath,
         SetupKitProblemText(e->Package.Problem));
    TellUser(e, TextPackageDamaged, 0, 0);
    return 0;
  }
  if (e->Package.HasStoredName) return 1;
  /* The program's path may be past MAX_PATH: the buffer grows until the whole path fits. */
  for (; capacity <= PATH_CAPACITY * 2; capacity *= 2) {
    WCHAR* grown = (WCHAR*)realloc(self, capacity * sizeof(WCHAR));
    if (!grown) break;
    self = grown;
    n = GetModuleFileNameW(0, self, capacity);
    if (n < capacity) break;
    n = 0;
  }
  longSelf = n ? SetupKitLongPathW(self) : 0;
  program = longSelf
                ? CreateFileW(longSelf, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              0, OPEN_EXISTING, 0, 0)
                : INVALID_HANDLE_VALUE;
  free(self);
  free(longSelf);
  same = program != INVALID_HANDLE_VALUE && GetFileInformationByHandle(program, &own) &&
         GetFileInformationByHandle(e->PackageLock, &held) &&
         own.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
         own.nFileIndexHigh == held.nFileIndexHigh && own.nFileIndexLow == held.nFileIndexLow;
  if (program != INVALID_HANDLE_VALUE) CloseHandle(program);
  if (!same) {
    Fail(e, "the package %s is not the running setup program; run it directly", e->PackagePath);
    TellUser(e, TextPackageNotSelf, e->PackagePath, 0);
  }
  return same;
}

/* The scope of this run and, when the id is installed in it, the folder its entry names: the
 * plan says which hives this run trusts (rules.h), the first that holds the id decides, else
 * the package's default. Returns 0 (the failure set) for a switch the package cannot follow. */
static int FindScope(Engine* e, WCHAR* folder, int* found) {
  ScopePlan plan = PlanScope(e->PackageScope, e->Switches.Scope, IsElevated(e));
  int i, x64 = 0;
  /* The package's view, unless an install found in the other one says otherwise. */
  e->X64 = strcmp(e->Info->Arch, "x64") == 0;
  *found = 0;
  folder[0] = 0;
  if (plan.Problem) {
    Fail(e, "%s", plan.Problem);
    return 0;
  }
  e->Machine = plan.Fallback == ScopeMachine;
  for (i = 0; i < plan.PlaceCount && !*found; ++i)
    if (FindInstalled(e->Id, plan.Places[i] == ScopeMachine, &x64, folder, PATH_CAPACITY)) {
      *found = 1;
      e->Machine = plan.Places[i] == ScopeMachine;
      e->X64 = x64;
    }
  return 1;
}

/* The installed version of this id, when there is one: its scope is reused, its record read
 * from its uninstaller, and the folder that record names reused. */
static int FindUpgrade(Engine* e, WCHAR* folder) {
  int found;
  WCHAR* uninstaller;
  WCHAR* longUninstaller;
  SetupKitPackage package;
  if (!FindScope(e, folder, &found)) return 0;
  if (!found) {
    folder[0] = 0;
    return 1;
  }
  e->Upgrade = 1;
  /* A run ended midway there is finished or undone before its record is read, by the run that
   * installs: not by one that hands the install to an elevated run. */
  if (!*FolderProblem(folder) && ElevationFor(e->Machine ? ScopeMachine : ScopeUser, IsElevated(e),
                                              e->Switches.Relaunched) == ElevationNotNeeded)
    HealFolder(e, folder, 0);
  uninstaller = JoinPath(folder, "uninstall.exe");
  longUninstaller = uninstaller ? SetupKitLongPathW(uninstaller) : 0;
  if (longUninstaller && SetupKitOpenPackageW(longUninstaller, &package)) {
    e->HasOldRecord = SetupKitReadInstalledRecordW(&package, longUninstaller, &e->OldRecord) ==
                      SetupKitRecordRead;
    /* Another id's uninstaller there is no installed version of this one (the folder is then
     * refused as that product's). */
    if (e->HasOldRecord && _stricmp(e->OldRecord.Id, e->Id) != 0) {
      SetupKitFreeInstallRecord(&e->OldRecord);
      e->HasOldRecord = 0;
    }
    SetupKitClosePackage(&package);
  }
  /* A record of the other scope is not this install's. */
  if (e->HasOldRecord && strcmp(e->OldRecord.Scope, e->Machine ? "machine" : "user") != 0) {
    SetupKitFreeInstallRecord(&e->OldRecord);
    e->HasOldRecord = 0;
  }
  /* The record is the truth of where the install is (the uninstaller removes what it names);
   * the entry's InstallLocation, written for Windows' own tools, only leads to the record. */
  if (e->HasOldRecord &&
      !MultiByteToWideChar(CP_UTF8, 0, e->OldRecord.Folder, -1, folder, PATH_CAPACITY))
    folder[0] = 0;
  free(uninstaller);
  free(longUninstaller);
  return 1;
}

/* A package that lets the user choose asks first, in the wizard, when no switch chose: an
 * install there already preselects its scope. The choice is then the run's, as a switch is. */
static int AskScopeFirst(Engine* e) {
  WCHAR* folder;
  InstallScope chosen;
  int found = 0;
  if (e->PackageScope != ScopeBoth || !e->Interactive || e->Switches.Scope != ScopeUnset ||
      e->Switches.Relaunched)
    return 1;
  folder = (WCHAR*)malloc(PATH_CAPACITY * sizeof(WCHAR));
  if (!folder || !FindScope(e, folder, &found)) {
    free(folder);
    return 0;
  }
  free(folder);
  chosen = AskScope(e, e->Machine ? ScopeMachine : ScopeUser);
  if (chosen == ScopeUnset) {
    e->Result = RESULT_CANCELLED;
    return 0;
  }
  LogLine(e, "scope chosen: %s", chosen == ScopeMachine ? "all users" : "current user");
  e->Switches.Scope = chosen;
  e->ScopeAsked = 1;
  return 1;
}

static int ChooseFolder(Engine* e) {
  WCHAR* found = (WCHAR*)malloc(PATH_CAPACITY * sizeof(WCHAR));
  const char* problem;
  int ok = 0;
  if (!found) return 0;
  if (!FindUpgrade(e, found)) {
    free(found);
    return 0;
  }
  e->Folder = (WCHAR*)calloc(PATH_CAPACITY, sizeof(WCHAR));
  if (!e->Folder) goto done;
  if (e->Switches.Folder[0]) {
    WCHAR* given = WideFromUtf8(e->Switches.Folder);
    problem = AcceptFolder(e, given ? given : L"");
    free(given);
  } else {
    if (!found[0] && !DefaultFolder(e, found, PATH_CAPACITY)) found[0] = 0;
    problem = AcceptFolder(e, found);
  }
  if (*problem) {
    char* folder = Utf8FromWide(e->Folder);
    Fail(e, "cannot install into %s: %s", folder ? folder : "?", problem);
    TellUser(e, TextFolderUnusable, FolderProblemText(e, problem), 0);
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
    TellUser(e, TextPackageDamaged, 0, 0);
    return 0;
  }
  e->Info = SetupKitPayloadGetInfo(e->Payload);
  /* The author's texts, checked by pack, their form again by the payload's reader; without
   * memory, or packed for another engine's keys, the tables' texts hold. */
  if (e->Info->Texts[0])
    e->AuthorsTexts = ApplyAuthorsTexts(&e->Texts, e->Info->Texts, strlen(e->Info->Texts)) ? 1 : -1;
  e->Product = e->Info->Product;
  e->Version = e->Info->ProductVersion;
  e->Publisher = e->Info->Publisher;
  e->Id = SetupKitProductId(e->Info->Id, e->Product);
  e->PackageScope = ScopeFromText(e->Info->Scope);
  e->Machine = e->PackageScope == ScopeMachine;
  e->X64 = strcmp(e->Info->Arch, "x64") == 0;
  if (e->PackageScope == ScopeUnset) {
    Fail(e, "the package names an unknown scope %s; pack it with --scope user, machine or both",
         e->Info->Scope);
    return 0;
  }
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
    /* The user is told what they can do; the switch is for deployment tools, in the docs. */
    TellUser(e, TextDowngrade, installed, e->Version);
    return 0;
  }
  LogLine(e, "%s %s over %s",
          order == 0 ? "repair of" : (order > 0 ? "upgrade to" : "downgrade to"), e->Version,
          installed);
  return 1;
}

/* /REPAIR puts back the files of the version installed, and does nothing else. */
static int CheckRepair(Engine* e) {
  if (!e->Switches.Repair) return 1;
  if (e->Upgrade && e->HasOldRecord && CompareVersions(e->Version, e->OldRecord.Version) == 0)
    return 1;
  Fail(e,
       "there is nothing to repair: %s %s is not installed; run setup without /REPAIR to "
       "install it",
       e->Product, e->Version);
  return 0;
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
  if (e->Switches.Silent || e->HandedOff || e->Told || e->Result == RESULT_INSTALLED ||
      e->Result == RESULT_CANCELLED)
    return;
  if (e->TellKey)
    AskKey(e, (TextKey)e->TellKey, e->TellArgs[0], e->TellArgs[1], MB_OK | MB_ICONERROR);
  else
    AskKey(e, TextSetupFailed, e->Reason, 0, MB_OK | MB_ICONERROR);
}

/* The uninstaller's run: the package's data region is its install record, which holds the
 * strings e points to until the run has ended. */
static void RunFromRecord(Engine* e, SetupKitInstallRecord* record) {
  e->Id = record->Id;
  e->Product = record->Product;
  if (record->Texts) e->AuthorsTexts = ApplyRecordTexts(&e->Texts, record->Texts) == 1 ? 1 : -1;
  OpenLog(e);
  LogLanguage(e);
  /* uninstall.exe is the installing package's stub: for a package that let its user choose,
   * one that runs with the user's rights. Removing an install for all users needs more, so it
   * starts again elevated; the package is let go first, since the elevated run's second step
   * moves it out of the folder (which only administrators may write). */
  switch (ElevationFor(strcmp(record->Scope, "machine") == 0 ? ScopeMachine : ScopeUser,
                       IsElevated(e), e->Switches.Relaunched)) {
    case ElevationRelaunch:
      SetupKitClosePackage(&e->Package);
      CloseHandle(e->PackageLock);
      e->PackageLock = INVALID_HANDLE_VALUE;
      RunAgainForScope(e, ScopeMachine);
      return;
    case ElevationMissing:
      Fail(e,
           "removing an installation for all users needs administrator rights; run the "
           "uninstaller as an administrator");
      return;
    case ElevationNotNeeded:
      break;
  }
  RunUninstall(e, record);
}

/* An install for all users from a run without administrator rights is the elevated run's to
 * do: it starts again through the consent prompt, and its result is this one's. A user
 * install never asks for elevation. */
static void RunForScope(Engine* e) {
  switch (
      ElevationFor(e->Machine ? ScopeMachine : ScopeUser, IsElevated(e), e->Switches.Relaunched)) {
    case ElevationRelaunch:
      RunAgainForScope(e, ScopeMachine);
      return;
    case ElevationMissing:
      Fail(e,
           "installing for all users needs administrator rights, which this run does not "
           "have; run setup as an administrator, or with /CURRENTUSER where it allows it");
      return;
    case ElevationNotNeeded:
      break;
  }
  LogLine(e, "scope: %s", e->Machine ? "all users" : "current user");
  if (e->Switches.Silent)
    RunInstall(e);
  else
    RunWizard(e);
}

/* The installer's run: the package's data region is a payload of files. */
/* A per-user install run as SYSTEM would install into SYSTEM's own profile: refused once the
 * run's scope is known. */
static int ScopeRunAllowed(Engine* e) {
  WCHAR* sid = TokenUserSid();
  const char* problem = ScopeRunProblem(e->Machine, sid);
  free(sid);
  if (*problem) Fail(e, "%s", problem);
  return !*problem;
}

static void RunFromPayload(Engine* e) {
  int read = ReadProduct(e);
  /* The log is opened once the id is known, so that /LOG alone can name its file after it. */
  OpenLog(e);
  if (!read) return;
  LogLine(e, "product: %s %s", e->Product, e->Version);
  LogLanguage(e);
  if (!TakeInstallLock(e)) {
    Fail(e, "another installation of %s is running; wait for it to end and run setup again", e->Id);
    e->Result = RESULT_ANOTHER_RUNNING;
    TellUser(e, TextAnotherInstall, e->Product, 0);
  } else if (AskScopeFirst(e) && ChooseFolder(e) && ScopeRunAllowed(e) && CheckVersion(e) &&
             CheckRepair(e) && ChooseTasks(e)) {
    RunForScope(e);
  }
}

/* The record of the uninstaller this run may be: its own data region, or the file beside it. */
static SetupKitRecordStatus ReadOwnRecord(Engine* e, SetupKitInstallRecord* record) {
  WCHAR* self = WideFromAnsi(e->PackagePath);
  SetupKitRecordStatus status =
      self ? SetupKitReadInstalledRecordW(&e->Package, self, record) : SetupKitRecordDamaged;
  free(self);
  return status;
}

/* /?: captioned with the product's setup title when the package names one; nothing read here
 * is a failure of the run. */
static void ShowUsage(Engine* e) {
  char* title = 0;
  if (e->Switches.Silent) return;
  if (HoldPackage(e) && ReadProduct(e))
    title = FormatKey(e, TextWindowTitle, e->Product, e->Version);
  ShowUsageBox(e, title ? title : GetText(&e->Texts, TextSetupCaption));
  free(title);
  e->Told = 1;
}

static void EndRun(Engine* e) {
  ShowFailure(e);
  if (e->Log != INVALID_HANDLE_VALUE) {
    LogPeakMemory(e);
    FinishLog(e);
  }
  ReleaseInstallLock(e->Lock);
  if (e->HasOldRecord) SetupKitFreeInstallRecord(&e->OldRecord);
  SetupKitClosePayload(e->Payload);
  SetupKitClosePackage(&e->Package);
  if (e->PackageLock != INVALID_HANDLE_VALUE) CloseHandle(e->PackageLock);
  FreeComponents(e);
  free(e->Folder);
  free(e->LogFile);
  free(e->CommandTail);
  FreeTexts(&e->Texts);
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
  /* The switches are read from the wide command line, so /D= and /LOG= take any name; a run
   * started again is given the same text. */
  e->CommandTail = ProcessCommandTailUtf8(commandTail);
  parsed = ParseInstallSwitches(e->CommandTail ? e->CommandTail : "", &e->Switches);
  if (!e->CommandTail) {
    parsed = 0;
    strcpy(e->Switches.Error, "out of memory");
  }
  e->Interactive = !e->Switches.Silent && !e->Switches.ProgressOnly;
  InitTexts(&e->Texts,
            e->Switches.Language >= 0 ? (TextLanguage)e->Switches.Language : UserTextLanguage());
  if (!parsed) {
    OpenLog(e);
    Fail(e, "%s", e->Switches.Error);
  } else if (e->Switches.Help) {
    ShowUsage(e);
  } else if (!HoldPackage(e)) {
    OpenLog(e);
  } else if ((status = ReadOwnRecord(e, &record)) == SetupKitRecordRead) {
    RunFromRecord(e, &record);
  } else if (status == SetupKitRecordDamaged) {
    OpenLog(e);
    Fail(e,
         "the uninstaller %s is damaged, or its record " SETUPKIT_RECORD_FILE
         " beside it is missing or another's; remove the folder by hand",
         packagePath);
    TellUser(e, TextUninstallerDamaged, packagePath, 0);
  } else {
    RunFromPayload(e);
  }
  EndRun(e);
  if (status == SetupKitRecordRead) SetupKitFreeInstallRecord(&record);
  SetupKitReportResult(e->Result);
  free(e);
  return 0;
}
