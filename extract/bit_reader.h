// Bit reader: single bits and fixed-width fields from a byte stream, most significant bit first.
//
// Bytes are taken in stream order, bits within a byte from 0x80 down to 0x01, and a field of
// w bits is assembled with its first bit as bit w-1. Fields are not aligned. The reader holds
// at most one byte and never reads ahead: after any read the stream stands just past the byte
// that holds the last bit delivered.
//
// End of input: a read that meets the end of the stream (or a read error) returns 0 at once,
// dropping the bits already gathered for that field, and leaves bitMask at 0x80, so every later
// read tries to fetch again.
#ifndef SETUP_EXTRACT_BIT_READER_H
#define SETUP_EXTRACT_BIT_READER_H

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
// the end of the input. Takes as many bits of the pending byte at once as the field needs; the
// results and stream positions are those of reading bit by bit. A width of 0 reads nothing and
// gives 0; a width above 32 is read as 32.
uint32_t ReadBits(BitReader* reader, unsigned width);

// The two reads are defined here so that the expansion's loop takes them in whole.

// Fetches a byte when none is pending; returns 0 at the end of the input.
inline int EnsurePendingByte(BitReader* reader) {
  if (reader->bitMask != 0x80) return 1;
  reader->currentByte = GetStreamByte(reader->source);
  return reader->currentByte != EOF;
}

inline int ReadBit(BitReader* reader) {
  if (!EnsurePendingByte(reader)) return 0;
  int bit = (reader->currentByte & reader->bitMask) != 0;
  reader->bitMask >>= 1;
  if (reader->bitMask == 0) reader->bitMask = 0x80;
  return bit;
}

inline uint32_t ReadBits(BitReader* reader, unsigned width) {
  if (width > 32) width = 32;
  uint32_t value = 0;
  while (width > 0) {
    if (!EnsurePendingByte(reader)) return 0;
    // Bits of the current byte not yet delivered: all 8 of a new byte when bitMask is 0x80.
    unsigned pending = (unsigned)__builtin_ctz(reader->bitMask) + 1u;
    unsigned take = width < pending ? width : pending;
    unsigned left = pending - take;
    uint32_t bits = ((uint32_t)reader->currentByte >> left) & ((1u << take) - 1u);
    value = (value << take) | bits;
    width -= take;
    uint8_t nextMask = (uint8_t)(reader->bitMask >> take);
    reader->bitMask = nextMask ? nextMask : 0x80;
  }
  return value;
}

#endif
