/* The x86 branch converter. A byte E8 or E9 starts a candidate when the top byte of its 32-bit
 * operand is 00 or FF (a near target, forwards or back). The marks and top-looking bytes among
 * the few bytes before it (mask, one bit per byte) tell whether it is likely an instruction
 * and not the middle of one; the conversion then adds the position (encoding) or subtracts it
 * (decoding), and repeats while the result's byte that a preceding mark would cover still
 * looks like a top byte, so that the two directions stay each other's inverse. */
#include "x86_filter.h"

#include <string.h>

#include "bootstrap/core/little_endian.h"

static int LooksLikeTop(unsigned char b) { return b == 0x00 || b == 0xFF; }

/* Converts bytes[0 .. size), bytes[0] standing at filter->position, and returns how many bytes
 * are final: the rest (at most 4) is untouched and needs the bytes that follow. */
static size_t Convert(SkpX86Filter* filter, unsigned char* bytes, size_t size) {
  static const unsigned char kAllowed[8] = {1, 1, 1, 0, 1, 0, 0, 0};
  static const unsigned char kCoveredByte[8] = {0, 1, 2, 2, 3, 3, 3, 3};
  uint32_t mask = filter->mask, last = filter->lastMark, start = filter->position;
  size_t at = 0;
  if (size < 5) return 0;
  /* Marks more than five bytes back no longer count. */
  if (start - last > 5) last = start - 5;
  while (at <= size - 5) {
    if (bytes[at] != 0xE8 && bytes[at] != 0xE9) {
      ++at;
      continue;
    }
    uint32_t here = start + (uint32_t)at;
    uint32_t gap = here - last;
    last = here;
    if (gap > 5) {
      mask = 0;
    } else {
      for (uint32_t i = 0; i < gap; ++i) mask = (mask & 0x77) << 1;
    }
    unsigned char top = bytes[at + 4];
    if (!LooksLikeTop(top) || !kAllowed[(mask >> 1) & 7] || (mask >> 1) >= 0x10) {
      ++at;
      mask |= 1;
      if (LooksLikeTop(top)) mask |= 0x10;
      continue;
    }
    uint32_t source = LeGet32(bytes + at + 1), target;
    for (;;) {
      target = filter->encoding ? source + (here + 5) : source - (here + 5);
      if (mask == 0) break;
      /* The shift left an even mask below 0x10 here, so the byte index is 1 to 3. */
      unsigned covered = kCoveredByte[(mask >> 1) & 7];
      if (!LooksLikeTop((unsigned char)(target >> (24 - covered * 8)))) break;
      source = target ^ ((1u << (32 - covered * 8)) - 1);
    }
    /* Bit 24 decides the top byte, so a converted operand keeps looking like a near one. */
    LePut32(bytes + at + 1, (target & 0x00FFFFFFu) | ((target & 0x01000000u) ? 0xFF000000u : 0));
    at += 5;
    mask = 0;
  }
  filter->mask = mask;
  filter->lastMark = last;
  return at;
}

void SkpX86Start(SkpX86Filter* filter, int encoding) {
  memset(filter, 0, sizeof *filter);
  filter->encoding = encoding != 0;
  filter->lastMark = (uint32_t)0 - 5;
}

size_t SkpX86Next(SkpX86Filter* filter, const unsigned char* in, size_t size, unsigned char* out) {
  size_t count = filter->heldCount + size;
  if (size) memmove(out + filter->heldCount, in, size);
  memcpy(out, filter->held, filter->heldCount);
  size_t done = Convert(filter, out, count);
  filter->position += (uint32_t)done;
  filter->heldCount = (unsigned)(count - done);
  memcpy(filter->held, out + done, filter->heldCount);
  return done;
}

size_t SkpX86End(SkpX86Filter* filter, unsigned char* out) {
  size_t count = filter->heldCount;
  memcpy(out, filter->held, count);
  filter->position += (uint32_t)count;
  filter->heldCount = 0;
  return count;
}

void SkpX86Whole(unsigned char* bytes, size_t size, int encoding) {
  SkpX86Filter filter;
  SkpX86Start(&filter, encoding);
  Convert(&filter, bytes, size);
}
