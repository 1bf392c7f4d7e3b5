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
#include "engines/install/texts.h"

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

typedef struct RunningPrograms RunningPrograms;

typedef struct Engine {
  InstallSwitches Switches;
  Texts Texts;      /* what users read, in the run's language; the log stays English */
  int AuthorsTexts; /* the package's texts: 1 applied over the language's, -1 left out */
  const char* PackagePath;
  char* CommandTail;  /* UTF-8, from the wide command line: what a run started again is given */
  HANDLE PackageLock; /* the package, held without write or delete sharing until the end */
  SetupKitPackage Package;
  SetupKitPayload* Payload;
  const SetupKitPayloadInfo* Info;
  /* The product fields, UTF-8; Id and Scope with their defaults applied. */
  const char* Product;
  const char* Version;
  const char* Publisher;
  const char* Id;
  InstallScope PackageScope; /* what the package allows: user, machine or both */
  int Machine;               /* the scope of this install: machine is Program Files and HKLM */
  int X64;                   /* arch x64: the 64-bit Program Files and registry view */
  WCHAR* Folder;             /* the install folder, full, no closing backslash */
  /* The install there already, when there is one. */
  int Upgrade;
  SetupKitInstallRecord OldRecord;
  int HasOldRecord;
  HANDLE Log;
  WCHAR* LogFile;  /* the log's full path, null when there is none */
  HANDLE Lock;     /* the id's install lock, when taken */
  HWND Window;     /* the wizard, null when none */
  int Interactive; /* questions may be asked (neither /S nor /P) */
  int ScopeAsked;  /* the scope page was shown, in place of the welcome page */
  volatile LONG Cancel;
  int HandedOff; /* a run started again (elevated) did the install; its result is this one's */
  RunningPrograms*
      Running; /* the programs closed to replace their files, started again at the end */
  int Result;
  int Told;              /* the failure was explained in a box of its own */
  char Reason[1024];     /* the failure, UTF-8, named in the result line */
  char FolderWhy[600];   /* AcceptFolder's reason, when it names another product */
  char FolderOther[300]; /* that product's name, for the user's text */
  char FolderText[800];  /* FolderProblemText's text of that reason */
  /* What the failure's box tells the user, when a text of theirs says it better than "Setup
   * failed: <the log's reason>": its key (0 for none) and arguments. */
  int TellKey;
  char TellArgs[2][1024];
  /* Progress for the window: bytes extracted of all, files put into place of all, and the
   * file last handled. */
  volatile LONG64 Done;
  LONG64 Total;
  volatile LONG Placed;
  WCHAR Current[MAX_PATH];
  /* The desktop shortcuts are made: the window's checkbox sets it (OffersDesktopShortcut),
   * /NODESKTOP clears it; by default the installed version's choice, else made. */
  int Desktop;
  /* Components (components.c), null when the package has none: per component whether it is
   * chosen; per payload entry the component it belongs to, -1 for none. */
  unsigned char* Chosen;
  int32_t* EntryComponent;
} Engine;

/* Text conversion; results on the heap (free with free()), null when memory ran out. */
WCHAR* WideFromUtf8(const char* text);
char* Utf8FromWide(const WCHAR* text);
WCHAR* WideFromAnsi(const char* text);
/* The names the engine makes in the install folder for its own work: the staging folder
 * (STAGING_PREFIX<pid>.tmp), a file moved aside (<name>BACKUP_SUFFIX), the uninstaller written
 * beside its place (uninstall.exe<NEW_SUFFIX>) and the journal of a run under way. */
#define STAGING_PREFIX L"~setup-"
#define BACKUP_SUFFIX BackupSuffix
#define NEW_SUFFIX NewSuffix
extern const WCHAR BackupSuffix[], NewSuffix[]; /* ".~setup-old", ".~setup-new" (files.c) */
#define JOURNAL_NAME "~setup-journal"

