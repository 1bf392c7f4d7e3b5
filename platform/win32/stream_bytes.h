// Single-byte stream reads and writes for the expansion, on msvcrt: the no-lock forms, macros
// over the stream's own count and pointer that call into msvcrt only to refill or flush the
// buffer. The program has one thread, so the lock buys nothing.
#ifndef SETUP_PLATFORM_STREAM_BYTES_H
#define SETUP_PLATFORM_STREAM_BYTES_H

#include <stdio.h>

static inline int GetStreamByte(FILE* stream) { return _getc_nolock(stream); }
static inline void PutStreamByte(int byte, FILE* stream) { _putc_nolock(byte, stream); }

#endif
