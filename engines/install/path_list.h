/* The Path variable's list: entries separated by ';', edited so that what was there stays as it
 * was, unit for unit. Pure code, so that the host tests run it: the engine hands in Windows'
 * own comparison of names. */
#ifndef SETUP_INSTALL_PATH_LIST_H
#define SETUP_INSTALL_PATH_LIST_H

#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Whether two entries (a and b, na and nb units) name one folder, as Windows compares names
 * (letters in any case). */
typedef int (*PathEntrySame)(const wchar_t* a, size_t na, const wchar_t* b, size_t nb);

/* The last entry of list (n units) that is entry (a closing '\' on either ignored): 1 and
 * *start, *length its place; 0 when none is. */
int FindPathEntry(const wchar_t* list, size_t n, const wchar_t* entry, PathEntrySame same,
                  size_t* start, size_t* length);

/* Writes list with entry added at its end into out (room for n + wcslen(entry) + 2 units):
 * after a ';' that is added, or before one when the list ends with one, so that removing it
 * again gives list back. Returns the units written (no terminator is written). */
size_t AddPathEntry(const wchar_t* list, size_t n, const wchar_t* entry, wchar_t* out);

/* Writes list without the entry at start (length units) and the one separator that came with
 * it (the one after it, or before it when it is the last) into out (room for n; it may be list
 * itself). Returns the units written. */
size_t RemovePathEntry(const wchar_t* list, size_t n, size_t start, size_t length, wchar_t* out);

#ifdef __cplusplus
}
#endif

#endif
