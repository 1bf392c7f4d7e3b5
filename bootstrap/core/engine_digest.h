// Digest of the engine bytes as they are written, so that the file can be confirmed to hold
// exactly them later: a byte count and a CRC-32 (the common reflected 0xEDB88320 form).
#ifndef SETUP_CORE_ENGINE_DIGEST_H
#define SETUP_CORE_ENGINE_DIGEST_H

#include <stddef.h>
#include <stdint.h>

struct EngineDigest {
  uint32_t crc;   // running value, pre-inverted
  uint32_t size;  // bytes taken in (wraps past 4 GiB, which no engine reaches)
};

// Starts an empty digest.
void StartDigest(EngineDigest* digest);
// Takes in count bytes, in any split: the result depends only on the bytes in order.
void DigestBytes(EngineDigest* digest, const unsigned char* bytes, size_t count);
// The CRC-32 of all bytes taken in so far.
uint32_t DigestValue(const EngineDigest* digest);
// 1 when both digests saw the same number of bytes with the same CRC-32.
int DigestsEqual(const EngineDigest* a, const EngineDigest* b);

#endif
