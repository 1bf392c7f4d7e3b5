// LZSS expansion of an engine stream.
//
// Codes, read through a BitReader: a literal is the flag 1 and 8 bits of value; a copy is the
// flag 0, a 12-bit window position P (1 to 4095) and a 4-bit length field L, and outputs L + 2
// bytes taken from cells P, P+1, ... (mod 4096) one by one, each after the previous one has
// been stored, so copies may overlap their own output; the flag 0 with a position of 0 ends
// the stream. The window is 4096 cells, all 0 at the start, with the write position starting
// at cell 1. Nothing is read after the byte that holds the end marker's last bit.
//
// A cut stream ends like an end marker: every read past the end gives 0, so the expansion stops
// at the next position field (a cut literal gives one byte 0, a cut length field a copy of 2).
#ifndef SETUP_CORE_EXPAND_H
#define SETUP_CORE_EXPAND_H

#include <stdio.h>

#include "bootstrap/core/bit_reader.h"
#include "bootstrap/core/engine_digest.h"

enum { kWindowSize = 4096, kWindowMask = kWindowSize - 1, kFirstWritePosition = 1 };

// Expands the stream at the reader into output up to the end marker. The bytes reach the
// output stream in order, in stretches of up to 32 KiB (see PutStreamBytes); all of them are
// handed over before the return. Write errors are not looked at; the output stream is neither
// flushed nor closed. When digest is not null it is started and takes in every byte written.
// The reader's stream and record are left as after the same reads through ReadBit and
// ReadBits. Uses static storage (the window and the output not yet handed over): only one
// expansion at a time.
void ExpandEngine(BitReader* reader, FILE* output, EngineDigest* digest);

#endif
