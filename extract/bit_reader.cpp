#include "extract/bit_reader.h"

#include <stdlib.h>

BitReader* CreateBitReader(FILE* source) {
  BitReader* reader = (BitReader*)calloc(1, sizeof(BitReader));
  if (!reader) return 0;
  reader->source = source;
  reader->bitMask = 0x80;
  reader->currentByte = 0;
  return reader;
}

void ReleaseBitReader(BitReader* reader, int closeSource) {
  if (closeSource) fclose(reader->source);
  free(reader);
}

// Fetches a byte when none is pending; returns 0 at the end of the input.
static int EnsurePendingByte(BitReader* reader) {
  if (reader->bitMask != 0x80) return 1;
  reader->currentByte = getc(reader->source);
  return reader->currentByte != EOF;
}

int ReadBit(BitReader* reader) {
  if (!EnsurePendingByte(reader)) return 0;
  int bit = (reader->currentByte & reader->bitMask) != 0;
  reader->bitMask >>= 1;
  if (reader->bitMask == 0) reader->bitMask = 0x80;
  return bit;
}

// Bits of the current byte not yet delivered, with bitMask 0x80 meaning all 8 of a new byte.
static unsigned PendingBits(uint8_t bitMask) {
  unsigned count = 1;
  while (bitMask >>= 1) ++count;
  return count;
}

uint32_t ReadBits(BitReader* reader, unsigned width) {
  if (width > 32) width = 32;
  uint32_t value = 0;
  while (width > 0) {
    if (!EnsurePendingByte(reader)) return 0;
    unsigned pending = PendingBits(reader->bitMask);
    unsigned take = width < pending ? width : pending;
    unsigned left = pending - take;
    uint32_t bits = ((uint32_t)reader->currentByte >> left) & ((1u << take) - 1u);
    value = (value << take) | bits;
    width -= take;
    reader->bitMask = left ? (uint8_t)(1u << (left - 1)) : 0x80;
  }
  return value;
}
