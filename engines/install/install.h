/* The install engine's shared state and the routines its files offer one another. One Engine
 * lives for one run of Setup; the window's thread and the worker that installs share it. */
#ifndef SETUP_INSTALL_INSTALL_H
#define SETUP_INSTALL_INSTALL_H

#include <windows.h>

#include <setupkit/engine.h>
#include <setupkit/files.h>
#include <setupkit/install_record.h>
#include <setupkit/payload.h>
#include <setupkit/result.h>

#include "engines/install/switches.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Characters of a path buffer: the longest path Windows has, terminator included. */
#define PATH_CAPACITY 32768

/* The result codes deployment tools read (the ones other installers use): the installer's exit
 * status, reported through the kit, and the log's result line. Every code but 0 and 1602 is a
 * failure with a reason. The engine never needs a restart, so it never gives 3010. */
#define RESULT_INSTALLED SETUPKIT_RESULT_SUCCESS
#define RESULT_CANCELLED SETUPKIT_RESULT_CANCELLED
#define RESULT_FAILED SETUPKIT_RESULT_FAILED
#define RESULT_ANOTHER_RUNNING SETUPKIT_RESULT_ANOTHER_RUNNING
#define RESULT_NEWER_INSTALLED SETUPKIT_RESULT_NEWER_INSTALLED

typedef struct Engine {
  InstallSwitches Switches;
  const char* PackagePath;
  HANDLE PackageLock; /* the package, held without write or delete sharing until the end */
  SetupKitPackage Package;
  SetupKitPayload* Payload;
  const SetupKitPayloadInfo* Info;
  /* The product fields, UTF-8; Id and Scope with their defaults applied. */
  const char* Product;
  const char* Version;
  const char* Publisher;
  const char* Id;
  int Machine;   /* scope machine: Program Files and HKLM */
  int X64;       /* arch x64: the 64-bit Program Files and registry view */
  WCHAR* Folder; /* the install folder, full, no closing backslash */
  /* The install there already, when there is one. */
  int Upgrade;
  SetupKitInstallRecord OldRecord;
  int HasOldRecord;
  HANDLE Log;
  WCHAR* LogFile; /* the log's full path, null when there is none */
  HANDLE Mutex;
  HWND Window;     /* the wizard, null when none */
  int Interactive; /* questions may be asked (neither /S nor /P) */
  volatile LONG Cancel;
  int Result;
  char Reason[1024]; /* the failure, UTF-8, named in the result line */
  /* Progress for the window: bytes extracted of all, files put into place of all, and the
   * file last handled. */
  volatile LONG64 Done;
  LONG64 Total;
  volatile LONG Placed;
  WCHAR Current[MAX_PATH];
} Engine;

/* Text conversion; results on the heap (free with free()), null when memory ran out. */
WCHAR* WideFromUtf8(const char* text);
char* Utf8FromWide(const WCHAR* text);
WCHAR* WideFromAnsi(const char* text);
/* folder + "\" + relative (UTF-8 relative with '/' or '\' between names), '/' made '\'. */
WCHAR* JoinPath(const WCHAR* folder, const char* relative);
/* Drops a full path's closing backslashes; a drive's root ("C:\") keeps its own. */
void DropClosingBackslashes(WCHAR* path);

/* The log (log.c). Lines are UTF-8 and written at once, so that a log read while the engine
 * runs, or after it was killed, holds every line so far. */
void OpenLog(Engine* e);
void LogLine(Engine* e, const char* format, ...);
/* Sets the result, writes the result line (the log's last) and closes the log. */
void FinishLog(Engine* e);
void Fail(Engine* e, const char* format, ...);

/* Files and folders (files.c), all through SetupKitLongPathW. */
int PathExists(const WCHAR* path);
int IsDirectory(const WCHAR* path);
int IsReparsePoint(const WCHAR* path);
/* Removes a folder that is empty; 0 when it is not (or cannot be removed). */
int RemoveEmptyFolder(const WCHAR* path);
/* Removes a tree this engine made (the staging folder), never following a link inside it. */
void RemoveTree(const WCHAR* path);
int DeleteFileForce(const WCHAR* path);
int MoveFileReplace(const WCHAR* from, const WCHAR* to);
/* Whether another program has path open in a way that stops it being replaced. */
int IsFileInUse(const WCHAR* path);
/* Whether the file at path is the one the record holds: its size, then its time when the
 * record has one, else (or when the time moved) its SHA-256; *time (may be null) gets its
 * last-write time when its size matched. A link at path is no match. */
int InstalledAsRecorded(const WCHAR* path, const SetupKitRecordFile* file, uint64_t* time);

/* The machine (system.c). */
/* Fills folder with the default install folder for the scope and product. */
int DefaultFolder(const Engine* e, WCHAR* folder, size_t capacity);
/* Empty string when the folder may be used, else why not (English). */
const char* FolderProblem(const WCHAR* folder);
/* Takes a folder as it arrives (the /D= switch, the wizard's field, the installed or default
 * folder): made full, its closing backslashes dropped, into e->Folder (PATH_CAPACITY
 * characters), then judged. Empty string when it may be used, else why not (English). */
const char* AcceptFolder(Engine* e, const WCHAR* given);
HKEY ScopeRoot(int machine);
REGSAM ScopeView(int machine, int x64);
/* Looks for an installed id: fills *machine, *x64 and folder (capacity characters, the folder
 * its uninstall.exe lies in) from its uninstall entry. Returns 1 when found. */
int FindInstalled(const char* id, int* machine, int* x64, WCHAR* folder, size_t capacity);
int WriteUninstallEntry(Engine* e, const SetupKitInstallRecord* record, uint64_t bytes);
int DeleteUninstallEntry(const char* id, int machine, int x64);
/* The Start menu's programs folder for the scope. */
int ProgramsFolder(int machine, WCHAR* folder);
int CreateShortcut(const WCHAR* link, const WCHAR* target, const WCHAR* folder);
/* The named mutex that lets one install of an id run at a time; 0 when another holds it. */
int TakeInstallMutex(Engine* e);

/* The install (transaction.c): everything from the folder to the uninstall entry. Sets
 * e->Result and e->Reason. */
void RunInstall(Engine* e);
/* Bytes the install needs on the folder's drive: what the folder page shows and the install
 * checks before it writes anything. */
uint64_t SpaceNeeded(const Engine* e);
/* The uninstaller (uninstall.c): run from uninstall.exe, whose data is record. */
void RunUninstall(Engine* e, SetupKitInstallRecord* record);

/* The window (window.c). Returns once the run is over; the install runs on a worker. */
void RunWizard(Engine* e);

/* What the worker shows (prompt.c). A box owned by the wizard when there is one. */
int AskBox(Engine* e, const char* text, UINT flags);
/* The extraction's progress callback (context is the Engine): what the window shows; entry is
 * the payload entry last handled, or negative. */
void ShowProgress(void* context, uint64_t done, uint64_t total, int32_t entry);
/* The test hook: with SETUP_INSTALL_HOLD naming a file, the install waits after placing its
 * first file until that file exists (and writes "<file>.held" first), so that a test can act
 * while an install is under way; a released file that says "cancel" acts as the Cancel button. */
void HoldForTest(Engine* e);

#ifdef __cplusplus
}
#endif

#endif
