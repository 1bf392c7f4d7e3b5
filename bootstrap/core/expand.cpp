#include "bootstrap/core/expand.h"

#include <string.h>

#include "stream_bytes.h"

// The window and the output not yet handed over, in one line of memory. The byte at index i
// lies in cell i & kWindowMask, and the 4096 bytes before the write index are the window's
// cells, so a copy reads straight from the line. Once the line holds a whole stretch past its
// first 4096 bytes, the stretch goes to the output stream and the digest, and the line moves
// down by the stretch (a multiple of 4096, which keeps every byte in its cell).
enum {
  kStretch = 8 * kWindowSize,
  kLineEnd = kWindowSize + kStretch,
  kCopyWords = 5,  // a copy of 17 bytes at most, as whole words
};
static unsigned char Line[kLineEnd + 4 * kCopyWords];

static inline void CopyWord(unsigned char* to, const unsigned char* from) {
  uint32_t word;
  memcpy(&word, from, 4);
  memcpy(to, &word, 4);
}

// Hands over the bytes from `from` up to `to`; when the line is full, moves its last 4096
// bytes and more down by the stretch. Returns where `to` stands then.
static unsigned char* HandOver(FILE* output, EngineDigest* digest, const unsigned char* from,
                               unsigned char* to) {
  PutStreamBytes(from, (unsigned)(to - from), output);
  DigestBytes(digest, from, (size_t)(to - from));
  if (to < Line + kLineEnd) return to;
  // A fixed amount, the window and the longest overshoot of a copy, so that the move is one
  // string move; the stretch is far longer, so the two parts never overlap.
  memcpy(Line, Line + kStretch, kWindowSize + 4 * kCopyWords);
  return to - kStretch;
}

void ExpandEngine(BitReader* reader, FILE* output, EngineDigest* digest) {
  EngineDigest unused;
  if (!digest) digest = &unused;
  StartDigest(digest);
  // Zero again so that a tool expanding several streams sees the same fresh window each time.
  memset(Line, 0, kWindowSize + kFirstWritePosition);
  PendingBits pending = PendingBitsOf(reader);
  unsigned char* to = Line + kWindowSize + kFirstWritePosition;
  unsigned char* handedOver = to;

  for (;;) {
    if (TakeBits(reader, &pending, 1)) {
      *to++ = (unsigned char)TakeBits(reader, &pending, 8);
    } else {
      unsigned position = TakeBits(reader, &pending, 12);
      if (position == 0) break;
      unsigned count = TakeBits(reader, &pending, 4) + 2;
      // The cell lies 1 to 4096 bytes back (a position equal to the write position is the
      // byte written 4096 bytes earlier).
      unsigned distance = (((unsigned)(to - Line) - position - 1) & kWindowMask) + 1;
      const unsigned char* from = to - distance;
      if (distance >= 4) {
        // Whole words, each read after the words before it were written, as byte by byte;
        // the bytes past the copy's end are overwritten by the output that follows.
        for (unsigned at = 0; at < 4 * kCopyWords; at += 4) CopyWord(to + at, from + at);
        to += count;
      } else {
        // A source that reaches the write position repeats what this copy wrote.
        for (unsigned i = 0; i < count; ++i) to[i] = from[i];
        to += count;
      }
    }
    if (to >= Line + kLineEnd) handedOver = to = HandOver(output, digest, handedOver, to);
  }
  HandOver(output, digest, handedOver, to);
  KeepPendingBits(reader, pending);
}
