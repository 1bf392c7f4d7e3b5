#include "bootstrap/core/bit_reader.h"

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

int FetchByte(BitReader* reader) {
  reader->currentByte = GetStreamByte(reader->source);
  return reader->currentByte;
}

int ReadBit(BitReader* reader) { return (int)ReadBits(reader, 1); }

uint32_t ReadBits(BitReader* reader, unsigned width) {
  if (width > 32) width = 32;
  PendingBits pending = PendingBitsOf(reader);
  uint32_t value = 0;
  while (width > 0) {
    // In pieces of at most 16 bits, so that the pending bits fit in 32; a fetch still comes
    // only when a bit is wanted and none is pending.
    unsigned take = width < 16 ? width : 16;
    if (!FillPendingBits(reader, &pending, take)) {
      KeepPendingBits(reader, pending);
      return 0;
    }
    value = (value << take) | TakePendingBits(&pending, take);
    width -= take;
  }
  KeepPendingBits(reader, pending);
  return value;
}
