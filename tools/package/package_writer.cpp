#include "tools/package/package_writer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "tools/codec/encoder.h"
#include "tools/host/host_platform.h"
#include "tools/host/output_file.h"
#include "tools/host/progress.h"
#include "tools/package/package_digest.h"
#include "tools/package/package_sink.h"
#include "tools/pe/imports.h"
#include "tools/pe/pe_image.h"

namespace setupkit {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kLayoutAttempts = 8;
constexpr size_t kBlockSize = size_t{128} << 10;  // small enough to stay in a core's cache
// The stub's headers are read from its first bytes; a PE header further in is refused.
constexpr size_t kStubHeadSize = size_t{64} << 10;

std::string ByteCount(uint64_t count) { return std::to_string(count) + " bytes"; }

// An input whose size is known before packing starts: a regular file as it is, anything else
// (a pipe) first copied into an unnamed temporary file, at most the largest package.
struct SizedInput {
  std::string path;
  InputFile file;
  uint64_t size = 0;
};

Outcome OpenSized(const std::string& path, SizedInput* input) {
  std::string error;
  input->path = path;
  input->file = OpenInput(path, &error);
  if (!input->file) return Outcome::Failure(kExitFailed, error);
  if (RegularFileSize(input->file.get(), &input->size)) return Outcome::Success();
  InputFile spool(CreateScratchFile(&error));
  if (!spool)
    return Outcome::Failure(kExitFailed, FileError(path, "cannot copy it aside: " + error));
  Bytes block(kBlockSize);
  size_t count;
  while ((count = std::fread(block.data(), 1, block.size(), input->file.get())) > 0) {
    input->size += count;
    if (input->size > kMaxPackageSize)
      return Outcome::Failure(
          kExitFailed, FileError(path, std::string("delivers more than ") + kMaxPackageSizeText +
                                           ", more than a package can hold"));
    if (std::fwrite(block.data(), 1, count, spool.get()) != count)
      return Outcome::Failure(kExitFailed,
                              FileError(path, "cannot copy it aside: " + ErrnoText(errno)));
  }
  if (std::ferror(input->file.get()))
    return Outcome::Failure(kExitFailed, FileError(path, "cannot read: " + ErrnoText(errno)));
  if (std::fflush(spool.get()) != 0)
    return Outcome::Failure(kExitFailed,
                            FileError(path, "cannot copy it aside: " + ErrnoText(errno)));
  input->file = std::move(spool);
  return Outcome::Success();
}

// Reads count bytes at offset; false when they are not all there.
bool ReadAt(FILE* stream, uint64_t offset, uint8_t* bytes, size_t count) {
  return SeekTo(stream, offset) && std::fread(bytes, 1, count, stream) == count;
}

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

// The bytes of the package from offset on, as they will be written (the CheckSum field as the
// stub has it).
bool ReadPackageBytes(Parts& parts, const Layout& layout, uint64_t offset, Bytes* bytes) {
  uint64_t end = layout.size();
  bytes->assign(end - offset, 0);
  uint8_t* out = bytes->data();
  auto copyFrom = [&](uint64_t partStart, uint64_t partSize, auto&& read) {
    uint64_t from = std::max(offset, partStart), to = std::min(end, partStart + partSize);
    return from >= to ||
           read(from - partStart, out + (from - offset), static_cast<size_t>(to - from));
  };
  auto fromMemory = [](const uint8_t* source) {
    return [source](uint64_t at, uint8_t* dest, size_t count) {
      std::memcpy(dest, source + at, count);
      return true;
    };
  };
  auto fromFile = [](FILE* stream) {
    return [stream](uint64_t at, uint8_t* dest, size_t count) {
      return ReadAt(stream, at, dest, count);
    };
  };
  return copyFrom(0, layout.stubSize, fromFile(parts.stub.file.get())) &&
         copyFrom(layout.engineOffset(), layout.streamSize, fromMemory(parts.stream.data())) &&
         (layout.dataSize == 0 ||
          copyFrom(layout.dataOffset(), layout.dataSize, fromFile(parts.data.file.get()))) &&
         copyFrom(layout.nameOffset(), layout.name.size(), fromMemory(layout.name.data())) &&
         copyFrom(layout.trailerOffset(), kTrailerSize, fromMemory(layout.trailerBytes));
}

// Where the last copy of the signature in the stub starts, or -1.
int64_t LastSignatureIn(SizedInput& stub, std::string* error) {
  Bytes block(kBlockSize + kSignatureSize);
  int64_t last = -1;
  for (uint64_t at = 0; at < stub.size; at += kBlockSize) {
    size_t count = static_cast<size_t>(std::min<uint64_t>(block.size(), stub.size - at));
    if (!ReadAt(stub.file.get(), at, block.data(), count)) {
      *error = FileError(stub.path, "cannot read: " + ErrnoText(errno));
      return -2;
    }
    auto found = std::find_end(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count),
                               PackageSignature, PackageSignature + kSignatureSize);
    if (found != block.begin() + static_cast<std::ptrdiff_t>(count))
      last = static_cast<int64_t>(at + static_cast<uint64_t>(found - block.begin()));
  }
  return last;
}

