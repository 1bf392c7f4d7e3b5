/* Between tasks.c (Path, shortcuts, the choices, the hooks), classes.c (file types and URL
 * protocols under Software\Classes) and registry.c below them (the undo log of registry
 * changes, the record's task lines). */
#ifndef SETUP_INSTALL_TASKS_H
#define SETUP_INSTALL_TASKS_H

#include "engines/install/transaction.h"

/* One registry change, as it is undone: a key that was made (Name null), or a value written
 * (its data before, or that it was not there). */
typedef struct RegistryChange {
  HKEY Root;
  REGSAM View;
  WCHAR* Key;
  WCHAR* Name;
  int Existed;
  DWORD Type;
  BYTE* Data;
  DWORD Size;
} RegistryChange;

struct TaskState {
  RegistryChange* Changes;
  size_t ChangeCount, ChangeCapacity;
  /* The record's task lines, UTF-8, the state's own. */
  const char** Lines[3]; /* paths, associations, protocols */
  size_t LineCount[3];
  int EnvironmentChanged, ClassesChanged;
  WCHAR* Modifier;       /* the installer's copy this install placed, null when none */
  WCHAR* ModifierBackup; /* where the one it replaced went, null when none */
  char* Chosen;          /* the record's components= */
  char* Declined;        /* and declined-components= */
};

enum { LinePath, LineAssociation, LineProtocol };

/* registry.c. The transaction's task state, made when first asked for; null when memory ran
 * out. */
struct TaskState* TaskStateOf(Transaction* t);
/* Whether two names are one for Windows (letters in any case). */
int SameName(const wchar_t* a, size_t na, const wchar_t* b, size_t nb);
/* Takes back the registry changes, newest first. */
void UndoRegistry(Transaction* t);
/* Tells the running programs: Explorer's new windows read Path again, the shell its types. */
void Announce(int environment, int classes);
/* Adds a line (copied) to the record's list; 0 when memory ran out. */
int AddRecordLine(Transaction* t, int list, const char* line);
/* Writes a value under root\key, the key made as needed, each made key and the value's old
 * state in the undo log first. 0 after Fail. */
int SetRegistryValue(Transaction* t, HKEY root, REGSAM view, const WCHAR* key, const WCHAR* name,
                     DWORD type, const void* data, DWORD size);
/* A value read whole, however long (*data on the heap, two zero bytes past *size); 1 when
 * read, 0 when there is none, -1 when it cannot be read. */
int ReadRegistryValue(HKEY key, const WCHAR* name, DWORD* type, BYTE** data, DWORD* size);
/* "<prefix><text>" on the heap. */
WCHAR* Concat(const WCHAR* prefix, const WCHAR* text);
/* Whether a command line ("\"C:\...\app.exe\" \"%1\"") runs a program inside folder. */
int CommandInFolder(const WCHAR* command, const WCHAR* folder);

/* classes.c */
int RegisterClasses(Transaction* t);
/* Removes the associations and protocols of record (or those of it that keep is without, when
 * keep is not null), only where they are still the ones folder's program opens. */
void UnregisterClasses(Engine* e, const SetupKitInstallRecord* record, const WCHAR* folder,
                       const SetupKitInstallRecord* keep);

#endif
