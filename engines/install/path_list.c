#include "engines/install/path_list.h"

#include <string.h>

static size_t WithoutClosingBackslash(const wchar_t* text, size_t n) {
  return n > 1 && text[n - 1] == L'\\' ? n - 1 : n;
}

int FindPathEntry(const wchar_t* list, size_t n, const wchar_t* entry, PathEntrySame same,
                  size_t* start, size_t* length) {
  size_t want = WithoutClosingBackslash(entry, wcslen(entry));
  size_t at = 0;
  int found = 0;
  while (at <= n) {
    size_t end = at;
    while (end < n && list[end] != L';') ++end;
    if (end > at && same(list + at, WithoutClosingBackslash(list + at, end - at), entry, want)) {
      *start = at;
      *length = end - at;
      found = 1;
    }
    at = end + 1;
  }
  return found;
}

size_t AddPathEntry(const wchar_t* list, size_t n, const wchar_t* entry, wchar_t* out) {
  size_t k = wcslen(entry), used = n;
  memcpy(out, list, n * sizeof *out);
  if (n > 0 && list[n - 1] != L';') out[used++] = L';';
  memcpy(out + used, entry, k * sizeof *out);
  used += k;
  if (n > 0 && list[n - 1] == L';') out[used++] = L';';
  return used;
}

size_t RemovePathEntry(const wchar_t* list, size_t n, size_t start, size_t length, wchar_t* out) {
  size_t from = start, to = start + length;
  if (to < n)
    ++to; /* the ';' after it */
  else if (from > 0)
    --from; /* the last: the ';' before it */
  /* out may be list itself: the text only moves left. */
  memmove(out, list, from * sizeof *out);
  memmove(out + from, list + to, (n - to) * sizeof *out);
  return n - (to - from);
}