// Padding that makes the package long enough to be found at all and keeps a copy of the
// signature at position out of reach.
uint64_t PaddingToPassOver(int64_t position, const Layout& layout) {
  uint64_t unpadded = layout.size() - layout.padding;
  uint64_t needed = kScanSize;
  if (position >= 0)
    needed = std::max<uint64_t>(needed, static_cast<uint64_t>(position) + kSignatureKeepOut + 1);
  return needed > unpadded ? needed - unpadded : 0;
}

std::string RegionAt(const Layout& layout, uint64_t position) {
  if (position < layout.stubSize) return "stub";
  if (position < layout.engineOffset()) return "padding";
  if (position < layout.dataOffset()) return "compressed engine stream";
  if (position < layout.nameOffset()) return "data";
  if (position < layout.trailerOffset()) return "stored name";
  return "trailer";
}

std::string SizeRefusal(const std::string& outputPath, const std::string& what) {
  return FileError(outputPath, "the package would be " + what + "; the bootstrap reads at most " +
                                   kMaxPackageSizeText);
}

Outcome PlanLayout(Parts& parts, const PackOptions& options, Layout* layout) {
  std::string error;
  int64_t lastInStub = LastSignatureIn(parts.stub, &error);
  if (lastInStub == -2) return Outcome::Failure(kExitFailed, error);
  layout->padding = PaddingToPassOver(lastInStub, *layout);
  Bytes window;
  for (int attempt = 0; attempt < kLayoutAttempts; ++attempt) {
    if (layout->size() > kMaxPackageSize)
      return Outcome::Failure(kExitFailed,
                              SizeRefusal(options.outputPath, ByteCount(layout->size())));
    layout->FillTrailer(options.field2);
    uint64_t size = layout->size();
    uint64_t base = size > kSignatureKeepOut ? size - kSignatureKeepOut : 0;
    if (!ReadPackageBytes(parts, *layout, base, &window))
      return Outcome::Failure(
          kExitFailed,
          FileError(options.outputPath, "cannot read the inputs again: " + ErrnoText(errno)));
    auto found = std::search(window.begin(), window.end(), PackageSignature,
                             PackageSignature + kSignatureSize);
    uint64_t at = base + static_cast<uint64_t>(found - window.begin());
    if (at == size - kSignatureSize) return Outcome::Success();
    if (at < layout->engineOffset()) {
      // A copy that only the joint of stub and engine stream forms: more padding moves it out.
      layout->padding =
          std::max(layout->padding + 1, PaddingToPassOver(static_cast<int64_t>(at), *layout));
      continue;
    }
    if (at + kSignatureSize > layout->trailerOffset()) {
      // Completed by the trailer's own values, which one more byte of padding changes.
      layout->padding += 1;
      continue;
    }
    std::string first = RegionAt(*layout, at), last = RegionAt(*layout, at + kSignatureSize - 1);
    std::string holder = "the " + first;
    holder += first == last ? " holds" : " and the " + last + " together hold";
    return Outcome::Failure(
        kExitFailed,
        FileError(options.outputPath, holder + " \"" + PackageSignature + "\" at package offset " +
                                          std::to_string(at) + ", within the last " +
                                          std::to_string(kSignatureKeepOut) +
                                          " bytes: the bootstrap could take it for the trailer"));
  }
  return Outcome::Failure(
      kExitFailed,
      FileError(options.outputPath, "no layout keeps the trailer the first signature found"));
}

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

// The checks of the bytes themselves, for outputs that cannot be read back: the stream, from a
// scratch file, expands to the engine and ends where EngineField1 says.
Outcome CheckStreamInMemory(const Parts& parts, const std::string& shownPath) {
  std::string error;
  FILE* stream = CreateScratchFile(&error);
  if (!stream)
    return Outcome::Failure(kExitFailed,
                            FileError(shownPath, "cannot check the engine stream: " + error));
  if (std::fwrite(parts.stream.data(), 1, parts.stream.size(), stream) != parts.stream.size() ||
      std::fflush(stream) != 0 || !SeekTo(stream, 0)) {
    std::fclose(stream);
    return Outcome::Failure(
        kExitFailed, FileError(shownPath, "cannot check the engine stream: " + ErrnoText(errno)));
  }
  Bytes expanded;
  ExpandResult result;
  bool ok = ExpandStream(stream, nullptr, &expanded, parts.engine.size() + 1, &result);
  std::fclose(stream);
  if (!ok || result.limitReached || expanded != parts.engine ||
      result.streamEnd != static_cast<int64_t>(parts.stream.size()))
    return Outcome::Failure(
        kExitFailed,
        FileError(
            shownPath,
            "check before writing failed: the engine does not expand back to the same bytes"));
  return Outcome::Success();
}

