/* The install engine's command tail: the switches deployment tools pass to installers. Pure
 * code, no Windows calls, so that the host tests run the same parser. */
#ifndef SETUP_INSTALL_SWITCHES_H
#define SETUP_INSTALL_SWITCHES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of a path taken from the tail (/D=, /DIR=, /LOG=), terminator included. */
#define INSTALL_SWITCH_PATH_CAPACITY 1024
#define INSTALL_SWITCH_ERROR_CAPACITY 256

/* The scope a run installs for, as a package allows it or a switch asks for it. */
typedef enum InstallScope { ScopeUnset = 0, ScopeUser, ScopeMachine, ScopeBoth } InstallScope;

typedef struct InstallSwitches {
  int Silent;            /* /S: no window at all */
  int ProgressOnly;      /* /P: the progress page alone, no questions */
  int NoRestart;         /* /NORESTART: accepted; nothing here ever restarts Windows */
  int AllowDowngrade;    /* /ALLOWDOWNGRADE */
  int Help;              /* /? */
  InstallScope Scope;    /* /CURRENTUSER or /ALLUSERS, the last given; ScopeUnset when neither */
  int CloseApplications; /* /CLOSEAPPLICATIONS: close the programs holding files to replace */
  int Relaunched;     /* /RELAUNCHED: started by an installer that asked already; starts no other */
  int FolderSwitchAt; /* where /D= begins in the tail, -1 when it is not there */
  int NoDesktop;      /* /NODESKTOP: no desktop shortcut */
  int Repair;         /* /REPAIR: only a repair of the installed version */
  int HasComponents;  /* /COMPONENTS= was given */
  char Components[INSTALL_SWITCH_PATH_CAPACITY]; /* its ids, separated by ',' */
  int Log;                                       /* /LOG or /LOG=path */
  char LogPath[INSTALL_SWITCH_PATH_CAPACITY];    /* empty for /LOG alone: one in the temp folder */
  char Folder[INSTALL_SWITCH_PATH_CAPACITY];     /* /D= or /DIR=, empty when not given */
  char Error[INSTALL_SWITCH_ERROR_CAPACITY];     /* why parsing failed, empty on success */
} InstallSwitches;

/* Parses the command tail (narrow, as setup.exe hands it over). Returns 1 on success; 0 when the
 * tail holds an unknown switch, a word that is no switch, or a switch without its value, and
 * then Error names the first and what to do. The other switches are still read, so that /S
 * and /LOG decide where the error is shown wherever they stand. */
int ParseInstallSwitches(const char* tail, InstallSwitches* switches);

/* The tail of an installer started again for a scope chosen at run time: the caller's tail with
 * the scope's switch (unless it chose that scope already) and /RELAUNCHED put before the /D=
 * that must stay last. Returns 0 when it
 * does not fit in capacity bytes. */
int RelaunchTail(const char* tail, InstallScope scope, char* out, size_t capacity);

/* The text of the usage box, lines separated by "\n". */
extern const char InstallUsageText[];

#ifdef __cplusplus
}
#endif

#endif
