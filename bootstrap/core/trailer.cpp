#include "bootstrap/core/trailer.h"

#include <string.h>

#include "bootstrap/core/little_endian.h"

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

void ParseTrailer(const unsigned char bytes[kTrailerSize], PackageTrailer* trailer) {
  trailer->EngineOffset = LeGet32(bytes);
  trailer->EngineField1 = LeGet32(bytes + 4);
  trailer->EngineField2 = LeGet32(bytes + 8);
  trailer->PackageNameOffset = LeGet32(bytes + 12);
  memcpy(trailer->Signature, bytes + 16, kSignatureSize);
}

uint32_t DataRegionEnd(const PackageTrailer* trailer, uint32_t trailerOffset) {
  uint32_t name = trailer->PackageNameOffset;
  if (name != 0 && name >= trailer->EngineField1 && name < trailerOffset) return name;
  return trailerOffset;
}

int SeekToOffset(FILE* stream, uint32_t offset) {
  if (offset > (uint32_t)kMaxPackageSize) {
    fseek(stream, 0, SEEK_END);
    return 0;
  }
  return fseek(stream, (long)offset, SEEK_SET) == 0;
}

enum {
  kPeHeaderBytes = 160,  // "PE\0\0", the file header and the optional header to entry 4
  kMagicAt = 24,
  kDirectoryCountAt = kMagicAt + 92,
  kCertificateEntryAt = kMagicAt + 96 + 4 * 8
};

uint32_t CertificateEntryAt(const unsigned char* header, size_t count) {
  if (count < 0x40 || LeGet16(header) != 0x5A4D) return 0;
  uint32_t at = LeGet32(header + 0x3C);
  // Bounded first, so that the sum below cannot wrap.
  if (at > kScanSize - kPeHeaderBytes || at + kPeHeaderBytes > count) return 0;
  const unsigned char* pe = header + at;
  if (LeGet32(pe) != 0x4550 || LeGet16(pe + kMagicAt) != 0x10B ||
      LeGet32(pe + kDirectoryCountAt) < 5)
    return 0;
  return at + kCertificateEntryAt;
}

long FindSearchEndIn(FILE* stream, CertificateTable* table, unsigned char* scanBuffer) {
  fseek(stream, 0, SEEK_END);
  long size = ftell(stream);
  SeekToOffset(stream, 0);
  size_t count = fread(scanBuffer, 1, kScanSize, stream);
  // A read of fewer bytes than the header needs finds no entry, so no byte looked at is left
  // over from an earlier read.
  uint32_t entry = CertificateEntryAt(scanBuffer, count);
  if (entry != 0) {
    table->Offset = LeGet32(scanBuffer + entry);
    table->Size = LeGet32(scanBuffer + entry + 4);
    // Compared as unsigned, so that no hostile value can wrap or turn negative, and as long,
    // so that a host file of 4 GiB and more is not cut to 32 bits; a table of size 0 is none.
    if (size >= 0 && table->Offset < (unsigned long)size &&
        (unsigned long)size - table->Offset == table->Size)
      return (long)table->Offset;
  }
  return size;
}

long FindSearchEnd(FILE* stream, CertificateTable* table) {
  return FindSearchEndIn(stream, table, ScanBuffer);
}

int FindTrailerIn(FILE* stream, PackageTrailer* trailer, long* trailerOffset,
                  unsigned char* scanBuffer) {
  CertificateTable table;
  long base = FindSearchEndIn(stream, &table, scanBuffer) - kScanSize;
  if (base < 0) return 0;

  memset(scanBuffer, 0, kScanSize);
  // Positions found in the file are seeked as long (64-bit on the host), never through the
  // 32-bit stored offsets: the search of a host file of 2 GiB and more must not be cut short.
  fseek(stream, base, SEEK_SET);
  fread(scanBuffer, 1, kScanSize, stream);

  for (int position = 0; position <= kLastScanPosition; ++position) {
    if (!IsSignatureAt(scanBuffer + position)) continue;
    long offset = base + position - (kTrailerSize - kSignatureSize);
    unsigned char bytes[kTrailerSize];
    memset(bytes, 0, sizeof bytes);
    // A trailer that would begin before the file's first byte: the stream goes to the end of
    // the file and the read meets it, rather than staying at the search end and reading the
    // certificate table.
    if (offset < 0)
      fseek(stream, 0, SEEK_END);
    else
      fseek(stream, offset, SEEK_SET);
    fread(bytes, 1, sizeof bytes, stream);
    ParseTrailer(bytes, trailer);
    if (trailerOffset) *trailerOffset = offset;
    return 1;
  }
  return 0;
}

int FindTrailer(FILE* stream, PackageTrailer* trailer, long* trailerOffset) {
  return FindTrailerIn(stream, trailer, trailerOffset, ScanBuffer);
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
