// Stream reads and writes for the expansion, on msvcrt. A single byte is read with the no-lock
// form, a macro over the stream's own count and pointer that calls into msvcrt only to refill
// the buffer; bytes are written straight into the stream's buffer while it has room, and the
// one byte that meets a full (or not yet made) buffer goes through the no-lock write, which
// flushes it. The stream ends up as after one single-byte write per byte. The program has one
// thread, so the lock buys nothing.
#ifndef SETUP_PLATFORM_WIN32_STREAM_BYTES_H
#define SETUP_PLATFORM_WIN32_STREAM_BYTES_H

#include <stdio.h>

// The next byte of the stream, 0 to 255, or EOF at its end or on a read error.
__attribute__((always_inline)) static inline int GetStreamByte(FILE* stream) {
  return _getc_nolock(stream);
}

// Writes count bytes in order, leaving the stream as count single-byte writes would (the
// same flushes at the same places); write errors are left in the stream's own state.
static inline void PutStreamBytes(const unsigned char* bytes, unsigned count, FILE* stream) {
  while (count > 0) {
    if (stream->_cnt <= 0) {
      _putc_nolock(*bytes++, stream);
      --count;
      continue;
    }
    unsigned room = (unsigned)stream->_cnt < count ? (unsigned)stream->_cnt : count;
    stream->_cnt -= (int)room;
    count -= room;
    char* to = stream->_ptr;
    stream->_ptr += room;
    // One string move: small, and fast for a whole stretch (a byte loop is not).
    __asm__ volatile("rep movsb" : "+D"(to), "+S"(bytes), "+c"(room) : : "memory");
  }
}

#endif
