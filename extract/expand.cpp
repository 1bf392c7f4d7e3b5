#include "extract/expand.h"

#include <string.h>

#include "stream_bytes.h"

static unsigned char Window[kWindowSize];

void ExpandEngine(BitReader* reader, FILE* output, EngineDigest* digest) {
  EngineDigest unused;
  if (!digest) digest = &unused;
  StartDigest(digest);
  // Zero again so that a tool expanding several streams sees the same fresh window each time.
  memset(Window, 0, sizeof Window);
  unsigned writePosition = kFirstWritePosition;

  for (;;) {
    unsigned count;
    unsigned source;
    if (ReadBit(reader)) {
      count = 1;
      source = writePosition;
      Window[writePosition] = (unsigned char)ReadBits(reader, 8);
    } else {
      source = ReadBits(reader, 12);
      if (source == 0) return;
      count = ReadBits(reader, 4) + 2;
    }
    // A literal is stored first and then copied onto itself: one emit path for both codes.
    for (unsigned i = 0; i < count; ++i) {
      unsigned char byte = Window[(source + i) & kWindowMask];
      PutStreamByte(byte, output);
      Window[writePosition] = byte;
      writePosition = (writePosition + 1) & kWindowMask;
      DigestByte(digest, byte);
    }
  }
}
