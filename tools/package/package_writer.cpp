#include "tools/package/package_writer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "bootstrap/core/little_endian.h"
#include "tools/codec/encoder.h"
#include "tools/host/host_platform.h"
#include "tools/host/output_file.h"
#include "tools/host/progress.h"
#include "tools/package/package_digest.h"
#include "tools/package/package_layout.h"
#include "tools/package/package_sink.h"
#include "tools/package/package_verify.h"
#include "tools/pe/imports.h"
#include "tools/pe/pe_image.h"

namespace setupkit {
namespace {

// The stub's headers are read from its first bytes; a PE header further in is refused.
constexpr size_t kStubHeadSize = size_t{64} << 10;

// Copies size bytes of input from its start, in blocks; patch (may be null) replaces the 4
// bytes at patchOffset.
bool CopyInput(SizedInput& input, PackageSink* sink, uint64_t patchOffset,
               const unsigned char* patch, std::string* error) {
  if (!SeekTo(input.file.get(), 0)) {
    *error = FileError(input.path, "cannot read: " + ErrnoText(errno));
    return false;
  }
  for (uint64_t at = 0; at < input.size;) {
    unsigned char* block = sink->Block();
    size_t want =
        static_cast<size_t>(std::min<uint64_t>(BlockPipeline::kBlockSize, input.size - at));
    size_t got = std::fread(block, 1, want, input.file.get());
    if (got != want) {
      *error = std::ferror(input.file.get())
                   ? FileError(input.path, "cannot read: " + ErrnoText(errno))
                   : FileError(input.path, "became shorter while it was packed (" +
                                               ByteCount(input.size) + " expected)");
      return false;
    }
    if (patch)
      for (uint64_t k = 0; k < kChecksumFieldSize; ++k)
        if (patchOffset + k >= at && patchOffset + k < at + got)
          block[patchOffset + k - at] = patch[k];
    if (!sink->PutBlock(block, got, error)) return false;
    at += got;
  }
  return true;
}

bool WriteParts(Parts& parts, const Layout& layout, uint64_t checksumField,
                const unsigned char* checksum, PackageSink* sink, std::string* error) {
  if (!CopyInput(parts.stub, sink, checksumField, checksum, error)) return false;
  Bytes zeros(static_cast<size_t>(std::min<uint64_t>(layout.padding, kBlockSize)), 0);
  for (uint64_t left = layout.padding; left > 0;) {
    size_t count = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
    if (!sink->Put(zeros.data(), count, error)) return false;
    left -= count;
  }
  if (!sink->Put(parts.stream.data(), parts.stream.size(), error)) return false;
  if (layout.dataSize && !CopyInput(parts.data, sink, 0, nullptr, error)) return false;
  return sink->Put(layout.name.data(), layout.name.size(), error) &&
         sink->Put(layout.trailerBytes, kTrailerSize, error) && sink->Finish(error);
}

Outcome WritePackage(Parts& parts, const Layout& layout, uint64_t checksumField,
                     const PackOptions& options, OutputFile& output, PackReport* report) {
  std::string error;
  auto failed = [&]() { return Outcome::Failure(kExitFailed, error); };
  uint64_t work = output.direct() ? layout.size() : 2 * layout.size();
  Progress progress("packing " + options.outputPath, work, options.showProgress);
  uint32_t checksum = 0;
  if (output.direct()) {
    // Nothing written can be read back or patched: the checksum comes from a pass of its own,
    // and the stream is checked before it goes out.
    Outcome checked = CheckStreamInMemory(parts, options.outputPath);
    if (!checked.ok()) return checked;
    unsigned char field[kChecksumFieldSize] = {};
    if (checksumField) {
      PackageSink counter(nullptr, checksumField, nullptr);
      if (!WriteParts(parts, layout, checksumField, nullptr, &counter, &error)) return failed();
      checksum = counter.digest().ImageChecksum();
      LePut32(field, checksum);
    }
    PackageSink sink(&output, checksumField, &progress);
    if (!WriteParts(parts, layout, checksumField, checksumField ? field : nullptr, &sink, &error))
      return failed();
  } else {
    PackageSink sink(&output, checksumField, &progress);
    if (!WriteParts(parts, layout, 0, nullptr, &sink, &error)) return failed();
    checksum = sink.digest().ImageChecksum();
    unsigned char field[kChecksumFieldSize];
    LePut32(field, checksum);
    if (checksumField && !output.Patch(checksumField, field, sizeof field, &error)) return failed();
    if (!output.Flush(&error)) return failed();
    // The disk catches up while the bytes are read back from the cache.
    std::string syncError;
    bool synced = false;
    std::thread sync;
    try {
      sync = std::thread([&] { synced = output.Sync(&syncError); });
    } catch (const std::system_error&) {
      synced = output.Sync(&syncError);
    }
    Outcome verified = VerifyPackage(output.writePath(), options.outputPath, layout, parts,
                                     sink.digest(), checksumField, &progress);
    if (sync.joinable()) sync.join();
    if (!verified.ok()) return verified;
    if (!synced) return Outcome::Failure(kExitFailed, syncError);
  }
  if (!output.Commit(&error)) return failed();
  report->imageChecksum = checksum;
  report->checksumWritten = checksumField != 0;
  return Outcome::Success();
}

// Reads the stub's head and, with the checks on, refuses a stub that is no bootstrap program or
// holds a package already. *checksumField: where its CheckSum field lies, or 0 for none.
Outcome CheckStub(const PackOptions& options, const Parts& parts, uint64_t* checksumField) {
  Bytes stubHead(static_cast<size_t>(std::min<uint64_t>(parts.stub.size, kStubHeadSize)));
  if (!ReadAt(parts.stub.file.get(), 0, stubHead.data(), stubHead.size()))
    return Outcome::Failure(kExitFailed,
                            FileError(options.stubPath, "cannot read: " + ErrnoText(errno)));
  PeImage stubImage = ParsePeImage(stubHead);
  if (options.check) {
    std::string problem = StubProblem(stubImage);
    PackageTrailer held{};
    long heldAt = 0;
    if (problem.empty() && FindTrailer(parts.stub.file.get(), &held, &heldAt))
      problem = "it holds a package already (a trailer at offset " + std::to_string(heldAt) +
                "); give the bootstrap program itself";
    if (!problem.empty())
      return Outcome::Failure(
          kExitFailed, FileError(options.stubPath,
                                 "refused as stub: " + problem + " (--no-check packs it anyway)"));
  }
  *checksumField = 0;
  if (stubImage.valid && stubImage.checksumOffset + kChecksumFieldSize <= parts.stub.size)
    *checksumField = stubImage.checksumOffset;
  return Outcome::Success();
}

// Reads the engine whole into parts, warns of the DLLs it imports that Windows lacks and, with
// the checks on, refuses one that is no setup engine.
Outcome ReadEngine(const PackOptions& options, SizedInput* engineFile, Parts* parts,
                   std::vector<std::string>* warnings) {
  parts->engine.resize(static_cast<size_t>(engineFile->size));
  if (!ReadAt(engineFile->file.get(), 0, parts->engine.data(), parts->engine.size()))
    return Outcome::Failure(kExitFailed,
                            FileError(options.enginePath, "cannot read: " + ErrnoText(errno)));
  engineFile->file.reset();
  PeImage engineImage = ParsePeImage(parts->engine);
  for (const std::string& dll : ForeignImports(engineImage))
    if (warnings) warnings->push_back(FileError(options.enginePath, ForeignImportText(dll)));
  if (options.check) {
    std::string problem = SetupEngineProblem(engineImage);
    if (!problem.empty())
      return Outcome::Failure(kExitFailed,
                              FileError(options.enginePath, "refused as engine: " + problem +
                                                                " (--no-check packs it anyway)"));
  }
  return Outcome::Success();
}

}  // namespace

Outcome Pack(const PackOptions& options, PackReport* report, std::vector<std::string>* warnings) {
  if (options.outputPath.empty())
    return Outcome::Failure(kExitUsage, "the output file name is empty");
  Layout layout;
  if (options.name) {
    std::string bytes, warning;
    std::string problem = PrepareStoredName(*options.name, options.nameCodePage, &bytes, &warning);
    if (!problem.empty()) return Outcome::Failure(kExitUsage, "the stored name " + problem);
    if (!warning.empty() && warnings) warnings->push_back(warning);
    layout.name.assign(bytes.begin(), bytes.end());
    layout.name.push_back(0);
  }

  // The output is opened first, so that one that cannot be written fails before any input is
  // read (a pipe as input may take long), and an interruption while the inputs are read finds
  // the temporary file it must remove already named.
  OutputFile output;
  std::string error;
  if (!output.Open(options.outputPath, &error)) return Outcome::Failure(kExitFailed, error);

  // Every size that can be known comes first, before anything is read or compressed.
  Parts parts;
  SizedInput engineFile;
  Outcome opened = OpenSized(options.stubPath, &parts.stub);
  if (opened.ok()) opened = OpenSized(options.enginePath, &engineFile);
  if (opened.ok() && options.dataPath) opened = OpenSized(*options.dataPath, &parts.data);
  if (!opened.ok()) return opened;
  uint64_t engineSize = engineFile.size;
  // Every byte of the engine costs at least one bit of the stream (a copy of 17 bytes is 17 bits).
  uint64_t leastStream = (engineSize + kEndMarkerBits + 7) / 8;
  uint64_t least =
      parts.stub.size + leastStream + parts.data.size + layout.name.size() + kTrailerSize;
  if (engineSize > kMaxPackageSize || least > kMaxPackageSize)
    return Outcome::Failure(
        kExitFailed,
        SizeRefusal(
            options.outputPath,
            "at least " + ByteCount(least) + " (stub " + ByteCount(parts.stub.size) +
                ", engine stream at least " + ByteCount(leastStream) + " for an engine of " +
                ByteCount(engineSize) + ", data " + ByteCount(parts.data.size) + ", stored name " +
                ByteCount(layout.name.size()) + ", trailer " + ByteCount(kTrailerSize) + ")"));

  uint64_t checksumField = 0;
  Outcome checked = CheckStub(options, parts, &checksumField);
  if (checked.ok()) checked = ReadEngine(options, &engineFile, &parts, warnings);
  if (!checked.ok()) return checked;
  parts.stream = CompressOptimal(parts.engine);
  layout.stubSize = parts.stub.size;
  layout.streamSize = parts.stream.size();
  layout.dataSize = parts.data.size;
  Outcome planned = PlanLayout(parts, options, &layout);
  if (!planned.ok()) return planned;
  PackReport ignored;
  if (!report) report = &ignored;
  Outcome written = WritePackage(parts, layout, checksumField, options, output, report);
  if (!written.ok()) return written;
  report->trailer = layout.trailer;
  report->fileSize = layout.size();
  report->padding = static_cast<uint32_t>(layout.padding);
  report->engineSize = parts.engine.size();
  report->streamSize = parts.stream.size();
  report->dataSize = parts.data.size;
  return Outcome::Success();
}

Outcome CompressFile(const std::string& inputPath, const std::string& outputPath) {
  if (outputPath.empty()) return Outcome::Failure(kExitUsage, "the output file name is empty");
  Bytes input;
  std::string error;
  // A larger input could not be expanded back by the bootstrap, and the encoder's positions
  // are 32-bit.
  if (!ReadWholeFile(inputPath, &input, &error, kMaxPackageSize))
    return Outcome::Failure(kExitFailed, error);
  Bytes stream = CompressOptimal(input);
  OutputFile output;
  if (!output.Open(outputPath, &error) || !output.Write(stream.data(), stream.size(), &error) ||
      !output.Commit(&error))
    return Outcome::Failure(kExitFailed, error);
  return Outcome::Success();
}

}  // namespace setupkit
