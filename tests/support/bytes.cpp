#include "tests/support/bytes.h"
#include "bootstrap/core/little_endian.h"

#include <cstring>

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Filler(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + seed + (i >> 8));
  return bytes;
}

Bytes TrailerBytes(uint32_t engineOffset, uint32_t field1, uint32_t field2, uint32_t nameOffset,
                   const char* signature) {
  Bytes bytes(kTrailerSize);
  LePut32(&bytes[0], engineOffset);
  LePut32(&bytes[4], field1);
  LePut32(&bytes[8], field2);
  LePut32(&bytes[12], nameOffset);
  std::memcpy(&bytes[16], signature, kSignatureSize);
  return bytes;
}

Bytes TrailerBytes(const PackageTrailer& trailer) {
  Bytes bytes = TrailerBytes(trailer.EngineOffset, trailer.EngineField1, trailer.EngineField2,
                             trailer.PackageNameOffset);
  std::memcpy(&bytes[16], trailer.Signature, kSignatureSize);
  return bytes;
}
