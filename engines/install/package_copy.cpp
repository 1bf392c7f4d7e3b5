// The uninstaller is a package of this very system: the running package's stub and compressed
// engine, copied byte for byte, the install record as its data region and a fresh trailer. The
// trailer comes from the core's own writer, so the copy is found as every package is.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"
#include "engines/install/install.h"

static int Why(char* why, size_t capacity, const char* text) {
  _snprintf(why, capacity - 1, "%s", text);
  why[capacity - 1] = 0;
  return 0;
}

// A signed package's header names its certificate table, which lies past the trailer; the copy
// has none, so the entry is cleared rather than left pointing past the copy's end.
static void ClearCertificateEntry(unsigned char* image, uint32_t size) {
  if (size < 0x40 || image[0] != 'M' || image[1] != 'Z') return;
  uint32_t pe = LeGet32(image + 0x3C);
  // "PE\0\0", the 20-byte file header, then the PE32 optional header with its directories
  // from byte 96 on; entry 4 is the certificate table.
  uint32_t entry = pe + 4 + 20 + 96 + 4 * 8;
  if (pe > size || entry + 8 > size || memcmp(image + pe, "PE\0\0", 4) != 0) return;
  if (image[pe + 24] != 0x0B || image[pe + 25] != 0x01) return;
  if (LeGet32(image + pe + 24 + 92) <= 4) return;  // NumberOfRvaAndSizes
  memset(image + entry, 0, 8);
}

extern "C" int WritePackageCopy(const SetupKitPackage* source, const char* packagePath,
                                const WCHAR* path, const void* data, size_t size, char* why,
                                size_t capacity) {
  FILE* package = fopen(packagePath, "rb");
  if (!package) return Why(why, capacity, "cannot read the setup program again");
  uint32_t prefix = source->EngineField1;  // the stub and the compressed engine
  unsigned char* bytes = static_cast<unsigned char*>(malloc(prefix ? prefix : 1));
  int ok = bytes && SeekToOffset(package, 0) && fread(bytes, 1, prefix, package) == prefix;
  fclose(package);
  if (!ok) {
    free(bytes);
    return Why(why, capacity, "cannot read the setup program's engine");
  }
  ClearCertificateEntry(bytes, prefix);

  PackageTrailer fresh = {};
  fresh.EngineOffset = source->EngineOffset;
  fresh.EngineField1 = prefix;
  fresh.EngineField2 = source->EngineField2;
  fresh.PackageNameOffset = 0;
  unsigned char stored[kTrailerSize];
  FormatTrailer(&fresh, stored);

  WCHAR* longPath = LongPath(path);
  HANDLE out = longPath ? CreateFileW(longPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr)
                        : INVALID_HANDLE_VALUE;
  free(longPath);
  DWORD written = 0;
  ok = out != INVALID_HANDLE_VALUE && WriteFile(out, bytes, prefix, &written, nullptr) &&
       written == prefix && WriteFile(out, data, static_cast<DWORD>(size), &written, nullptr) &&
       written == size && WriteFile(out, stored, kTrailerSize, &written, nullptr) &&
       written == kTrailerSize;
  free(bytes);
  if (out != INVALID_HANDLE_VALUE) {
    ok = CloseHandle(out) && ok;
    if (!ok) DeleteFileW(path);
  }
  return ok ? 1 : Why(why, capacity, "cannot write the file (is the disk full?)");
}
