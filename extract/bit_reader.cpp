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
