#include "tools/pe/pe_image.h"

#include <algorithm>
#include <cstdio>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"
#include "tools/pe/engine_exports.h"

namespace setupkit {
namespace {

// Bounds that keep a hostile image from costing more than a real one ever does.
constexpr size_t kMaxNameLength = 4096;
constexpr size_t kMaxExports = 65536;
constexpr size_t kMaxExportNameBytes = 1u << 20;
constexpr size_t kMaxImports = 4096;
constexpr size_t kMaxResourceLeaves = 4096;
constexpr size_t kMaxResourceEntriesVisited = 65536;
constexpr uint64_t kMaxResourceBytes = 64u << 20;
constexpr int kResourceLevels = 3;  // type, name, language

enum : uint16_t { kPe32Magic = 0x10B, kPe32PlusMagic = 0x20B };
enum : uint32_t {
  kExportDirectory = 0,
  kImportDirectory = 1,
  kResourceDirectory = 2,
  kNamedEntryFlag = 0x80000000u,
  kNamedId = 0xFFFFFFFFu,
};

struct DataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  bool Has(uint64_t offset, uint64_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  bool U16(uint64_t offset, uint16_t* value) const {
    if (!Has(offset, 2)) return false;
    *value = LeGet16(bytes_.data() + offset);
    return true;
  }
  bool U32(uint64_t offset, uint32_t* value) const {
    if (!Has(offset, 4)) return false;
    *value = LeGet32(bytes_.data() + offset);
    return true;
  }
  // A zero-ended string that must end within the bytes and within kMaxNameLength.
  bool CString(uint64_t offset, std::string* text) const {
    text->clear();
    for (uint64_t i = offset; i < bytes_.size() && text->size() < kMaxNameLength; ++i) {
      if (bytes_[i] == 0) return true;
      text->push_back(static_cast<char>(bytes_[i]));
    }
    return false;
  }
  std::vector<uint8_t> Slice(uint64_t offset, uint64_t count) const {
    return std::vector<uint8_t>(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes_.begin() + static_cast<std::ptrdiff_t>(offset + count));
  }
  size_t size() const { return bytes_.size(); }

 private:
  const std::vector<uint8_t>& bytes_;
};

class Parser {
 public:
  Parser(const std::vector<uint8_t>& bytes, PeImage* image) : in_(bytes), image_(image) {}

  void Run() {
    if (!ReadHeaders()) return;
    image_->valid = true;
    ReadExports();
    ReadImports();
    ReadResources();
  }

 private:
  bool Fail(const char* reason) {
    image_->error = reason;
    return false;
  }

  bool ReadHeaders() {
    uint16_t dosMagic = 0;
    if (!in_.U16(0, &dosMagic) || dosMagic != 0x5A4D) return Fail("no MZ header");
    uint32_t peOffset = 0;
    if (!in_.U32(0x3C, &peOffset)) return Fail("file too short for a DOS header");
    uint32_t peSignature = 0;
    if (!in_.U32(peOffset, &peSignature) || peSignature != 0x00004550)
      return Fail("no PE signature where the DOS header points");
    uint64_t fileHeader = uint64_t{peOffset} + 4;
    uint16_t sectionCount = 0, optionalSize = 0;
    if (!in_.U16(fileHeader, &image_->machine) || !in_.U16(fileHeader + 2, &sectionCount) ||
        !in_.U16(fileHeader + 16, &optionalSize) ||
        !in_.U16(fileHeader + 18, &image_->characteristics))
      return Fail("file header cut short");
    image_->isDll = (image_->characteristics & kFileCharacteristicDll) != 0;

    uint64_t optional = fileHeader + 20;
    if (!ReadOptionalHeader(optional, optionalSize)) return false;
    return ReadSections(optional + optionalSize, sectionCount);
  }

