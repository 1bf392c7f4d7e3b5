#include "tools/package/package_layout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/host/file_error.h"

namespace setupkit {

std::string ByteCount(uint64_t count) { return std::to_string(count) + " bytes"; }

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

bool ReadAt(FILE* stream, uint64_t offset, uint8_t* bytes, size_t count) {
  return SeekTo(stream, offset) && std::fread(bytes, 1, count, stream) == count;
}

namespace {

constexpr int kLayoutAttempts = 8;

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

}  // namespace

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

}  // namespace setupkit
