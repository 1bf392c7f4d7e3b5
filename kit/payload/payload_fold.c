/* Names compared as Windows compares them: each character of the basic plane by its simple
 * upper case, from a table made of Python's Unicode data (scripts/make-fold-table.py). */
#include "payload_format.h"

/* Folds single characters through a sorted table of runs and, on top of that, decodes two UTF-8
   strings and compares them one folded character at a time. */
typedef struct SkpFoldRun {
  uint16_t first;
  uint8_t span, stride;
  uint16_t delta;
} SkpFoldRun;

#include "payload_fold_table.h"

uint32_t SkpFoldCharacter(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
  if (c >= 0x10000) return c;
  size_t low = 0, high = SKP_FOLD_RUNS;
  while (low < high) {
    size_t middle = (low + high) / 2;
    /* The search ends on the first run whose last character is not below c, so the runs must stay
       in ascending order. */
    if (c > (uint32_t)kFoldRuns[middle].first + kFoldRuns[middle].span)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == SKP_FOLD_RUNS) return c;
  const SkpFoldRun* run = &kFoldRuns[low];
  if (c < run->first || (c - run->first) % run->stride != 0) return c;
  /* The sum wraps at 16 bits, so a delta of 0xFFE0 lowers by 32: 0x0430 becomes 0x0410. */
  return (c + run->delta) & 0xFFFFu;
}

uint32_t SkpNextCharacter(const char** text) {
  const unsigned char* p = (const unsigned char*)*text;
  unsigned c = p[0];
  size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
  uint32_t value = n == 1 ? c : c & (0x7fu >> n);
  for (size_t i = 1; i < n && (p[i] & 0xc0) == 0x80; ++i) value = (value << 6) | (p[i] & 0x3f);
  /* Stops at the terminator, so a sequence cut short leaves the pointer on it, not past it. */
  for (size_t i = 1; i < n && p[i]; ++i) ++*text;
  ++*text;
  return value;
}

int SkpCompareFolded(const char* a, const char* b) {
  for (;;) {
    uint32_t x = *a ? SkpFoldCharacter(SkpNextCharacter(&a)) : 0;
    uint32_t y = *b ? SkpFoldCharacter(SkpNextCharacter(&b)) : 0;
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}
