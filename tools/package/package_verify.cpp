#include "tools/package/package_verify.h"

#include <cerrno>
#include <cstring>

#include "bootstrap/core/little_endian.h"
#include "tools/host/block_pipeline.h"
#include "tools/host/file_error.h"

namespace setupkit {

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
        LeGet32(stored) != written.ImageChecksum())
      return fail("the image checksum is not the one written");
  }
  return Outcome::Success();
}

}  // namespace setupkit
