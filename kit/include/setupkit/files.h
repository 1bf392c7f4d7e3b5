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
 * at the end, 0 when one cannot be made (those made so far stay, and are listed). */
int SetupKitMakeFoldersW(const wchar_t* path, wchar_t** made, size_t* madeCount, size_t capacity);

/* The SHA-256 of the file at a full path, opened as itself: a link is read as the link, never
 * as what it points at. Returns 1 with digest filled, 0 when the file cannot be read. */
int SetupKitFileSha256W(const wchar_t* path, unsigned char digest[32]);

/* Writes a package at the full path made of the open package source's stub and compressed
 * engine (its bytes before DataOffset, copied as they are but for a signature's certificate
 * entry, which is cleared: the copy carries no certificate table), then data as its data region
 * and a fresh trailer without a stored name. The copy is found as every package is. A file at
 * path is replaced; on failure nothing is left at path. Returns 1, or 0 with an English reason
 * in why (whyCapacity bytes, always terminated). */
int SetupKitWritePackageCopyW(SetupKitPackage* source, const wchar_t* path, const void* data,
                              size_t size, char* why, size_t whyCapacity);

#endif

#ifdef __cplusplus
}
#endif

#endif
