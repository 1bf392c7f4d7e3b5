// A copy of a package with new data (setupkit/files.h): the source's stub and compressed engine,
// copied byte for byte, the new data region and a fresh trailer from the core's own writer, so
// that the copy is found as every package is.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bootstrap/core/trailer.h"
#include "setupkit/files.h"

static int Why(char* why, size_t capacity, const char* text) {
  if (capacity == 0) return 0;
  _snprintf(why, capacity - 1, "%s", text);
  why[capacity - 1] = 0;
  return 0;
}

// The stub and the compressed engine: every byte before the data region. A signed source's
// header names its certificate table, which lies past the trailer; the copy has none, so the
// entry is cleared rather than left pointing past the copy's end.
static unsigned char* ReadPrefix(SetupKitPackage* source) {
  FILE* file = static_cast<FILE*>(source->File);
  uint32_t prefix = source->DataOffset;
  unsigned char* bytes = static_cast<unsigned char*>(malloc(prefix ? prefix : 1));
  if (!bytes || !file || !SeekToOffset(file, 0) || fread(bytes, 1, prefix, file) != prefix) {
    free(bytes);
    return nullptr;
  }
  uint32_t entry = CertificateEntryAt(bytes, prefix);
  if (entry != 0 && entry + 8 <= prefix) memset(bytes + entry, 0, 8);
  return bytes;
}

static int WriteAll(HANDLE out, const void* bytes, size_t size) {
  DWORD written = 0;
  return WriteFile(out, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

extern "C" int SetupKitWritePackageCopyW(SetupKitPackage* source, const wchar_t* path,
                                         const void* data, size_t size, char* why,
                                         size_t capacity) {
  unsigned char* prefix = ReadPrefix(source);
  if (!prefix) return Why(why, capacity, "cannot read the setup program's engine");

  PackageTrailer fresh = {};
  fresh.EngineOffset = source->EngineOffset;
  fresh.EngineField1 = source->DataOffset;
  fresh.EngineField2 = source->EngineField2;
  fresh.PackageNameOffset = 0;
  unsigned char stored[kTrailerSize];
  FormatTrailer(&fresh, stored);

  HANDLE out = SetupKitCreateNewFileW(path, GENERIC_WRITE, 0, nullptr, FILE_ATTRIBUTE_NORMAL);
  if (out == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    free(prefix);
    Why(why, capacity, error == ERROR_FILE_EXISTS ? "the name is taken" : "cannot create the file");
    SetLastError(error);
    return 0;
  }
  int ok = WriteAll(out, prefix, source->DataOffset) && WriteAll(out, data, size) &&
           WriteAll(out, stored, kTrailerSize);
  free(prefix);
  if (!ok) {
    // Through the handle: the very file made goes, whatever stands at its name.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    SetFileInformationByHandle(out, FileDispositionInfo, &disposition, sizeof disposition);
  }
  ok = CloseHandle(out) && ok;
  return ok ? 1 : Why(why, capacity, "cannot write the file (is the disk full?)");
}