/* path + suffix on the heap; null when memory ran out. */
WCHAR* WithSuffix(const WCHAR* path, const WCHAR* suffix);
/* folder + "\" + relative (UTF-8 relative with '/' or '\' between names), '/' made '\'. */
WCHAR* JoinPath(const WCHAR* folder, const char* relative);
/* Drops a full path's closing backslashes; a drive's root ("C:\") keeps its own. */
void DropClosingBackslashes(WCHAR* path);

/* The log (log.c). Lines are UTF-8 and written at once, so that a log read while the engine
 * runs, or after it was killed, holds every line so far. */
void OpenLog(Engine* e);
/* Opens the log again at its end, after another run (started by this one) wrote to it. */
void ReopenLog(Engine* e);
void LogLine(Engine* e, const char* format, ...);
/* The run's language, and whether the author's texts are over it. */
void LogLanguage(Engine* e);
/* Sets the result, writes the result line (the log's last) and closes the log. */
void FinishLog(Engine* e);
void Fail(Engine* e, const char* format, ...);
/* Fail with the one text of memory running out. */
void FailNoMemory(Engine* e);

/* Files and folders (files.c), all through SetupKitLongPathW. */
int PathExists(const WCHAR* path);
int IsDirectory(const WCHAR* path);
/* Removes a folder that is empty (the entry itself, never a link's target); 0 when it is not
 * (or cannot be removed). */
int RemoveEmptyFolder(const WCHAR* path);
/* Whether a name between folder and relative (exclusive of the folder, inclusive of the file)
 * is a link, a junction or a second name: then acting on the path would act on what it points
 * at. */
int BehindLink(const WCHAR* folder, const char* relative);
/* The free bytes on the drive of folder, which need not exist yet: the nearest folder above it
 * that does tells. volume (capacity characters) gets that drive's root, as "Q:\". Returns 0
 * when the space cannot be known. */
int FreeSpaceFor(const WCHAR* folder, uint64_t* available, WCHAR* volume, size_t capacity);
/* Removes folder, then up to levels - 1 folders above it, each only when empty and itself in
 * the folder above (no link), stopping at the first that stays. */
void RemoveFolderAndAbove(const WCHAR* folder, unsigned long levels);
/* Removes a tree this engine made (the staging folder), never following a link: its top is
 * checked to be the folder itself, and each entry inside goes as itself. */
void RemoveTree(const WCHAR* path);
/* Removes the entry at path as itself (read-only or not), never what a link there points at. */
int DeleteFileForce(const WCHAR* path);
/* The n-th name the engine tries for an entry of its own, where one planted (or left) at the
 * name is passed by, never opened: stem + tail, then stem-n + tail. */
WCHAR* FreshName(const WCHAR* stem, const WCHAR* tail, unsigned n);
/* The n-th name of the engine's own for path's entry marked with suffix (a backup, a file
 * written new beside): path + suffix, then path + suffix-n. */
WCHAR* SuffixedName(const WCHAR* path, const WCHAR* suffix, unsigned n);
/* Whether a file's name is one of a file moved aside: BACKUP_SUFFIX, a dash and a number after
 * it or not. */
int IsBackupName(const WCHAR* name);
/* How many names are tried before an entry of the engine's own is given up. */
#define FRESH_TRIES 100
/* folder + "\" + name, on the heap. */
WCHAR* JoinWide(const WCHAR* folder, const WCHAR* name);
typedef enum EntryPlace {
  EntryAbsent, /* nothing at the path */
  EntryOwn,    /* the entry is inside folder, reached without a link, a file of one name */
  EntryLinked  /* a link, a junction or a second name on the way: what it reaches is not
                * folder's */
} EntryPlace;
/* Where the entry at path (a path inside folder) lies: checked by what is opened there (its
 * final path, its names, its attributes), not by the path's text. */
EntryPlace EntryIn(const WCHAR* folder, const WCHAR* path);
/* The same for each name on the way from folder to path: EntryLinked when any is a link,
 * EntryAbsent when path is missing (below its folders that are folder's own). */