  bool ReadOptionalHeader(uint64_t optional, uint16_t optionalSize) {
    uint16_t magic = 0;
    if (optionalSize < 72 || !in_.Has(optional, optionalSize) || !in_.U16(optional, &magic))
      return Fail("optional header missing or cut short");
    uint64_t directoryCountAt;
    if (magic == kPe32Magic) {
      directoryCountAt = 92;
    } else if (magic == kPe32PlusMagic) {
      directoryCountAt = 108;
    } else {
      return Fail("unknown optional header magic");
    }
    in_.U32(optional + 60, &sizeOfHeaders_);
    image_->checksumOffset = optional + 64;
    in_.U16(optional + 68, &image_->subsystem);
    in_.U16(optional + 70, &image_->dllCharacteristics);
    uint32_t directoryCount = 0;
    if (directoryCountAt + 4 > optionalSize) return true;
    in_.U32(optional + directoryCountAt, &directoryCount);
    uint64_t directories = optional + directoryCountAt + 4;
    for (uint32_t i = 0; i < std::min<uint32_t>(directoryCount, 16); ++i) {
      uint64_t at = directories + uint64_t{i} * 8;
      if (at + 8 > optional + optionalSize) break;
      in_.U32(at, &directories_[i].rva);
      in_.U32(at + 4, &directories_[i].size);
    }
    return true;
  }

  bool ReadSections(uint64_t table, uint16_t count) {
    if (!in_.Has(table, uint64_t{count} * 40)) return Fail("section table cut short");
    for (uint16_t i = 0; i < count; ++i) {
      uint64_t at = table + uint64_t{i} * 40;
      std::vector<uint8_t> raw = in_.Slice(at, 8);
      PeSection section{};
      section.name.assign(raw.begin(), std::find(raw.begin(), raw.end(), 0));
      in_.U32(at + 8, &section.virtualSize);
      in_.U32(at + 12, &section.virtualAddress);
      in_.U32(at + 16, &section.rawSize);
      in_.U32(at + 20, &section.rawOffset);
      in_.U32(at + 36, &section.characteristics);
      image_->sections.push_back(section);
    }
    placements_ = image_->sections;
    std::stable_sort(
        placements_.begin(), placements_.end(),
        [](const PeSection& a, const PeSection& b) { return a.virtualAddress < b.virtualAddress; });
    return true;
  }

  // The file offset of an address in the loaded image, when its bytes are in the file.
  // A binary search over the sorted sections, so that a table of many sections and many
  // exports costs no more than their sum.
  bool RvaToOffset(uint32_t rva, uint64_t* offset) const {
    auto after = std::upper_bound(
        placements_.begin(), placements_.end(), rva,
        [](uint32_t value, const PeSection& s) { return value < s.virtualAddress; });
    if (after != placements_.begin()) {
      const PeSection& s = *(after - 1);
      uint64_t delta = rva - s.virtualAddress;
      // Bytes past the virtual size are not mapped; a virtual size of 0 means the raw size.
      uint64_t mapped = s.virtualSize ? s.virtualSize : s.rawSize;
      if (delta < mapped && delta < s.rawSize) {
        *offset = uint64_t{s.rawOffset} + delta;
        return *offset < in_.size();
      }
    }
    if (rva < sizeOfHeaders_ && rva < in_.size()) {
      *offset = rva;
      return true;
    }
    return false;
  }

  bool StringAt(uint32_t rva, std::string* text) const {
    uint64_t offset = 0;
    return RvaToOffset(rva, &offset) && in_.CString(offset, text) && !text->empty();
  }

  void ReadExports() {
    const DataDirectory& dir = directories_[kExportDirectory];
    uint64_t at = 0;
    if (dir.rva == 0 || !RvaToOffset(dir.rva, &at)) return;
    uint32_t nameCount = 0, namesRva = 0;
    if (!in_.U32(at + 24, &nameCount) || !in_.U32(at + 32, &namesRva)) return;
    uint64_t names = 0;
    if (!RvaToOffset(namesRva, &names)) return;
    size_t limit = std::min<uint64_t>({nameCount, kMaxExports, (in_.size() - names) / 4});
    size_t nameBytes = 0;
    for (size_t i = 0; i < limit; ++i) {
      uint32_t nameRva = 0;
      std::string name;
      if (!in_.U32(names + i * 4, &nameRva) || !StringAt(nameRva, &name)) continue;
      nameBytes += name.size();
      if (nameBytes > kMaxExportNameBytes) return;
      image_->exportNames.push_back(std::move(name));
    }
  }

  void ReadImports() {
    const DataDirectory& dir = directories_[kImportDirectory];
    uint64_t at = 0;
    if (dir.rva == 0 || !RvaToOffset(dir.rva, &at)) return;
    for (size_t i = 0; i < kMaxImports; ++i, at += 20) {
      uint32_t lookup = 0, nameRva = 0, thunks = 0;
      if (!in_.U32(at, &lookup) || !in_.U32(at + 12, &nameRva) || !in_.U32(at + 16, &thunks))
        return;
      if (lookup == 0 && nameRva == 0 && thunks == 0) return;
      std::string name;
      if (StringAt(nameRva, &name)) image_->importDlls.push_back(name);
    }
  }

