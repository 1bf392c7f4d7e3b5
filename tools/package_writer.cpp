#include "tools/package_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/encoder.h"
#include "tools/host_platform.h"
#include "tools/pe_image.h"

namespace setupkit {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kMaxPackageSize = 0x7FFFFFFFu;  // positions are signed 32-bit in the bootstrap
constexpr int kLayoutAttempts = 4;

// Where each part of the package goes.
struct Layout {
  uint64_t stubSize = 0;
  uint64_t padding = 0;
  Bytes tail;  // engine stream, data, stored name with its zero byte, trailer
  PackageTrailer trailer{};
  uint64_t streamSize = 0;
  uint64_t dataSize = 0;

  uint64_t engineOffset() const { return stubSize + padding; }
  uint64_t size() const { return engineOffset() + tail.size(); }
  uint64_t trailerOffset() const { return size() - kTrailerSize; }
};

void Append(Bytes* out, const Bytes& part) { out->insert(out->end(), part.begin(), part.end()); }

void BuildTail(const Bytes& stream, const Bytes& data, const PackOptions& options, Layout* layout) {
  uint64_t engineOffset = layout->engineOffset();
  PackageTrailer& t = layout->trailer;
  t.EngineOffset = static_cast<uint32_t>(engineOffset);
  t.EngineField1 = static_cast<uint32_t>(engineOffset + stream.size());
  t.EngineField2 = options.field2;
  t.PackageNameOffset = options.name ? static_cast<uint32_t>(engineOffset + stream.size() + data.size()) : 0;
  layout->tail.clear();
  Append(&layout->tail, stream);
  Append(&layout->tail, data);
  if (options.name) {
    Append(&layout->tail, Bytes(options.name->begin(), options.name->end()));
    layout->tail.push_back(0);
  }
  unsigned char trailer[kTrailerSize];
  FormatTrailer(&t, trailer);
  layout->tail.insert(layout->tail.end(), trailer, trailer + kTrailerSize);
  layout->streamSize = stream.size();
  layout->dataSize = data.size();
}

// The byte at position of the whole package.
uint8_t ByteAt(const Bytes& stub, const Layout& layout, uint64_t position) {
  if (position < stub.size()) return stub[position];
  if (position < layout.engineOffset()) return 0;
  return layout.tail[position - layout.engineOffset()];
}

// Where the bootstrap's search would find the first signature, or -1 when it finds none.
int64_t FirstSignatureFound(const Bytes& stub, const Layout& layout) {
  uint64_t size = layout.size();
  if (size < kScanSize) return -1;
  uint64_t base = size - kScanSize;
  Bytes window(kScanSize);
  for (uint64_t i = 0; i < kScanSize; ++i) window[i] = ByteAt(stub, layout, base + i);
  auto found = std::search(window.begin(), window.end(), PackageSignature,
                           PackageSignature + kSignatureSize);
  if (found == window.end()) return -1;
  return static_cast<int64_t>(base + static_cast<uint64_t>(found - window.begin()));
}

int64_t LastSignatureIn(const Bytes& bytes) {
  auto found = std::find_end(bytes.begin(), bytes.end(), PackageSignature,
                             PackageSignature + kSignatureSize);
  return found == bytes.end() ? -1 : static_cast<int64_t>(found - bytes.begin());
}

// Padding that makes the package long enough to be found at all and keeps a copy of the
// signature at position out of the searched bytes.
uint64_t PaddingToPassOver(int64_t position, uint64_t stubSize, uint64_t tailSize) {
  uint64_t unpadded = stubSize + tailSize;
  uint64_t needed = kScanSize;
  if (position >= 0) needed = std::max<uint64_t>(needed, static_cast<uint64_t>(position) + kScanSize + 1);
  return needed > unpadded ? needed - unpadded : 0;
}

std::string RegionAt(const Layout& layout, uint64_t position) {
  uint64_t streamStart = layout.engineOffset();
  uint64_t dataStart = streamStart + layout.streamSize;
  uint64_t nameStart = dataStart + layout.dataSize;
  if (position < dataStart) return "compressed engine stream";
  if (position < nameStart) return "data";
  if (position < layout.trailerOffset()) return "stored name";
  return "trailer's own fields";
}

Outcome PlanLayout(const Bytes& stub, const Bytes& stream, const Bytes& data,
                   const PackOptions& options, Layout* layout) {
  layout->stubSize = stub.size();
  BuildTail(stream, data, options, layout);
  layout->padding = PaddingToPassOver(LastSignatureIn(stub), stub.size(), layout->tail.size());
  for (int attempt = 0; attempt < kLayoutAttempts; ++attempt) {
    if (layout->size() > kMaxPackageSize)
      return Outcome::Failure(kExitFailed, FileError(options.outputPath, "the package would be " +
                                                     std::to_string(layout->size()) +
                                                     " bytes; the bootstrap reads at most 2 GiB - 1"));
    BuildTail(stream, data, options, layout);
    int64_t found = FirstSignatureFound(stub, *layout);
    uint64_t ownSignature = layout->size() - kSignatureSize;
    if (found == static_cast<int64_t>(ownSignature)) return Outcome::Success();
    if (found >= 0 && static_cast<uint64_t>(found) < layout->engineOffset()) {
      // A copy that only the joint of stub and engine stream forms: more padding moves it out.
      layout->padding = PaddingToPassOver(found, stub.size(), layout->tail.size());
      continue;
    }
    if (found < 0) break;
    return Outcome::Failure(
        kExitFailed,
        FileError(options.outputPath,
                  std::string("the ") + RegionAt(*layout, static_cast<uint64_t>(found)) + " holds \"" +
                      PackageSignature + "\" at package offset " + std::to_string(found) +
                      ", within the last " + std::to_string(kScanSize) +
                      " bytes: the bootstrap would take it for the trailer"));
  }
  return Outcome::Failure(kExitFailed, FileError(options.outputPath, "no layout keeps the trailer the first signature found"));
}

// Reads the written package back as the bootstrap will and confirms the trailer and the engine.
Outcome VerifyPackage(const std::string& path, const std::string& shownPath, const Layout& layout,
                      const Bytes& engine) {
  auto fail = [&](const std::string& reason) {
    return Outcome::Failure(kExitFailed, FileError(shownPath, "check after writing failed: " + reason));
  };
  FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) return fail("cannot open it again: " + ErrnoText(errno));
  PackageTrailer found{};
  long offset = -1;
  int hasTrailer = FindTrailer(stream, &found, &offset);
  unsigned char expected[kTrailerSize], actual[kTrailerSize];
  FormatTrailer(&layout.trailer, expected);
  FormatTrailer(&found, actual);
  Bytes expanded;
  ExpandResult result;
  bool expandedOk = false;
  if (hasTrailer) {
    SeekToOffset(stream, found.EngineOffset);
    expandedOk = ExpandStream(stream, nullptr, &expanded, engine.size() + 1, &result);
  }
  std::fclose(stream);
  if (!hasTrailer) return fail("no trailer found");
  if (offset != static_cast<long>(layout.trailerOffset()) || std::memcmp(expected, actual, kTrailerSize) != 0)
    return fail("the trailer found at offset " + std::to_string(offset) + " is not the one written");
  if (!expandedOk || result.limitReached || expanded != engine)
    return fail("the engine does not expand back to the same bytes");
  if (result.streamEnd != static_cast<long>(layout.trailer.EngineField1))
    return fail("the engine stream does not end at EngineField1");
  return Outcome::Success();
}

