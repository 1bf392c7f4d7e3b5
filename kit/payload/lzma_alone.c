/*
 * Expands a .lzma stream held in memory: LZMA properties, the expanded size in eight little-endian
 * bytes, then the data. That size is held to the caller's limit before any memory is taken for it.
 */
#include "setupkit/lzma_alone.h"

#include <stdint.h>
#include <stdlib.h>

#include "bootstrap/core/little_endian.h"
#include "lzma_allocator.h"

/* On 1 the caller frees *result, which has a zero after its *resultSize bytes; on 0 it is null. */
int SetupKitExpandLzmaAlone(const void* stream, size_t size, size_t limit, char** result,
                            size_t* resultSize) {
  const unsigned char* bytes = (const unsigned char*)stream;
  uint64_t expanded;
  SizeT outSize, inSize;
  ELzmaStatus status;
  SRes decoded;
  *result = 0;
  *resultSize = 0;
  if (size < LZMA_PROPS_SIZE + 8) return 0;
  expanded = LeGet64(bytes + LZMA_PROPS_SIZE);
  /* All ones: a size the header does not know, which is refused too. */
  if (expanded > limit || expanded >= SIZE_MAX) return 0;
  *result = (char*)malloc((size_t)expanded + 1);
  if (!*result) return 0;
  outSize = (SizeT)expanded;
  inSize = size - LZMA_PROPS_SIZE - 8;
  decoded = LzmaDecode((Byte*)*result, &outSize, bytes + LZMA_PROPS_SIZE + 8, &inSize, bytes,
                       LZMA_PROPS_SIZE, LZMA_FINISH_END, &status, &SkpLzmaAllocator);
  /* Exactly the promised size must come out, with or without an end mark. */
  if (decoded != SZ_OK || outSize != (SizeT)expanded ||
      (status != LZMA_STATUS_FINISHED_WITH_MARK &&
       status != LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK)) {
    free(*result);
    *result = 0;
    return 0;
  }
  (*result)[outSize] = 0;
  *resultSize = (size_t)outSize;
  return 1;
}