  void ReadResources() {
    const DataDirectory& dir = directories_[kResourceDirectory];
    uint64_t root = 0;
    if (dir.rva == 0 || !RvaToOffset(dir.rva, &root)) return;
    resourceRva_ = dir.rva;
    uint32_t ids[kResourceLevels] = {0, 0, 0};
    ReadResourceDirectory(0, 0, ids);
  }

  // Offsets inside the tree are relative to its root; the depth bound rules out cycles.
  void ReadResourceDirectory(uint32_t relative, int level, uint32_t ids[kResourceLevels]) {
    uint64_t at = 0;
    if (level >= kResourceLevels || !RvaToOffset(resourceRva_ + relative, &at)) return;
    uint16_t named = 0, numbered = 0;
    if (!in_.U16(at + 12, &named) || !in_.U16(at + 14, &numbered)) return;
    uint32_t count = uint32_t{named} + numbered;
    for (uint32_t i = 0; i < count; ++i) {
      if (++entriesVisited_ > kMaxResourceEntriesVisited) return;
      uint32_t id = 0, target = 0;
      if (!in_.U32(at + 16 + uint64_t{i} * 8, &id) || !in_.U32(at + 20 + uint64_t{i} * 8, &target))
        return;
      ids[level] = (id & kNamedEntryFlag) ? kNamedId : id;
      if (target & kNamedEntryFlag) {
        ReadResourceDirectory(target & ~kNamedEntryFlag, level + 1, ids);
      } else if (level == kResourceLevels - 1) {
        ReadResourceLeaf(target, ids);
      }
    }
  }

  void ReadResourceLeaf(uint32_t relative, const uint32_t ids[kResourceLevels]) {
    if (image_->resources.size() >= kMaxResourceLeaves) return;
    uint64_t entry = 0, data = 0;
    uint32_t dataRva = 0, size = 0;
    if (!RvaToOffset(resourceRva_ + relative, &entry) || !in_.U32(entry, &dataRva) ||
        !in_.U32(entry + 4, &size))
      return;
    PeResource resource{ids[0], ids[1], ids[2], {}};
    if (size > 0) {
      if (!RvaToOffset(dataRva, &data) || !in_.Has(data, size) ||
          resourceBytes_ + size > kMaxResourceBytes)
        return;
      resourceBytes_ += size;
      resource.data = in_.Slice(data, size);
    }
    image_->resources.push_back(std::move(resource));
  }

  Reader in_;
  PeImage* image_;
  uint32_t sizeOfHeaders_ = 0;
  DataDirectory directories_[16];
  std::vector<PeSection> placements_;  // the sections by their start
  uint32_t resourceRva_ = 0;
  size_t entriesVisited_ = 0;
  uint64_t resourceBytes_ = 0;
};

// What engine and stub both must be: a valid PE image for i386.
std::string I386ImageProblem(const PeImage& image) {
  if (!image.valid) return "not a PE image (" + image.error + ")";
  if (image.machine != kMachineI386) {
    char machine[8];
    snprintf(machine, sizeof machine, "%04X", image.machine);
    return std::string("not an i386 image (machine 0x") + machine + ")";
  }
  return std::string();
}

}  // namespace

PeImage ParsePeImage(const std::vector<uint8_t>& bytes) {
  PeImage image;
  Parser(bytes, &image).Run();
  return image;
}

bool ExportsName(const PeImage& image, const std::string& name) {
  return std::find(image.exportNames.begin(), image.exportNames.end(), name) !=
         image.exportNames.end();
}

std::string SetupEngineProblem(const PeImage& image) {
  std::string problem = I386ImageProblem(image);
  if (!problem.empty()) return problem;
  if (!image.isDll) return "not a DLL (an executable image)";
  if (!ExportsName(image, "Setup")) return MissingSetupExport(image);
  return std::string();
}

std::string StubProblem(const PeImage& image) {
  std::string problem = I386ImageProblem(image);
  if (!problem.empty()) return problem;
  if (image.isDll) return "a DLL, not a program";
  if (image.subsystem == kSubsystemConsole) return "a console program, not a GUI program";
  if (image.subsystem != kSubsystemGui)
    return "not a GUI program (subsystem " + std::to_string(image.subsystem) + ")";
  return std::string();
}

}  // namespace setupkit
