// The writing side of the trailer, kept apart from the search so that the program, which only
// reads packages, links no plain copy of the signature.
#include <string.h>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"

const char PackageSignature[kSignatureSize + 1] = "OrvSetup";

void FormatTrailer(const PackageTrailer* trailer, unsigned char bytes[kTrailerSize]) {
  LePut32(bytes, trailer->EngineOffset);
  LePut32(bytes + 4, trailer->EngineField1);
  LePut32(bytes + 8, trailer->EngineField2);
  LePut32(bytes + 12, trailer->PackageNameOffset);
  memcpy(bytes + 16, PackageSignature, kSignatureSize);
}