EntryPlace PathIn(const WCHAR* folder, const WCHAR* path);
int MoveFileReplace(const WCHAR* from, const WCHAR* to);
/* Renames a file or a folder to a name that is not there (never over one). */
int MoveEntry(const WCHAR* from, const WCHAR* to);
/* The full path of what an open handle is (\\?\ form, links resolved), on the heap; null when
 * it cannot be had. */
WCHAR* FinalPathOf(HANDLE handle);
/* Whether another program has path open in a way that stops it being replaced. */
int IsFileInUse(const WCHAR* path);
/* Whether the file at path is the one the record holds: its size, then its time when the
 * record has one, else (or when the time moved) its SHA-256; *time (may be null) gets its
 * last-write time when its size matched. A link at path is no match. */
int InstalledAsRecorded(const WCHAR* path, const SetupKitRecordFile* file, uint64_t* time);
/* An uninstall's quick way with one file: opened once, and removed through that handle when it
 * is the folder's own (top: the folder's final path, SetupKitFolderFinalPathW; relative: path
 * past the folder) and as installed by its size and time. 0, with the file untouched, leaves
 * every other case to the checks that tell them apart (PathIn, InstalledAsRecorded). */
int RemoveWhenAsInstalled(const WCHAR* top, const WCHAR* path, const WCHAR* relative,
                          const SetupKitRecordFile* file);
/* The folder at path removed when it is the folder's own (top and relative as above) and empty,
 * through the one handle that checked it. */
int RemoveOwnEmptyFolder(const WCHAR* top, const WCHAR* path, const WCHAR* relative);

/* The machine (system.c). */
/* Fills folder with the default install folder for the scope and product. */
int DefaultFolder(const Engine* e, WCHAR* folder, size_t capacity);
/* Empty string when the folder may be used, else why not (English). */
const char* FolderProblem(const WCHAR* folder);
/* Takes a folder as it arrives (the /D= switch, the wizard's field, the installed or default
 * folder): made full, its closing backslashes dropped, into e->Folder (PATH_CAPACITY
 * characters), then judged: a folder whose uninstall.exe is another id's is refused too. Empty
 * string when it may be used, else why not (English). */
const char* AcceptFolder(Engine* e, const WCHAR* given);
HKEY ScopeRoot(int machine);
REGSAM ScopeView(int machine, int x64);
/* Looks for an installed id in one scope's hive alone (HKCU for the user, HKLM in both views
 * for the machine): fills *x64 and folder (capacity characters, the folder its uninstall.exe
 * lies in) from its uninstall entry. Returns 1 when found. */
int FindInstalled(const char* id, int machine, int* x64, WCHAR* folder, size_t capacity);
int WriteUninstallEntry(Engine* e, const SetupKitInstallRecord* record, uint64_t bytes);
int DeleteUninstallEntry(const char* id, int machine, int x64);
/* The Start menu's programs folder for the scope. */
int ProgramsFolder(int machine, WCHAR* folder);
/* The desktop folder for the scope (the common desktop for the machine). */
int DesktopFolder(int machine, WCHAR* folder);
/* Makes the shortcut link (in that folder) to target; 0 when it cannot, or when an entry at
 * link is no shortcut file of the folder's own (a link planted there, say). */
int CreateShortcut(const WCHAR* link, const WCHAR* target, const WCHAR* folder);
/* Deletes a shortcut a record names (UTF-8), only when it is one: a .lnk file inside the
 * scope's programs folder, reached without a link. Returns 1 when it is gone (or was), 0 when
 * the record named something else, which is then left alone. */
int DeleteShortcut(int machine, const char* link);
/* The process's user as a SID string ("S-1-5-..."), on the heap; null when unknown. */
WCHAR* TokenUserSid(void);
/* A security descriptor (LocalFree it) whose access list lets only SYSTEM, administrators and
 * this process's user at what it guards: for what the engine makes for its own work in a
 * temporary or shared folder. Null when it cannot be made. */
