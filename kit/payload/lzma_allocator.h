/* The reference decoder's allocator, one for the kit's decoding: the payload's blocks and the
 * .lzma streams engines carry. */
#ifndef SETUPKIT_LZMA_ALLOCATOR_H
#define SETUPKIT_LZMA_ALLOCATOR_H

#include "LzmaDec.h"

extern ISzAlloc SkpLzmaAllocator;

#endif
