/* Files on Windows the way the kit's extraction handles them, for an engine that places,
 * checks and removes files of its own: the \\?\ form of a path, folders made one by one and
 * remembered, a file's SHA-256 read without following a link, and a copy of a package with
 * new data. Windows only; plain C, usable from C and C++. */
#ifndef SETUPKIT_FILES_H
#define SETUPKIT_FILES_H

#include <stddef.h>
#include <wchar.h>

#include "setupkit/engine.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef _WIN32

/* The \\?\ form of a full path (C:\... becomes \\?\C:\..., \\server\share\... becomes
 * \\?\UNC\server\share\..., a path in that form already stays as it is), so that paths past
 * MAX_PATH and names Windows would otherwise trim work. On the heap, free with free(); null
 * when memory ran out. The path is taken as it is: make it full first (GetFullPathNameW). */
wchar_t* SetupKitLongPathW(const wchar_t* fullPath);

/* Makes the full path's folder and every missing folder above it, each with a create that
 * fails on a name already there, so that nothing planted is taken for a folder made. When made
 * is not null, each folder made is added to made[*madeCount] (on the heap, free with free(),
 * in the form path was given), up to capacity, highest first. Returns 1 when path is a folder
 * at the end, 0 when one cannot be made (those made so far stay, and are listed) or when path
 * is a link or junction already there: what it points at is no folder this call made. */
int SetupKitMakeFoldersW(const wchar_t* path, wchar_t** made, size_t* madeCount, size_t capacity);

/* Whether the open handle is the entry at folder\relative itself, reached without a link: its
 * final path is folder's own final path, then relative (letters in any case, '\' between
 * names), so that a link inside folder, which Windows and Wine both resolve in the final path,
 * is told apart even where it shows as no reparse point (a link to a file under Wine). */
int SetupKitHandleIsAtW(void* handle, const wchar_t* folder, const wchar_t* relative);

/* The final path of the folder at the full path as SetupKitHandleIsAtW compares it, asked once
 * for many checks in that folder (SetupKitHandleIsUnderW), each then without an open of the
 * folder. On the heap, free with free(); null when the folder cannot be opened. */
wchar_t* SetupKitFolderFinalPathW(const wchar_t* folder);

/* SetupKitHandleIsAtW against a folder's final path from SetupKitFolderFinalPathW. */
int SetupKitHandleIsUnderW(void* handle, const wchar_t* folderFinalPath, const wchar_t* relative);

/* The attributes of the open handle's entry and its count of names (2 or more: a hard link),
 * the facts the checks on an entry need, asked without the volume's serial number, which
 * GetFileInformationByHandle also takes and which costs a call into another process under
 * Wine. Returns 0 when they cannot be had. */
int SetupKitHandleFacts(void* handle, unsigned long* attributes, unsigned long* links);

/* Creates the file at the full path new and exclusive, for a folder others may write to: never
 * opened when any entry stands at path (a planted link, even a dangling one, among them), and
 * given up (deleted through its own handle) when it turns out linked once made: a second name,
 * a reparse point or a final path elsewhere. access, share, security (SECURITY_ATTRIBUTES*,
 * may be null) and flags as for CreateFileW. Returns the handle, or INVALID_HANDLE_VALUE with
 * the last error set (ERROR_FILE_EXISTS for a name taken). */
void* SetupKitCreateNewFileW(const wchar_t* path, unsigned long access, unsigned long share,
                             void* security, unsigned long flags);

/* Makes the folder at the full path new (a name already taken fails, ERROR_ALREADY_EXISTS), with
 * security as for CreateDirectoryW (may be null), and checks that it is the folder made. */
int SetupKitCreateNewFolderW(const wchar_t* path, void* security);

/* Removes the entry at the full path as itself, never what a link there points at: it is opened
 * as the entry and deleted through that handle only when the handle is that very entry
 * (SetupKitHandleIsAtW), a read-only file included; a folder only when empty. A link Windows
 * opens as itself goes; one Wine resolves (whose handle is the target) is left. Returns 1 when
 * nothing stands at path afterwards. */
int SetupKitRemoveEntryW(const wchar_t* path);

/* The two halves of SetupKitRemoveEntryW, for a caller that checks more of the entry through
 * the one handle first: the entry at the full path opened as itself with delete access and its
 * attributes' (INVALID_HANDLE_VALUE with the last error set when it cannot be), and, once the
 * caller knows the handle is the entry it means (SetupKitHandleIsUnderW), the entry marked to go
 * when the handle closes, a read-only file included, a folder only when empty (1 when marked). */
void* SetupKitOpenEntryW(const wchar_t* path);
int SetupKitRemoveThrough(void* handle);

/* The SHA-256 of the file at a full path, opened as itself: a link is read as the link, never
 * as what it points at. Returns 1 with digest filled, 0 when the file cannot be read. */
int SetupKitFileSha256W(const wchar_t* path, unsigned char digest[32]);

/* Writes a package, at the full path created new (SetupKitCreateNewFileW: an entry already at
 * path fails the call, the last error ERROR_FILE_EXISTS), made of the open package source's stub
 * and compressed engine (its bytes before DataOffset, copied as they are but for a signature's
 * certificate entry, which is cleared: the copy carries no certificate table), then data as its
 * data region and a fresh trailer without a stored name. The copy is found as every package is. On
 * failure nothing this call made is left at path. Returns 1, or 0 with an English reason in why
 * (whyCapacity bytes, always terminated). */
int SetupKitWritePackageCopyW(SetupKitPackage* source, const wchar_t* path, const void* data,
                              size_t size, char* why, size_t whyCapacity);

#endif

#ifdef __cplusplus
}
#endif

#endif
