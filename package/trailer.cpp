#include "package/trailer.h"

#include <string.h>

// The signature as the search holds it, each byte one higher: the program's image then carries
// no copy of the signature that a cut package could bring into the searched bytes.
static const unsigned char SignatureAboveByOne[kSignatureSize] = {
    'O' + 1, 'r' + 1, 'v' + 1, 'S' + 1, 'e' + 1, 't' + 1, 'u' + 1, 'p' + 1};

static unsigned char ScanBuffer[kScanSize];

static int IsSignatureAt(const unsigned char* bytes) {
  for (int i = 0; i < kSignatureSize; ++i)
    if (bytes[i] + 1 != SignatureAboveByOne[i]) return 0;
  return 1;
}

uint32_t ReadLittleEndian32(const unsigned char* bytes) {
  return (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) |
         ((uint32_t)bytes[3] << 24);
}

void WriteLittleEndian32(unsigned char* bytes, uint32_t value) {
  bytes[0] = (unsigned char)value;
  bytes[1] = (unsigned char)(value >> 8);
  bytes[2] = (unsigned char)(value >> 16);
  bytes[3] = (unsigned char)(value >> 24);
}

void ParseTrailer(const unsigned char bytes[kTrailerSize], PackageTrailer* trailer) {
  trailer->EngineOffset = ReadLittleEndian32(bytes);
  trailer->EngineField1 = ReadLittleEndian32(bytes + 4);
  trailer->EngineField2 = ReadLittleEndian32(bytes + 8);
  trailer->PackageNameOffset = ReadLittleEndian32(bytes + 12);
  memcpy(trailer->Signature, bytes + 16, kSignatureSize);
}

int SeekToOffset(FILE* stream, uint32_t offset) {
  if (offset > 0x7FFFFFFFu) {
    fseek(stream, 0, SEEK_END);
    return 0;
  }
  return fseek(stream, (long)offset, SEEK_SET) == 0;
}

int FindTrailer(FILE* stream, PackageTrailer* trailer, long* trailerOffset) {
  fseek(stream, 0, SEEK_END);
  long size = ftell(stream);
  // On a short file this seek fails and the stream stays at the end, so the window is empty.
  fseek(stream, size - kScanSize, SEEK_SET);
  long base = ftell(stream);

  memset(ScanBuffer, 0, sizeof ScanBuffer);
  fread(ScanBuffer, 1, sizeof ScanBuffer, stream);

  for (int position = 0; position <= kLastScanPosition; ++position) {
    if (!IsSignatureAt(ScanBuffer + position)) continue;
    long offset = base + position - (kTrailerSize - kSignatureSize);
    unsigned char bytes[kTrailerSize];
    memset(bytes, 0, sizeof bytes);
    fseek(stream, offset, SEEK_SET);
    fread(bytes, 1, sizeof bytes, stream);
    ParseTrailer(bytes, trailer);
    if (trailerOffset) *trailerOffset = offset;
    return 1;
  }
  return 0;
}

long ReadStoredName(FILE* stream, uint32_t nameOffset, char* dest, size_t capacity) {
  size_t length = 0;
  if (!SeekToOffset(stream, nameOffset)) {
    dest[0] = 0;
    return 0;
  }
  for (;;) {
    int c = getc(stream);
    if (c == EOF || c == 0) {
      dest[length] = 0;
      return (long)length;
    }
    if (length + 1 >= capacity) {
      dest[length] = 0;
      return -1;
    }
    dest[length++] = (char)c;
  }
}

int SpliceStoredName(FILE* stream, uint32_t nameOffset, char* path, size_t capacity) {
  char* lastSeparator = strrchr(path, '\\');
  if (!lastSeparator) return 1;
  char* name = lastSeparator + 1;
  return ReadStoredName(stream, nameOffset, name, capacity - (size_t)(name - path)) >= 0;
}