void* PrivateSecurity(void);
/* For a machine install into a folder outside Program Files: gives the install folder an access
 * list users cannot write (administrators and SYSTEM full, users read and run), inherited by
 * all below and protected from the parent's. 1 when done (or not needed). */
int ProtectMachineFolder(Engine* e);
/* The id's install lock (e->Lock), that lets one install or uninstall of an id run at a time;
 * 0 when another run holds it. ReleaseInstallLock releases and closes a lock taken. */
int TakeInstallLock(Engine* e);
void ReleaseInstallLock(HANDLE lock);
/* Marks the uninstaller of id as finishing (its result reported, its own file and folders
 * still to go) until the handle returned is closed: a run that finds the lock held then waits
 * for it. */
HANDLE MarkFinishing(const char* id);

/* The install (transaction.c): everything from the folder to the uninstall entry. Sets
 * e->Result and e->Reason. */
void RunInstall(Engine* e);
/* Bytes the install needs on the folder's drive: what the folder page shows and the install
 * checks before it writes anything. */
uint64_t SpaceNeeded(const Engine* e);
/* The journal of a run ended midway in folder (journal.c), when there is one: its run
 * finished (when it was complete but for its entry, or, for the uninstaller, once the new
 * uninstall.exe is in place) or undone (the files it moved aside put back, its new files,
 * staging folder and folders made removed), and the journal deleted. Returns 1 when it found
 * one. Call it holding the id's install lock. */
int HealFolder(Engine* e, const WCHAR* folder, int uninstalling);
/* What an install record names (removal.c). RemoveRecordedFiles removes its files in folder
 * but those changed since installed or behind a link (named in the log), and returns how many
 * it kept; names (capacity bytes; may be null) gets the first NAMED_KEPT of them, one a line;
 * uninstall.exe is no file of the record. RemoveRecordedFolders removes its folders
 * inside folder, deepest first, then folder and the folders above it the install made, each
 * once empty. */
#define NAMED_KEPT 10
int RemoveRecordedFiles(Engine* e, const SetupKitInstallRecord* r, const WCHAR* folder, char* names,
                        size_t capacity);
void RemoveRecordedShortcuts(Engine* e, const SetupKitInstallRecord* r);
void RemoveRecordedFolders(SetupKitInstallRecord* r, const WCHAR* folder);
/* The uninstaller (uninstall.c): run from uninstall.exe, whose data is record. */
void RunUninstall(Engine* e, SetupKitInstallRecord* record);

/* The install tasks (tasks.c). Whether the package has desktop shortcuts to offer: the window
 * shows its checkbox for e->Desktop then. */
int OffersDesktopShortcut(const Engine* e);
/* What the install will do beside the files, for the ready page: one line a task ("Add ... to
 * the Path", each chosen component, the desktop shortcut while e->Desktop), UTF-8, lines
 * separated by "\n"; on the heap (free with free()), null when memory ran out. */
char* DescribeTasks(const Engine* e);
/* The tasks' choices before the window or the silent run: the installed version's, then the
 * switches' (/NODESKTOP, /COMPONENTS=). 0 after Fail. */
int ChooseTasks(Engine* e);

/* Components (components.c). What the window lists of component i (0 .. the payload's
 * ComponentCount - 1): its id and title (UTF-8, not terminated), kind, the bytes of its files
 * and whether it is chosen. 0 past the end. */
typedef struct ComponentView {
  const char* Id;
  size_t IdLength;
  const char* Title;
  size_t TitleLength;
  SetupKitComponentKind Kind;
  uint64_t Size;
  int Chosen;
} ComponentView;
int ComponentAt(const Engine* e, uint32_t i, ComponentView* view);
/* The window's checkbox: a required component stays chosen. */
void ChooseComponent(Engine* e, uint32_t i, int chosen);
/* Maps the entries to their components and makes the first choice. 0 after Fail. */
int PrepareComponents(Engine* e);
/* Whether payload entry i is installed: in no component, or in a chosen one. */
int EntryChosen(const Engine* e, uint32_t entry);
/* The ids, comma-separated, of the chosen components (or those not chosen), or of all; on the
 * heap, null when memory ran out. */
