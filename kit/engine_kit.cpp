// The engine kit over the core's own package code: the same trailer search and stored-name
// read that setup.exe makes, so that an engine sees its package as the bootstrap does.
#include "setupkit/engine.h"

#include <stdio.h>
#include <string.h>

#include "bootstrap/core/trailer.h"

static_assert(SETUPKIT_NAME_CAPACITY == kPathCapacity, "a stored name fits where PackagePath does");

static int Fail(SetupKitPackage* package, FILE* file, SetupKitProblem problem) {
  if (file) fclose(file);
  package->File = nullptr;
  package->Problem = problem;
  return 0;
}

// Fills *package from an open file, which it then owns.
static int OpenFrom(FILE* file, SetupKitPackage* package) {
  memset(package, 0, sizeof *package);
  if (!file) return Fail(package, nullptr, SetupKitCannotOpen);

  // A scan buffer of this call's own, so that engines may open packages on several threads.
  unsigned char scanBuffer[kScanSize];
  PackageTrailer trailer;
  long trailerOffset = 0;
  if (!FindTrailerIn(file, &trailer, &trailerOffset, scanBuffer))
    return Fail(package, file, SetupKitNoTrailer);
  // A trailer before the file's first byte would give a data region of about 4 GiB, read from
  // wherever the stream stands; one past setup.exe's positions cannot be read by them.
  if (trailerOffset < 0 || trailerOffset > kMaxPackageSize)
    return Fail(package, file, SetupKitBadTrailerOffset);
  package->EngineOffset = trailer.EngineOffset;
  package->EngineField1 = trailer.EngineField1;
  package->EngineField2 = trailer.EngineField2;
  package->PackageNameOffset = trailer.PackageNameOffset;
  package->TrailerOffset = static_cast<uint32_t>(trailerOffset);
  if (trailer.EngineField1 > package->TrailerOffset)
    return Fail(package, file, SetupKitBadDataRegion);
  package->DataOffset = trailer.EngineField1;
  package->DataSize = DataRegionEnd(&trailer, package->TrailerOffset) - trailer.EngineField1;

  if (trailer.PackageNameOffset != 0) {
    package->HasStoredName = 1;
    ReadStoredName(file, trailer.PackageNameOffset, package->StoredName,
                   sizeof package->StoredName);
  }
  package->File = file;
  return 1;
}

extern "C" int SetupKitOpenPackage(const char* path, SetupKitPackage* package) {
  return OpenFrom(fopen(path, "rb"), package);
}

#ifdef _WIN32
extern "C" int SetupKitOpenPackageW(const wchar_t* path, SetupKitPackage* package) {
  return OpenFrom(_wfopen(path, L"rb"), package);
}
#endif

extern "C" size_t SetupKitReadData(SetupKitPackage* package, uint32_t position, void* buffer,
                                   size_t size) {
  FILE* file = static_cast<FILE*>(package->File);
  if (!file || position >= package->DataSize) return 0;
  size_t left = package->DataSize - position;
  if (size > left) size = left;
  if (!SeekToOffset(file, package->DataOffset + position)) return 0;
  return fread(buffer, 1, size, file);
}

extern "C" void SetupKitClosePackage(SetupKitPackage* package) {
  if (package->File) fclose(static_cast<FILE*>(package->File));
  package->File = nullptr;
}

extern "C" const char* SetupKitProblemText(SetupKitProblem problem) {
  switch (problem) {
    case SetupKitNoProblem:
      return "no problem";
    case SetupKitCannotOpen:
      return "cannot open the package";
    case SetupKitNoTrailer:
      return "no package trailer";
    case SetupKitBadDataRegion:
      return "the data region begins past the trailer";
    case SetupKitBadTrailerOffset:
      return "the trailer lies outside the positions of a package";
  }
  return "unknown problem";
}
