// Bit reader: single bits and fixed-width bit fields from a byte stream, most significant bit
// first.
//
// Bytes are taken in stream order, bits within a byte from 0x80 down to 0x01, and a field of
// w bits is assembled with its first bit as bit w-1. Fields are not aligned. The reader holds
// at most one byte and never reads ahead: after any read the stream stands just past the byte
// that holds the last bit delivered.
//
// End of input: a read that meets the end of the stream (or a read error) returns 0 at once,
// dropping the bits already gathered for that field, and leaves bitMask at 0x80, so every later
// read tries to fetch again.
#ifndef SETUP_CORE_BIT_READER_H
#define SETUP_CORE_BIT_READER_H

#include <stdint.h>
#include <stdio.h>

#include "stream_bytes.h"

struct BitReader {
  FILE* source;         // not owned
  uint8_t bitMask;      // mask of the next bit; 0x80 means the next bit needs a new byte
  int32_t currentByte;  // last fetch: 0 to 255, or -1 at the end of the input
};

// Allocates a zero-filled reader on source (positioned at the first byte of the bit stream).
// Reads nothing. Returns null when memory runs out.
BitReader* CreateBitReader(FILE* source);

// Closes the source first when closeSource is nonzero, then frees the reader.
void ReleaseBitReader(BitReader* reader, int closeSource);

// Returns the next bit, 1 or 0; 0 at the end of the input.
int ReadBit(BitReader* reader);

// Returns the next width bits (1 to 32) as an unsigned value, first bit most significant; 0 at
// the end of the input. A width of 0 reads nothing and gives 0; a width above 32 is read as 32.
uint32_t ReadBits(BitReader* reader, unsigned width);

// The reader's state in the form a loop keeps in registers: the `count` bits of the current
// byte not yet delivered stand at the top of `bits`, the next one highest, and every bit below
// them is 0. count is 0 to 7 between fields (0 where bitMask is 0x80). ReadBit and ReadBits
// are built on the steps below, and the expansion's loop uses them directly, with the record
// written back once at its end.
struct PendingBits {
  uint32_t bits;
  unsigned count;
};

inline PendingBits PendingBitsOf(const BitReader* reader) {
  PendingBits pending;
  // 0x80 gives 0, 0x40 gives 7, ... 0x01 gives 1.
  pending.count = (unsigned)__builtin_ctz(reader->bitMask * 2u) & 7u;
  // In two steps, so that a count of 0 shifts every bit out.
  pending.bits = (uint32_t)reader->currentByte << 24 << (8u - pending.count);
  return pending;
}

inline void KeepPendingBits(BitReader* reader, PendingBits pending) {
  reader->bitMask = (uint8_t)(0x80u >> ((8u - pending.count) & 7u));
}

// The reader's fetch: takes the next byte from the stream into currentByte and returns it,
// 0 to 255, or -1 at the end of the input. Out of line, so that every field read around it
// stays short.
int FetchByte(BitReader* reader);

// Fetches bytes while fewer than width (1 to 24) bits are pending, each behind the pending
// bits. Returns 1 when width bits are pending; 0 at the end of the input, with every pending
// bit dropped (count and bits 0).
__attribute__((always_inline)) inline int FillPendingBits(BitReader* reader, PendingBits* pending,
                                                          unsigned width) {
  while (pending->count < width) {
    int byte = FetchByte(reader);
    if (byte == EOF) {
      pending->bits = 0;
      pending->count = 0;
      return 0;
    }
    pending->bits |= (uint32_t)byte << (24u - pending->count);
    pending->count += 8;
  }
  return 1;
}

// Delivers width (1 to 24) bits, which must be pending.
__attribute__((always_inline)) inline uint32_t TakePendingBits(PendingBits* pending,
                                                               unsigned width) {
  // In two steps, so that no width shifts by 32 (constant widths fold into one shift).
  uint32_t value = pending->bits >> 1 >> (31u - width);
  pending->bits <<= width;
  pending->count -= width;
  return value;
}

// The next width (1 to 24) bits, or 0 at the end of the input.
__attribute__((always_inline)) inline uint32_t TakeBits(BitReader* reader, PendingBits* pending,
                                                        unsigned width) {
  return FillPendingBits(reader, pending, width) ? TakePendingBits(pending, width) : 0;
}

#endif