Outcome WritePackage(const Bytes& stub, const Layout& layout, const Bytes& engine,
                     const std::string& outputPath) {
  OutputFile output;
  std::string error;
  if (!output.Open(outputPath, &error)) return Outcome::Failure(kExitFailed, error);
  Bytes padding(layout.padding, 0);
  if (!output.Write(stub.data(), stub.size(), &error) ||
      !output.Write(padding.data(), padding.size(), &error) ||
      !output.Write(layout.tail.data(), layout.tail.size(), &error))
    return Outcome::Failure(kExitFailed, error);
  if (std::fflush(output.stream()) != 0)
    return Outcome::Failure(kExitFailed, FileError(outputPath, "cannot write: " + ErrnoText(errno)));
  Outcome verified = VerifyPackage(output.writePath(), outputPath, layout, engine);
  if (!verified.ok()) return verified;
  if (!output.Commit(&error)) return Outcome::Failure(kExitFailed, error);
  return Outcome::Success();
}

}  // namespace

// Without a successful Commit this removes the temporary file, so callers can return on an error
// without cleaning up.
OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  std::string reason;
  target_ = OutputTarget(path, &reason);
  if (!reason.empty()) {
    *error = FileError(path, "cannot follow the link: " + reason);
    return false;
  }
  PathKind kind = KindOf(target_);
  if (kind == PathKind::kDirectory) {
    *error = FileError(path, "is a directory");
    return false;
  }
  direct_ = kind == PathKind::kOther;
  if (direct_) {
    stream_ = std::fopen(path.c_str(), "wb");
    if (!stream_) *error = FileError(path, "cannot open for writing: " + ErrnoText(errno));
    return stream_ != nullptr;
  }
  stream_ = CreateTemporaryBeside(target_, &tempPath_, &reason);
  if (!stream_) {
    *error = FileError(path, "cannot create in " + DirectoryOf(target_) + ": " + reason);
    return false;
  }
  return true;
}

