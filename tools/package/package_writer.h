// Writing packages and stream files. Every output goes to a temporary file beside it that is
// renamed into place only when all writes, the flush and the close have succeeded, so a failed
// run never leaves a partial output or a temporary file behind.
#ifndef SETUPKIT_PACKAGE_WRITER_H
#define SETUPKIT_PACKAGE_WRITER_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/package/package_reader.h"
#include "tools/package/stored_name.h"

namespace setupkit {

struct PackOptions {
  std::string stubPath;
  std::string enginePath;
  std::optional<std::string> dataPath;
  std::optional<std::string> name;       // the stored package name as UTF-8 text
  std::optional<uint32_t> nameCodePage;  // the ANSI code page to store a non-ASCII name in
  uint32_t field2 = 0;
  // Refuse a stub that is not an i386 PE GUI program or that holds a package already, and an
  // engine that is not an i386 PE DLL exporting "Setup".
  bool check = true;
  bool showProgress = false;  // on a terminal, for a large package
  std::string outputPath;
};

struct PackReport {
  PackageTrailer trailer{};
  uint64_t fileSize = 0;
  uint32_t padding = 0;  // zero bytes put between the stub and the engine stream
  uint64_t engineSize = 0;
  uint64_t streamSize = 0;
  uint64_t dataSize = 0;
  uint32_t imageChecksum = 0;
  bool checksumWritten = false;  // the stub is a PE image, so its CheckSum field was filled in
};

// Every copy of the signature other than the trailer's own is kept this far from the end of
// the package: the searched bytes, and the up to 7 zero bytes a signing tool pads with before
// it appends the certificate table.
constexpr uint64_t kSignatureKeepOut = kScanSize + 8;

// Writes the package. Streams the stub and the data in blocks: memory is the engine, its
// stream and a constant, whatever the data's size. Every size known beforehand is checked
// before any work. The output goes through OutputFile; a regular file is read back and checked
// (trailer, engine, a digest of every byte) before it replaces the output, and a device gets
// bytes that were checked before they were written. warnings (may be null) receives what packs
// but deserves a word.
Outcome Pack(const PackOptions& options, PackReport* report,
             std::vector<std::string>* warnings = nullptr);

// The raw stream codec: inputPath compressed into one engine stream. Inputs larger than the
// largest package are refused.
Outcome CompressFile(const std::string& inputPath, const std::string& outputPath);

}  // namespace setupkit

#endif
