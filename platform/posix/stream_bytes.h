// Stream reads and writes for the expansion, on C libraries with POSIX stdio: the unlocked
// single-byte forms, a count and a pointer step in the common case. Streams are used from one
// thread at a time, so the lock buys nothing.
#ifndef SETUP_PLATFORM_STREAM_BYTES_H
#define SETUP_PLATFORM_STREAM_BYTES_H

#include <stdio.h>

static inline int GetStreamByte(FILE* stream) { return getc_unlocked(stream); }

static inline void PutStreamBytes(const unsigned char* bytes, unsigned count, FILE* stream) {
  for (unsigned i = 0; i < count; ++i) putc_unlocked(bytes[i], stream);
}

#endif
