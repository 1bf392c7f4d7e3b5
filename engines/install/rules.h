/* The install engine's decisions that need no Windows call: which version is newer, which
 * folders an install must never take, how a product name becomes a folder name. */
#ifndef SETUP_INSTALL_RULES_H
#define SETUP_INSTALL_RULES_H

#include <stddef.h>
#include <wchar.h>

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

/* Why an install of the scope (machine or not) must not run as the account whose SID string
 * is userSid (null when unknown), or "" when it may: a per-user install run as SYSTEM (a
 * management agent's default) would install into SYSTEM's own profile. */
const char* ScopeRunProblem(int machine, const wchar_t* userSid);

/* English text for a verdict, never null. */
const char* FolderVerdictText(FolderVerdict verdict);

/* Writes name into dest as one folder name: characters Windows refuses in a name become '_',
 * trailing dots and blanks go; an empty result becomes "Product". Always terminated. */
void ProductFolderName(const wchar_t* name, wchar_t* dest, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
