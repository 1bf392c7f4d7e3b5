// Writes the seed corpus of the fuzz targets: command lines, engine streams made by hand and by
// the encoder, stored-name splices, and program files in the package layout. Every seed is
// made here, from the format's own rules, so the corpus can be written anew at any time:
//   fuzz_make_corpus tests/fuzz/corpus
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"
#include "tests/support/bit_builder.h"
#include "tests/support/bytes.h"
#include "tests/support/certificate_table.h"
#include "tools/codec/encoder.h"

namespace {

std::string outputRoot;

void WriteSeed(const std::string& target, const std::string& name, const Bytes& content) {
  std::string directory = outputRoot + "/" + target;
  mkdir(outputRoot.c_str(), 0755);
  mkdir(directory.c_str(), 0755);
  std::string path = directory + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::perror(path.c_str());
    return;
  }
  if (!content.empty()) std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

// A deterministic byte pattern that compresses poorly.
Bytes Noise(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

void WriteCommandTailSeeds() {
  const struct {
    const char* name;
    std::string line;
  } lines[] = {
      {"bare-name", "setup.exe"},
      {"one-argument", "setup.exe /s"},
      {"tabs-and-trailing-blank", "setup.exe\t\t-x y "},
      {"quoted-name", "\"C:\\Disk 1\\setup.exe\" /s"},
      {"quoted-name-no-blank", "\"C:\\Disk 1\\setup.exe\"/s"},
      {"quoted-name-unclosed", "\"C:\\Disk 1\\setup.exe /s"},
      {"leading-blank", "  setup.exe /s"},
      {"quote-inside-name", "set\"up.exe /s \"x\""},
      {"double-byte-trail-quote", "\"C:\\\x83\"\\setup.exe\" /s"},
      {"lead-byte-at-end", "\"C:\\setup\x81"},
      {"control-bytes", "setup.exe\x01\x02\x1f\x20/a\x7f\xff"},
      {"high-bytes-in-name", "\xe0\x40\xfc\xfc.exe \x81\x22"},
      {"empty", ""},
  };
  for (const auto& entry : lines) WriteSeed("command_tail", entry.name, BytesOf(entry.line));
}

struct NamedBytes {
  std::string name;
  Bytes data;
};

// Data for the encoder: text, long runs, noise, a slow pattern, and sizes at the window's edge.
std::vector<NamedBytes> EncoderInputs() {
  Bytes pattern;
  for (int i = 0; i < 6000; ++i) pattern.push_back(static_cast<uint8_t>((i * i) % 251));
  Bytes runs;
  for (int i = 0; i < 40; ++i)
    runs.insert(runs.end(), static_cast<size_t>(i * 7 % 23 + 1), static_cast<uint8_t>(i));
  return {
      {"text", BytesOf("The engine is expanded into _setup.dll, loaded, called and deleted. "
                       "The engine is expanded, loaded, called and deleted again.")},
      {"zeros", Bytes(5000, 0)},
      {"window-less-one", Bytes(4095, 0x5A)},
      {"noise", Noise(700, 7)},
      {"pattern", pattern},
      {"short-runs", runs},
      {"one-byte", Bytes(1, 0)},
  };
}

void WriteExpandSeeds() {
  const struct {
    const char* name;
    Bytes stream;
  } streams[] = {
      {"end-marker-only", {0x00, 0x00}},
      {"overlapping-copy", {0xA0, 0x80, 0x04, 0xC0, 0x00}},
      {"two-byte-repeat", {0xB0, 0xD8, 0x80, 0x02, 0x00, 0x00}},
      {"long-copy",
       BitBuilder().Literal(0x61).Literal(0x62).Literal(0x63).Copy(2, 15).End().bytes()},
      {"copy-from-fresh-window", {0x00, 0x28, 0x00, 0x00}},
      {"cut-in-literal", {0xA0}},
      {"cut-in-second-literal", {0xA0, 0xD0}},
      {"cut-before-marker", {0xA0, 0xD0, 0x80}},
      {"bytes-after-marker", {0xA0, 0xD0, 0x80, 0x00, 0xFF, 0xFF, 0x12}},
      {"cut-in-length", BitBuilder().Literal(0x5A).bytes()},
  };
  for (const auto& entry : streams) WriteSeed("expand", entry.name, entry.stream);

  // A run of 4,095 bytes brings the write position to 0; a copy from 4095 then wraps to cell 0
  // and reads from cell 1 the copy's own first byte.
  BitBuilder wrap;
  wrap.Literal(0x11);
  for (int i = 0; i < 4094 / 17; ++i) wrap.Copy(1, 15);
  for (int i = 0; i < 4094 % 17; ++i) wrap.Literal(0x22);
  WriteSeed("expand", "window-wrap", wrap.Copy(4095, 1).Copy(4095, 15).End().bytes());

  for (const auto& entry : EncoderInputs())
    WriteSeed("expand", "encoded-" + entry.name, setupkit::CompressOptimal(entry.data));
}

void WriteRoundTripSeeds() {
  for (const auto& entry : EncoderInputs()) WriteSeed("round_trip", entry.name, entry.data);
}

// Header of the splice target: buffer size - 1, name offset, path length; then path and file.
Bytes SpliceSeed(unsigned capacity, uint32_t nameOffset, const std::string& path,
                 const Bytes& file) {
  Bytes seed(6);
  seed[0] = static_cast<uint8_t>(capacity - 1);
  LePut32(&seed[1], nameOffset);
  seed[5] = static_cast<uint8_t>(path.size());
  return Concat({seed, BytesOf(path), file});
}

void WriteSpliceSeeds() {
  const Bytes file =
      Concat({BytesOf("image"), BytesOf(std::string("data.pkg\0sub\\data.pkg\0\0", 24)),
              BytesOf("unterminated")});
  const std::string program = "C:\\Disk1\\setup.exe";
  const struct {
    const char* name;
    Bytes seed;
  } seeds[] = {
      {"stored-name", SpliceSeed(256, 5, program, file)},
      {"name-with-backslash", SpliceSeed(256, 14, program, file)},
      {"empty-name", SpliceSeed(256, 27, program, file)},
      {"name-at-end-of-file", SpliceSeed(256, 28, program, file)},
      {"no-backslash", SpliceSeed(256, 5, "setup.exe", file)},
      {"name-too-long", SpliceSeed(14, 5, program, file)},
      {"name-just-fits", SpliceSeed(18, 5, program, file)},
      {"directory-fills-buffer", SpliceSeed(10, 5, program.substr(0, 9), file)},
      {"offset-past-end", SpliceSeed(256, 1000, program, file)},
      {"offset-beyond-2GiB", SpliceSeed(256, 0x80000005u, program, file)},
  };
  for (const auto& entry : seeds) WriteSeed("splice", entry.name, entry.seed);
}

// A program file in the package layout: an image, the engine stream, the engine's data, an
// optional stored name, the trailer, then whatever follows it.
struct PackageShape {
  size_t imageSize = 512;
  Bytes engine = BytesOf("MZ engine: exports Setup. MZ engine: exports Setup.");
  std::string storedName;
  bool hasName = false;
  Bytes after;
  uint32_t engineOffsetOverride = 0;
  bool peHeader = false;  // the image starts with a PE32 header that names no table yet
};

Bytes MakePackage(const PackageShape& shape) {
  Bytes image = Noise(shape.imageSize, 3);
  if (shape.peHeader) {
    Bytes header = MinimalPeHeader();
    std::copy(header.begin(), header.end(), image.begin());
  }
  Bytes stream = setupkit::CompressOptimal(shape.engine);
  // The stream and the data together keep the image out of the searched bytes.
  Bytes data(stream.size() < kScanSize ? kScanSize - stream.size() : 0, 0);
  Bytes name = shape.hasName ? Concat({BytesOf(shape.storedName), Bytes(1, 0)}) : Bytes();
  uint32_t engineOffset = static_cast<uint32_t>(image.size());
  uint32_t engineEnd = engineOffset + static_cast<uint32_t>(stream.size());
  uint32_t nameOffset = shape.hasName ? engineEnd + static_cast<uint32_t>(data.size()) : 0;
  if (shape.engineOffsetOverride) engineOffset = shape.engineOffsetOverride;
  return Concat({image, stream, data, name,
                 TrailerBytes(engineOffset, engineEnd, engineEnd + 16, nameOffset), shape.after});
}

void WriteLocateSeeds() {
  PackageShape plain;
  WriteSeed("locate", "package", MakePackage(plain));

  PackageShape named;
  named.hasName = true;
  named.storedName = "data.pkg";
  WriteSeed("locate", "stored-name", MakePackage(named));
  named.storedName = "sub\\data.pkg";
  WriteSeed("locate", "stored-name-with-backslash", MakePackage(named));
  named.storedName = "";
  WriteSeed("locate", "stored-name-empty", MakePackage(named));
  named.storedName = "a-name-longer-than-the-crowded-directory-leaves-room-for.pkg";
  WriteSeed("locate", "stored-name-too-long", MakePackage(named));

  PackageShape trailing;
  trailing.after = Noise(300, 9);
  WriteSeed("locate", "bytes-after-trailer", MakePackage(trailing));
  trailing.after = Concat({Bytes(40, 0), TrailerBytes(1, 2, 3, 0)});
  WriteSeed("locate", "two-signatures", MakePackage(trailing));

  PackageShape far;
  far.engineOffsetOverride = 0x80000000u;
  WriteSeed("locate", "engine-offset-beyond-2GiB", MakePackage(far));

  Bytes package = MakePackage(plain);
  WriteSeed("locate", "signature-cut-by-end", Bytes(package.begin(), package.end() - 3));
  Bytes lower = package;
  lower[lower.size() - 8] = 'o';
  WriteSeed("locate", "signature-letter-case", lower);
  WriteSeed("locate", "shorter-than-searched",
            Concat({Bytes(kScanSize - kTrailerSize - 1, 0), TrailerBytes(0, 0, 0, 0)}));
  // A signature among the first 16 bytes of a file of exactly the searched size: the trailer
  // would begin before the file does.
  WriteSeed("locate", "trailer-before-file-start",
            Concat({Bytes(4, 0), BytesOf("OrvSetup"), Bytes(kScanSize - 12, 0)}));
}

// Program files signed as a signing tool does it: padding to a multiple of 8, then a table at
// the end named by the header; some with trailers planted in the table, some changed after.
void WriteSignedSeeds(const std::string& target) {
  PackageShape shape;
  shape.peHeader = true;
  const Bytes package = MakePackage(shape);
  Bytes planted;
  while (planted.size() < 21504) {
    Bytes decoy = TrailerBytes(0xBAD, 0, 0, 0);
    planted.insert(planted.end(), decoy.begin(), decoy.end());
  }
  Bytes small = package;
  AppendCertificateTable(&small, Noise(1456, 11));
  WriteSeed(target, "signed", small);
  Bytes large = package;
  AppendCertificateTable(&large, planted);
  WriteSeed(target, "signed-table-past-the-window-with-planted-trailers", large);
  Bytes appended = small;
  appended.insert(appended.end(), 100, 0x20);
  WriteSeed(target, "signed-then-bytes-appended", appended);
  Bytes over = package;
  SetCertificateEntry(&over, static_cast<uint32_t>(over.size() - 4), 4);
  WriteSeed(target, "table-over-the-trailer", over);
  Bytes huge = package;
  SetCertificateEntry(&huge, 1, 0xFFFFFFFFu);
  WriteSeed(target, "table-of-size-0xffffffff", huge);
}

void Put16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutText(Bytes& bytes, size_t at, const char* text) {
  std::memcpy(&bytes[at], text, std::strlen(text) + 1);
}

// The smallest engine the tool accepts: an i386 PE DLL with one section that holds an export
// directory naming "Setup", an import of one DLL and a resource tree with one leaf.
Bytes MinimalEngineImage() {
  enum : uint32_t { kSectionRva = 0x1000, kSectionOffset = 0x200, kSectionSize = 0x400 };
  auto offsetOf = [](uint32_t rva) {
    return static_cast<size_t>(rva - kSectionRva + kSectionOffset);
  };
  Bytes image(kSectionOffset + kSectionSize, 0);
  Put16(image, 0, 0x5A4D);  // MZ
  LePut32(&image[0x3C], 0x40);
  LePut32(&image[0x40], 0x00004550);  // PE
  const size_t fileHeader = 0x44, optional = fileHeader + 20, sections = optional + 0xE0;
  Put16(image, fileHeader, 0x014C);
  Put16(image, fileHeader + 2, 1);
  Put16(image, fileHeader + 16, 0xE0);
  Put16(image, fileHeader + 18, 0x2102);  // DLL, 32-bit, executable
  Put16(image, optional, 0x10B);
  LePut32(&image[optional + 60], kSectionOffset);  // SizeOfHeaders
  Put16(image, optional + 68, 2);
  LePut32(&image[optional + 92], 16);
  const uint32_t exports = 0x1000, imports = 0x1100, resources = 0x1180;
  LePut32(&image[optional + 96], exports);
  LePut32(&image[optional + 100], 0x80);
  LePut32(&image[optional + 104], imports);
  LePut32(&image[optional + 108], 40);
  LePut32(&image[optional + 112], resources);
  LePut32(&image[optional + 116], 0x60);
  std::memcpy(&image[sections], ".rdata", 6);
  LePut32(&image[sections + 8], kSectionSize);
  LePut32(&image[sections + 12], kSectionRva);
  LePut32(&image[sections + 16], kSectionSize);
  LePut32(&image[sections + 20], kSectionOffset);
  LePut32(&image[sections + 36], 0x40000040);

  size_t e = offsetOf(exports);
  LePut32(&image[e + 12], 0x1060);  // the DLL's own name
  LePut32(&image[e + 16], 1);
  LePut32(&image[e + 20], 1);
  LePut32(&image[e + 24], 1);
  LePut32(&image[e + 28], 0x1028);
  LePut32(&image[e + 32], 0x1030);
  LePut32(&image[e + 36], 0x1034);
  LePut32(&image[offsetOf(0x1028)], 0x1300);
  LePut32(&image[offsetOf(0x1030)], 0x1040);
  PutText(image, offsetOf(0x1040), "Setup");
  PutText(image, offsetOf(0x1060), "engine.dll");

  size_t i = offsetOf(imports);
  LePut32(&image[i], 0x1140);
  LePut32(&image[i + 12], 0x1150);
  LePut32(&image[i + 16], 0x1140);
  PutText(image, offsetOf(0x1150), "KERNEL32.dll");

  // Type 3, name 1, language 0x409, then the leaf's data entry.
  size_t r = offsetOf(resources);
  const uint32_t levels[3][2] = {{3, 0x80000018u}, {1, 0x80000030u}, {0x409, 0x48}};
  for (int level = 0; level < 3; ++level) {
    size_t directory = r + static_cast<size_t>(level) * 0x18;
    Put16(image, directory + 14, 1);
    LePut32(&image[directory + 16], levels[level][0]);
    LePut32(&image[directory + 20], levels[level][1]);
  }
  LePut32(&image[r + 0x48], 0x1200);
  LePut32(&image[r + 0x4C], 4);
  return image;
}

void WritePackageToolSeeds() {
  PackageShape engine;
  engine.engine = MinimalEngineImage();
  WriteSeed("package_tool", "package-with-engine", MakePackage(engine));
  engine.hasName = true;
  engine.storedName = "data.pkg";
  WriteSeed("package_tool", "package-with-engine-and-name", MakePackage(engine));

  PackageShape plain;
  WriteSeed("package_tool", "engine-not-a-pe-image", MakePackage(plain));
  PackageShape cut;
  cut.engine = MinimalEngineImage();
  cut.engine.resize(0x150);
  WriteSeed("package_tool", "engine-cut-in-section-table", MakePackage(cut));
  PackageShape far;
  far.engineOffsetOverride = 30000;
  WriteSeed("package_tool", "engine-offset-past-end", MakePackage(far));
  // Copies of 17 bytes from a fresh window for 17 bits each: 100,000 bytes out of 12.5 KB.
  PackageShape big;
  big.engine = Bytes(110000, 0);
  WriteSeed("package_tool", "engine-past-the-limit", MakePackage(big));
  WriteSeed("package_tool", "no-package", Noise(21000, 5));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus-directory>\n", argv[0]);
    return 2;
  }
  outputRoot = argv[1];
  WriteCommandTailSeeds();
  WriteExpandSeeds();
  WriteRoundTripSeeds();
  WriteSpliceSeeds();
  WriteLocateSeeds();
  WritePackageToolSeeds();
  WriteSignedSeeds("locate");
  WriteSignedSeeds("package_tool");
  return 0;
}
