/* The x86 branch converter: the 32-bit targets of CALL (E8) and JMP (E9) rel32 instructions
 * turned into absolute ones before compression, so that the many calls of one function read
 * alike, and back after. The conversion is the one LZMA tools call x86 BCJ (liblzma's
 * LZMA_FILTER_X86, start offset 0), so either side may be liblzma's.
 *
 * A decision at one byte depends on the four after it, so a stream delivered in chunks holds
 * back at most four bytes from one call to the next. Positions count from the start of the
 * filtered stream (a file), modulo 2^32. */
#ifndef SETUPKIT_X86_FILTER_H
#define SETUPKIT_X86_FILTER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SKP_X86_HELD_LIMIT 4

typedef struct SkpX86Filter {
  int encoding;
  uint32_t position; /* of the first held byte in the stream */
  uint32_t lastMark; /* position of the last E8/E9 looked at */
  uint32_t mask;     /* which of the bytes before it were marks, or looked like a target's top */
  unsigned char held[SKP_X86_HELD_LIMIT];
  unsigned heldCount;
} SkpX86Filter;

/* A filter at the start of a stream: encoding (before compression) or decoding (after). */
void SkpX86Start(SkpX86Filter* filter, int encoding);

/* Converts the next size bytes of the stream into out, which has room for size + 4 bytes: the
 * bytes held from the call before come first, and the last bytes, whose conversion needs bytes
 * not yet seen, are held for the next. Returns the bytes written. in may be out (converted in
 * place, then the buffer needs the 4 bytes of room too). */
size_t SkpX86Next(SkpX86Filter* filter, const unsigned char* in, size_t size, unsigned char* out);

/* The end of the stream: writes the held bytes, which stay as they are (at most 4), and returns
 * their count. */
size_t SkpX86End(SkpX86Filter* filter, unsigned char* out);

/* A whole stream at once, in place. */
void SkpX86Whole(unsigned char* bytes, size_t size, int encoding);

#ifdef __cplusplus
}
#endif

#endif
