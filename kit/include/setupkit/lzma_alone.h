/* Expanding a stream in the .lzma format (13 bytes of header: the LZMA properties and the
 * expanded size, little-endian; then the stream), such as an engine carries its own data in,
 * with the decoder the payload reader uses. Plain C, usable from C and C++. */
#ifndef SETUPKIT_LZMA_ALONE_H
#define SETUPKIT_LZMA_ALONE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Expands stream (size bytes) into a new buffer with a 0 byte after its end; *result and
 * *resultSize get the buffer (free with free()) and the expanded size. Returns 0 and sets
 * *result to null when the stream is damaged, its size unknown or past limit, or memory ran
 * out. */
int SetupKitExpandLzmaAlone(const void* stream, size_t size, size_t limit, char** result,
                            size_t* resultSize);

#ifdef __cplusplus
}
#endif

#endif