// Reads the written package back as the bootstrap will and confirms the trailer, the engine and
// a digest of every byte.
Outcome VerifyPackage(const std::string& path, const std::string& shownPath, const Layout& layout,
                      const Parts& parts, const PackageDigest& written, uint64_t checksumField,
                      Progress* progress) {
  auto fail = [&](const std::string& reason) {
    return Outcome::Failure(kExitFailed,
                            FileError(shownPath, "check after writing failed: " + reason));
  };
  std::string error;
  InputFile file = OpenInput(path, &error);
  if (!file) return fail("cannot open it again: " + ErrnoText(errno));
  FILE* stream = file.get();
  PackageTrailer found{};
  long offset = -1;
  if (!FindTrailer(stream, &found, &offset)) return fail("no trailer found");
  unsigned char actual[kTrailerSize];
  FormatTrailer(&found, actual);
  if (offset != static_cast<long>(layout.trailerOffset()) ||
      std::memcmp(layout.trailerBytes, actual, kTrailerSize) != 0)
    return fail("the trailer found at offset " + std::to_string(offset) +
                " is not the one written");
  Bytes expanded;
  ExpandResult result;
  SeekToOffset(stream, found.EngineOffset);
  if (!ExpandStream(stream, nullptr, &expanded, parts.engine.size() + 1, &result) ||
      result.limitReached || expanded != parts.engine)
    return fail("the engine does not expand back to the same bytes");
  if (result.streamEnd != static_cast<int64_t>(layout.trailer.EngineField1))
    return fail("the engine stream does not end at EngineField1");

  PackageDigest read(checksumField);
  if (!SeekTo(stream, 0)) return fail("cannot read it: " + ErrnoText(errno));
  {
    // The digest is taken on a worker while the next block is read.
    BlockPipeline pipeline(
        {[&read](const unsigned char* block, size_t count) { read.Add(block, count); }});
    for (;;) {
      unsigned char* block = pipeline.Acquire();
      size_t count = std::fread(block, 1, BlockPipeline::kBlockSize, stream);
      pipeline.Submit(block, count);
      if (count == 0) break;
      if (progress) progress->Update(layout.size() + pipeline.submitted());
    }
    pipeline.Drain();
  }
  if (std::ferror(stream)) return fail("cannot read it: " + ErrnoText(errno));
  if (read.size() != written.size() || read.ContentHash() != written.ContentHash())
    return fail("its bytes differ from those written");
  if (checksumField) {
    unsigned char stored[kChecksumFieldSize];
    if (!ReadAt(stream, checksumField, stored, sizeof stored) ||
        ReadLittleEndian32(stored) != written.ImageChecksum())
      return fail("the image checksum is not the one written");
  }
  return Outcome::Success();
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
      WriteLittleEndian32(field, checksum);
    }
    PackageSink sink(&output, checksumField, &progress);
    if (!WriteParts(parts, layout, checksumField, checksumField ? field : nullptr, &sink, &error))
      return failed();
  } else {
    PackageSink sink(&output, checksumField, &progress);
    if (!WriteParts(parts, layout, 0, nullptr, &sink, &error)) return failed();
    checksum = sink.digest().ImageChecksum();
    unsigned char field[kChecksumFieldSize];
    WriteLittleEndian32(field, checksum);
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
  uint64_t checksumField = 0;
  if (stubImage.valid && stubImage.checksumOffset + kChecksumFieldSize <= parts.stub.size)
    checksumField = stubImage.checksumOffset;

  parts.engine.resize(static_cast<size_t>(engineSize));
  if (!ReadAt(engineFile.file.get(), 0, parts.engine.data(), parts.engine.size()))
    return Outcome::Failure(kExitFailed,
                            FileError(options.enginePath, "cannot read: " + ErrnoText(errno)));
  engineFile.file.reset();
  PeImage engineImage = ParsePeImage(parts.engine);
  for (const std::string& dll : ForeignImports(engineImage))
    if (warnings) warnings->push_back(FileError(options.enginePath, ForeignImportText(dll)));
  if (options.check) {
    std::string problem = SetupEngineProblem(engineImage);
    if (!problem.empty())
      return Outcome::Failure(kExitFailed,
                              FileError(options.enginePath, "refused as engine: " + problem +
                                                                " (--no-check packs it anyway)"));
  }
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