char* ComponentList(const Engine* e, int chosen, int all);
void FreeComponents(Engine* e);
/* The uninstaller's part: removes the Path entries, file types and protocols record lists,
 * each only while it is still this install's (in folder). */
void RemoveTasks(Engine* e, const SetupKitInstallRecord* record, const WCHAR* folder);

/* The window (window.c). Returns once the run is over; the install runs on a worker. */
void RunWizard(Engine* e);
/* The usage box of /? (usage.c), captioned caption (UTF-8). */
void ShowUsageBox(const Engine* e, const char* caption);
/* The wizard's first page for a package that lets the user choose the scope: for me or for
 * everyone, preselected. ScopeUnset when the user cancelled. */
InstallScope AskScope(Engine* e, InstallScope preselected);

/* Elevation (relaunch.c). Whether this process runs with administrator rights. */
int IsElevated(const Engine* e);
/* Starts the installer again for scope with the same command tail (elevated through the
 * consent prompt for the machine, unless this run is), hands over the log and the mutex and
 * waits: its result becomes this run's (e->HandedOff). */
void RunAgainForScope(Engine* e, InstallScope scope);

/* Programs holding the files the install replaces (running_programs.c), asked of Windows'
 * Restart Manager before the copy starts. Returns 1 when the install may go on: none holds
 * them, they were closed (/CLOSEAPPLICATIONS), or the user closed them and chose Retry. 0 with
 * the failure set, or the cancel, otherwise. */
int CheckRunningPrograms(Engine* e);
/* Starts again the programs closed for the install that registered for it, and ends the
 * Restart Manager's session. */
void RestartClosedPrograms(Engine* e);

/* What the worker shows (prompt.c). A box owned by the wizard when there is one, which is sent
 * WM_BOX_CLOSED after it, to take the focus back. */
#define WM_BOX_CLOSED (WM_APP + 2)
int AskBox(Engine* e, const char* text, UINT flags);
/* The run's text of key with %1... replaced by the arguments (UTF-8, null or fewer allowed), on
 * the heap (free with free()); null when memory ran out. */
char* FormatKey(const Engine* e, TextKey key, const char* a1, const char* a2);
/* A box with the text of key and its arguments. */
int AskKey(Engine* e, TextKey key, const char* a1, const char* a2, UINT flags);
/* Sets what the failure's box at the end of the run says: key's text with its arguments. */
void TellUser(Engine* e, TextKey key, const char* a1, const char* a2);
/* TellUser for an install task's failure about to be named (Fail), unless a failure came first. */
void TellTaskFailure(Engine* e, TextKey key, const char* a1);
/* The user's text of a folder's problem, as AcceptFolder and FolderProblem give it. */
const char* FolderProblemText(Engine* e, const char* problem);
/* bytes as users read sizes: "640 KB", "12.5 MB", "3.2 GB", in the run's language. */
void SizeText(const Engine* e, uint64_t bytes, char* text, size_t capacity);
/* The extraction's progress callback (context is the Engine): what the window shows; entry is
 * the payload entry last handled, or negative. */
void ShowProgress(void* context, uint64_t done, uint64_t total, int32_t entry);
/* The test hook: with SETUP_INSTALL_HOLD naming a file, the run waits at the step that
 * SETUP_INSTALL_HOLD_AT names (by default "place": after placing its first file) until that
 * file exists, and writes "<file>.held" first, holding the process's id, so that a test can act
 * (or end the process) while a run is under way; a released file that says "cancel" acts as the
 * Cancel button. The steps: "extract" (a file extracted), "place", "record" (uninstall.exe
 * written), "entry" (the entry written, the moved-aside files not yet deleted), "tasks" (the
 * install tasks ran), "rollback" (a rollback's files put back, its staging folder not yet
 * removed) and, in the uninstaller's
 * second step, "remove" (before it removes anything). */
void HoldForTest(Engine* e, const char* step);

#ifdef __cplusplus
}
#endif

#endif
