#include "bootstrap/core/engine_digest.h"

#include "bootstrap/core/little_endian.h"

// Four tables for taking in four bytes per step, one after the other: entry k * 256 + n is the
// CRC remainder of the byte n followed by k zero bytes. Built at run time into zeroed storage:
// constant tables would cost four kilobytes of image.
static uint32_t CrcTables[4 * 256];

static void BuildCrcTables() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    CrcTables[n] = c;
  }
  for (unsigned i = 256; i < 4 * 256; ++i)
    CrcTables[i] = CrcTables[CrcTables[i - 256] & 0xFF] ^ (CrcTables[i - 256] >> 8);
}

void StartDigest(EngineDigest* digest) {
  if (CrcTables[1] == 0) BuildCrcTables();
  digest->crc = 0xFFFFFFFFu;
  digest->size = 0;
}

void DigestBytes(EngineDigest* digest, const unsigned char* bytes, size_t count) {
  uint32_t crc = digest->crc;
  digest->size += (uint32_t)count;
  for (; count >= 4; count -= 4, bytes += 4) {
    crc ^= LeGet32(bytes);
    crc = CrcTables[3 * 256 + (crc & 0xFF)] ^ CrcTables[2 * 256 + ((crc >> 8) & 0xFF)] ^
          CrcTables[256 + ((crc >> 16) & 0xFF)] ^ CrcTables[crc >> 24];
  }
  for (; count > 0; --count) crc = CrcTables[(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
  digest->crc = crc;
}

uint32_t DigestValue(const EngineDigest* digest) { return digest->crc ^ 0xFFFFFFFFu; }

int DigestsEqual(const EngineDigest* a, const EngineDigest* b) {
  return a->crc == b->crc && a->size == b->size;
}
