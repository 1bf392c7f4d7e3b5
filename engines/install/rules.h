/* The install engine's decisions that need no Windows call: which version is newer, which
 * folders an install must never take, how a product name becomes a folder name. */
#ifndef SETUP_INSTALL_RULES_H
#define SETUP_INSTALL_RULES_H

#include <stddef.h>
#include <wchar.h>

#include "engines/install/switches.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Compares dotted versions part by part: digits as numbers ("1.10" > "1.9"), anything else as
 * text; a missing part counts as 0 ("2.0" == "2"). Returns <0, 0 or >0. */
int CompareVersions(const char* a, const char* b);

typedef enum FolderVerdict {
  FolderAccepted = 0,
  FolderNotAbsolute, /* not X:\... or \\server\share\... */
  FolderDriveRoot,   /* X:\ itself, or a share's root */
  FolderWindows,     /* the Windows folder itself */
  FolderProfile,     /* a user's profile folder itself (or the folder of all profiles) */
  FolderBadName      /* a character Windows does not allow in a name */
} FolderVerdict;

/* Folders an install must not take as its own, each without a closing backslash; null entries
 * are skipped. */
typedef struct ForbiddenFolders {
  const wchar_t* Windows;
  const wchar_t* Profile;      /* the running user's profile folder */
  const wchar_t* ProfilesRoot; /* the folder that holds every profile (C:\Users) */
} ForbiddenFolders;

/* Judges a full path (as GetFullPathNameW gives it, a closing backslash allowed). Letters
 * compare without regard to case. */
FolderVerdict CheckInstallFolder(const wchar_t* folder, const ForbiddenFolders* forbidden);

/* English text for a verdict, never null. */
const char* FolderVerdictText(FolderVerdict verdict);

/* Writes name into dest as one folder name: characters Windows refuses in a name become '_',
 * trailing dots and blanks go; an empty result becomes "Product". Always terminated. */
void ProductFolderName(const wchar_t* name, wchar_t* dest, size_t capacity);

/* The package's scope field ("user", "machine", "both"; empty is "user"); ScopeUnset for
 * anything else. */
InstallScope ScopeFromText(const char* text);

/* Where a run looks for the installed id, and the scope it takes when none is there. The first
 * of Places (user: HKCU, machine: HKLM) that holds the id gives the scope: an upgrade keeps the
 * installed scope. Each hive is read only for an install of its own scope, so HKCU, writable
 * without elevation, never leads a machine install. With both scopes allowed and none asked
 * for, the run's own kind of install comes first: the user's for an unelevated run, the
 * machine's for an elevated one. Problem is null, or why the switch cannot be followed. */
typedef struct ScopePlan {
  InstallScope Places[2];
  int PlaceCount;
  InstallScope Fallback;
  const char* Problem;
} ScopePlan;
ScopePlan PlanScope(InstallScope package, InstallScope asked, int elevated);

typedef enum ElevationStep {
  ElevationNotNeeded = 0, /* run here */
  ElevationRelaunch,      /* start the installer again elevated and take its result */
  ElevationMissing        /* already started again and still not elevated: fail */
} ElevationStep;
/* What a run for the scope does about elevation. A user install never asks for it. */
ElevationStep ElevationFor(InstallScope scope, int elevated, int relaunched);

/* The programs' names as a sentence ("A", "A and B", "A, B and C"), into out (capacity bytes,
 * always terminated; cut at a name's end with ", ..." when they do not fit). */
void ProgramNamesText(const char* const* names, size_t count, char* out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
