// The layout of a package: where the stub, the padding, the engine stream, the data, the stored
// name and the trailer go, chosen so that the trailer is the first signature the bootstrap finds.
// Internal to the writer.
#ifndef SETUPKIT_PACKAGE_LAYOUT_H
#define SETUPKIT_PACKAGE_LAYOUT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/host/host_platform.h"
#include "tools/package/outcome.h"
#include "tools/package/package_reader.h"
#include "tools/package/package_writer.h"

namespace setupkit {

using Bytes = std::vector<uint8_t>;

constexpr size_t kBlockSize = size_t{128} << 10;  // small enough to stay in a core's cache

// "N bytes", for messages.
std::string ByteCount(uint64_t count);

// An input whose size is known before packing starts: a regular file as it is, anything else
// (a pipe) first copied into an unnamed temporary file, at most the largest package.
struct SizedInput {
  std::string path;
  InputFile file;
  uint64_t size = 0;
};

// Opens path as a SizedInput; a failure names the file.
Outcome OpenSized(const std::string& path, SizedInput* input);

// Reads count bytes at offset; false when they are not all there.
bool ReadAt(FILE* stream, uint64_t offset, uint8_t* bytes, size_t count);

// Where each part of the package goes.
struct Layout {
  uint64_t stubSize = 0;
  uint64_t padding = 0;
  uint64_t streamSize = 0;
  uint64_t dataSize = 0;
  Bytes name;  // the stored name with its zero byte, or nothing
  PackageTrailer trailer{};
  unsigned char trailerBytes[kTrailerSize] = {};

  uint64_t engineOffset() const { return stubSize + padding; }
  uint64_t dataOffset() const { return engineOffset() + streamSize; }
  uint64_t nameOffset() const { return dataOffset() + dataSize; }
  uint64_t trailerOffset() const { return nameOffset() + name.size(); }
  uint64_t size() const { return trailerOffset() + kTrailerSize; }

  // The trailer's values follow from the sizes; they are stored modulo 2^32 here and used only
  // once size() has been checked against the largest package.
  void FillTrailer(uint32_t field2) {
    trailer.EngineOffset = static_cast<uint32_t>(engineOffset());
    trailer.EngineField1 = static_cast<uint32_t>(dataOffset());
    trailer.EngineField2 = field2;
    trailer.PackageNameOffset = name.empty() ? 0 : static_cast<uint32_t>(nameOffset());
    FormatTrailer(&trailer, trailerBytes);
  }
};

// The inputs of a package, open for reading, and the compressed engine.
struct Parts {
  SizedInput stub;
  SizedInput data;  // file is null when there is no data
  Bytes engine;
  Bytes stream;
};

// The refusal of a package of the given size, what being its text ("N bytes").
std::string SizeRefusal(const std::string& outputPath, const std::string& what);

// Chooses layout->padding (the other sizes and the name are set) and fills the trailer, so that
// the package fits the largest one and no copy of the signature other than the trailer's lies
// within the last kSignatureKeepOut bytes. Fails, naming options.outputPath, when the inputs
// cannot be read again, the package is too large or the stream, data or name hold such a copy.
Outcome PlanLayout(Parts& parts, const PackOptions& options, Layout* layout);

}  // namespace setupkit

#endif