bool OutputFile::Write(const void* bytes, size_t count, std::string* error) {
  if (count == 0) return true;
  if (std::fwrite(bytes, 1, count, stream_) == count) return true;
  *error = FileError(path_, "cannot write: " + ErrnoText(errno));
  return false;
}

bool OutputFile::CloseStream(std::string* error) {
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  std::string reason = ok ? std::string() : ErrnoText(errno);
  if (ok && !direct_ && !SyncToDisk(stream_, &reason)) ok = false;
  if (std::fclose(stream_) != 0 && ok) {
    ok = false;
    reason = ErrnoText(errno);
  }
  stream_ = nullptr;
  if (!ok) *error = FileError(path_, "cannot write: " + reason);
  return ok;
}

bool OutputFile::Commit(std::string* error) {
  if (!stream_) {
    *error = FileError(path_, "not open");
    return false;
  }
  if (!CloseStream(error)) {
    Discard();
    return false;
  }
  std::string reason;
  if (!direct_ && !ReplaceByTemporary(tempPath_, target_, &reason)) {
    *error = FileError(path_, "cannot replace: " + reason);
    Discard();
    return false;
  }
  // The temporary file now has the target's name. With the path forgotten, Discard cannot remove
  // some other file that later gets the old name.
  tempPath_.clear();
  return true;
}

// May be called at any time and more than once. The stream is closed first, since Windows may
// refuse to remove an open file. Bytes already sent to a device stay there.
void OutputFile::Discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!tempPath_.empty()) std::remove(tempPath_.c_str());
  tempPath_.clear();
}

// Gives the end of a sentence that starts with "the stored name", or an empty string when the name
// can be used. The length does not count the closing zero: 200 bytes pass, 201 do not.
std::string StoredNameProblem(const std::string& name) {
  if (name.empty()) return "is empty: the package path would be a directory";
  if (name.find('\0') != std::string::npos) return "holds a zero byte";
  if (name.size() > kMaxStoredName)
    return "is " + std::to_string(name.size()) + " bytes; at most " + std::to_string(kMaxStoredName) +
           " fit after the program's directory in the bootstrap's 256-character path";
  return std::string();
}

Outcome Pack(const PackOptions& options, PackReport* report) {
  if (options.name) {
    std::string problem = StoredNameProblem(*options.name);
    if (!problem.empty()) return Outcome::Failure(kExitUsage, "the stored name " + problem);
  }
  Bytes stub, engine, data;
  std::string error;
  if (!ReadWholeFile(options.stubPath, &stub, &error) ||
      !ReadWholeFile(options.enginePath, &engine, &error) ||
      (options.dataPath && !ReadWholeFile(*options.dataPath, &data, &error)))
    return Outcome::Failure(kExitFailed, error);
  if (options.checkEngine) {
    std::string problem = SetupEngineProblem(ParsePeImage(engine));
    if (!problem.empty())
      return Outcome::Failure(kExitFailed, FileError(options.enginePath, "refused as engine: " + problem +
                                                                             " (--no-check packs it anyway)"));
  }
  Bytes stream = CompressOptimal(engine);
  Layout layout;
  Outcome planned = PlanLayout(stub, stream, data, options, &layout);
  if (!planned.ok()) return planned;
  Outcome written = WritePackage(stub, layout, engine, options.outputPath);
  if (!written.ok()) return written;
  if (report) {
    report->trailer = layout.trailer;
    report->fileSize = layout.size();
    report->padding = static_cast<uint32_t>(layout.padding);
    report->engineSize = engine.size();
    report->streamSize = stream.size();
  }
  return Outcome::Success();
}

Outcome CompressFile(const std::string& inputPath, const std::string& outputPath) {
  Bytes input;
  std::string error;
  if (!ReadWholeFile(inputPath, &input, &error)) return Outcome::Failure(kExitFailed, error);
  Bytes stream = CompressOptimal(input);
  OutputFile output;
  if (!output.Open(outputPath, &error) || !output.Write(stream.data(), stream.size(), &error) ||
      !output.Commit(&error))
    return Outcome::Failure(kExitFailed, error);
  return Outcome::Success();
}

}  // namespace setupkit
