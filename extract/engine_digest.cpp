#include "extract/engine_digest.h"

// Built at run time into zeroed storage: a constant table would cost a kilobyte of image.
uint32_t CrcTable[256];

static void BuildCrcTable() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    CrcTable[n] = c;
  }
}

void StartDigest(EngineDigest* digest) {
  if (CrcTable[1] == 0) BuildCrcTable();
  digest->crc = 0xFFFFFFFFu;
  digest->size = 0;
}

void DigestBytes(EngineDigest* digest, const unsigned char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) DigestByte(digest, bytes[i]);
}

uint32_t DigestValue(const EngineDigest* digest) { return digest->crc ^ 0xFFFFFFFFu; }

int DigestsEqual(const EngineDigest* a, const EngineDigest* b) {
  return a->crc == b->crc && a->size == b->size;
}
