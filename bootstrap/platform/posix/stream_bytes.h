// Stream reads and writes for the expansion, on C libraries with POSIX stdio: the unlocked
// single-byte forms, a count and a pointer step in the common case. Streams are used from one
// thread at a time, so the lock buys nothing.
#ifndef SETUP_PLATFORM_POSIX_STREAM_BYTES_H
#define SETUP_PLATFORM_POSIX_STREAM_BYTES_H

#include <stdio.h>

// The next byte of the stream, 0 to 255, or EOF at its end or on a read error.
static inline int GetStreamByte(FILE* stream) { return getc_unlocked(stream); }

// Writes count bytes in order, leaving the stream as count single-byte writes would (the
// same flushes at the same places); write errors are left in the stream's own state.
static inline void PutStreamBytes(const unsigned char* bytes, unsigned count, FILE* stream) {
  for (unsigned i = 0; i < count; ++i) putc_unlocked(bytes[i], stream);
}

#endif
