#include "tools/pe/pe_resources.h"

#include <algorithm>
#include <tuple>

#include "bootstrap/core/little_endian.h"

namespace setupkit {
namespace {

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint32_t kDirectoryCount = 16;
constexpr uint32_t kSectionInitializedData = 0x40;
constexpr uint16_t kDefaultIconGroupId = 101;
constexpr uint32_t kLanguageUsEnglish = 0x0409;
constexpr size_t kDataAlignment = 8;
enum : uint32_t { kResourceDirectory = 2, kCertificateDirectory = 4, kRelocationDirectory = 5 };
enum : uint16_t { kRelocationHighLow = 3, kRelocationPad = 0 };

uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

uint32_t Span(const PeSection& s) { return s.virtualSize ? s.virtualSize : s.rawSize; }

// The resource tree: a table of types, one of names per type, one of languages per name, then
// the data entries, then the data, each on an 8-byte boundary.
std::vector<uint8_t> ResourceSection(std::vector<PeResource> leaves, uint32_t rva) {
  std::sort(leaves.begin(), leaves.end(), [](const PeResource& a, const PeResource& b) {
    return std::tie(a.type, a.name, a.language) < std::tie(b.type, b.name, b.language);
  });
  auto tableSize = [](size_t entries) { return 16 + 8 * entries; };
  // Counting pass: tables are laid out type table, name tables, language tables.
  std::vector<size_t> typeStarts, nameStarts;  // first leaf of each type and of each name
  std::vector<size_t> namesOfType;
  for (size_t i = 0; i < leaves.size(); ++i) {
    bool newType = i == 0 || leaves[i].type != leaves[i - 1].type;
    if (newType) {
      typeStarts.push_back(i);
      namesOfType.push_back(0);
    }
    if (newType || leaves[i].name != leaves[i - 1].name) {
      nameStarts.push_back(i);
      ++namesOfType.back();
    }
  }
  size_t tables = tableSize(typeStarts.size());
  for (size_t names : namesOfType) tables += tableSize(names);
  tables += nameStarts.size() * 16 + leaves.size() * 8;
  size_t entries = tables, data = AlignUp(entries + 16 * leaves.size(), kDataAlignment);

  std::vector<uint8_t> out(data);
  size_t nextTable = 0;
  auto table = [&](size_t count) {
    size_t at = nextTable;
    LePut16(&out[at + 14], static_cast<uint16_t>(count));
    nextTable += tableSize(count);
    return at;
  };
  auto entry = [&](size_t tableAt, size_t index, uint32_t id, uint32_t target) {
    LePut32(&out[tableAt + 16 + 8 * index], id);
    LePut32(&out[tableAt + 20 + 8 * index], target);
  };
  size_t root = table(typeStarts.size());
  std::vector<size_t> typeTables;
  for (size_t t = 0; t < typeStarts.size(); ++t) {
    typeTables.push_back(table(namesOfType[t]));
    entry(root, t, leaves[typeStarts[t]].type, 0x80000000u | static_cast<uint32_t>(typeTables[t]));
  }
  size_t typeIndex = 0, nameInType = 0;
  for (size_t n = 0; n < nameStarts.size(); ++n) {
    size_t end = n + 1 < nameStarts.size() ? nameStarts[n + 1] : leaves.size();
    if (typeIndex + 1 < typeStarts.size() && nameStarts[n] >= typeStarts[typeIndex + 1]) {
      ++typeIndex;
      nameInType = 0;
    }
    size_t languages = table(end - nameStarts[n]);
    entry(typeTables[typeIndex], nameInType++, leaves[nameStarts[n]].name,
          0x80000000u | static_cast<uint32_t>(languages));
    for (size_t i = nameStarts[n]; i < end; ++i) {
      size_t dataEntry = entries + 16 * i;
      entry(languages, i - nameStarts[n], leaves[i].language, static_cast<uint32_t>(dataEntry));
      LePut32(&out[dataEntry], rva + static_cast<uint32_t>(out.size()));
      LePut32(&out[dataEntry + 4], static_cast<uint32_t>(leaves[i].data.size()));
      out.insert(out.end(), leaves[i].data.begin(), leaves[i].data.end());
      out.resize(AlignUp(out.size(), kDataAlignment));
    }
  }
  return out;
}

// What the rewrite needs of the headers, checked.
struct Layout {
  uint64_t optional = 0;
  uint64_t sectionTable = 0;
  uint32_t fileAlignment = 0, sectionAlignment = 0, imageBase = 0, entryPoint = 0;
  uint32_t directory[kDirectoryCount][2] = {};
  size_t resources = 0;  // index of the resource section
};

class Rewriter {
 public:
  Rewriter(const std::string& name, const std::vector<uint8_t>& in, std::string* error)
      : name_(name), in_(in), error_(error) {}

  bool Run(const std::vector<PeResource>& leaves, RewrittenImage* out) {
    image_ = ParsePeImage(in_);
    if (!image_.valid) return Fail("not a PE image (" + image_.error + ")");
    std::string problem = StubProblem(image_);
    if (!problem.empty()) return Fail(problem);
    if (!ReadLayout() || !CheckMovable()) return false;
    for (const PeResource& leaf : leaves)
      if (leaf.type > 0xFFFF || leaf.name > 0xFFFF || leaf.language > 0xFFFF)
        return Fail(
            "holds resources named by strings, which cannot be kept; give a stub "
            "whose resources have numbers");
    Write(ResourceSection(leaves, Section(layout_.resources).virtualAddress), out);
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    *error_ = name_ + ": " + why;
    return false;
  }
  const PeSection& Section(size_t i) const { return image_.sections[i]; }

  bool ReadLayout() {
    Layout& l = layout_;
    l.optional = image_.checksumOffset - 64;
    uint64_t peOffset = LeGet32(&in_[0x3C]);
    uint16_t optionalSize = LeGet16(&in_[peOffset + 20]);
    l.sectionTable = l.optional + optionalSize;
    if (LeGet16(&in_[l.optional]) != kPe32Magic || optionalSize < 96 + 8 * kDirectoryCount ||
        LeGet32(&in_[l.optional + 92]) < kDirectoryCount)
      return Fail("not a 32-bit program with the usual headers; give one of setupkit's stubs");
    l.entryPoint = LeGet32(&in_[l.optional + 16]);
    l.imageBase = LeGet32(&in_[l.optional + 28]);
    l.sectionAlignment = LeGet32(&in_[l.optional + 32]);
    l.fileAlignment = LeGet32(&in_[l.optional + 36]);
    if (!IsPowerOfTwo(l.fileAlignment) || !IsPowerOfTwo(l.sectionAlignment) ||
        l.sectionAlignment < l.fileAlignment)
      return Fail("its alignments are not powers of two; give one of setupkit's stubs");
    for (uint32_t i = 0; i < kDirectoryCount; ++i) {
      l.directory[i][0] = LeGet32(&in_[l.optional + 96 + uint64_t{8} * i]);
      l.directory[i][1] = LeGet32(&in_[l.optional + 100 + uint64_t{8} * i]);
    }
    if (l.directory[kCertificateDirectory][1] != 0)
      return Fail("is signed; rewrite the resources of the unsigned stub, then sign the result");
    uint32_t rva = l.directory[kResourceDirectory][0];
    auto found =
        std::find_if(image_.sections.begin(), image_.sections.end(),
                     [&](const PeSection& s) { return rva != 0 && s.virtualAddress == rva; });
    if (found == image_.sections.end())
      return Fail("has no resource section of its own; give one of setupkit's stubs");
    l.resources = static_cast<size_t>(found - image_.sections.begin());
    return true;
  }

  // The resource section and those after it may change place: nothing that runs may refer to
  // them, and they must lie in the file and in memory one after the other, up to the end.
  bool CheckMovable() {
    const Layout& l = layout_;
    const PeSection& rsrc = Section(l.resources);
    const uint32_t limit = rsrc.virtualAddress;
    if (rsrc.rawOffset < l.sectionTable + 40 * image_.sections.size())
      return Fail("its resources overlap its headers in the file");
    for (size_t i = 0; i < image_.sections.size(); ++i) {
      const PeSection& s = Section(i);
      if (i < l.resources && (uint64_t{s.rawOffset} + s.rawSize > rsrc.rawOffset ||
                              uint64_t{s.virtualAddress} + Span(s) > limit))
        return Fail("section " + s.name + " lies after its resources in the file");
      if (i > l.resources) {
        const PeSection& before = Section(i - 1);
        if (s.virtualAddress != l.directory[kRelocationDirectory][0])
          return Fail("section " + s.name +
                      " follows the resources and is not the base "
                      "relocations; give one of setupkit's stubs");
        if (s.rawOffset != uint64_t{before.rawOffset} + before.rawSize ||
            s.virtualAddress !=
                AlignUp(uint64_t{before.virtualAddress} + Span(before), l.sectionAlignment))
          return Fail("section " + s.name + " does not follow the resources directly");
      }
    }
    const PeSection& last = image_.sections.back();
    uint64_t end = uint64_t{last.rawOffset} + last.rawSize;
    if (end > in_.size()) return Fail("cut short: its last section ends past the file");
    if (end < in_.size())
      return Fail("holds " + std::to_string(in_.size() - end) +
                  " bytes after its image (is it a package already?); give the stub itself");
    if (l.entryPoint >= limit) return Fail("starts in its resources");
    for (uint32_t i = 0; i < kDirectoryCount; ++i) {
      bool moves = i == kRelocationDirectory && l.directory[i][0] >= limit;
      if (i == kResourceDirectory || moves || l.directory[i][1] == 0) continue;
      if (uint64_t{l.directory[i][0]} + l.directory[i][1] > limit)
        return Fail("keeps table " + std::to_string(i) + " of its headers among its resources");
    }
    return CheckRelocations(limit);
  }

  // Every address the loader relocates lies before the resources and points before them.
  bool CheckRelocations(uint32_t limit) {
    uint32_t rva = layout_.directory[kRelocationDirectory][0];
    uint32_t size = layout_.directory[kRelocationDirectory][1];
    if (size == 0) return true;
    auto reloc = std::find_if(image_.sections.begin(), image_.sections.end(),
                              [&](const PeSection& s) { return s.virtualAddress == rva; });
    if (reloc == image_.sections.end() || size > reloc->rawSize)
      return Fail("its base relocations lie outside their section");
    const uint8_t* block = &in_[reloc->rawOffset];
    for (uint32_t at = 0; at + 8 <= size;) {
      uint32_t page = LeGet32(block + at), length = LeGet32(block + at + 4);
      if (length < 8 || length > size - at) return Fail("its base relocations are damaged");
      for (uint32_t k = at + 8; k + 2 <= at + length; k += 2) {
        uint16_t fixup = LeGet16(block + k);
        if (fixup >> 12 == kRelocationPad) continue;
        uint64_t target = uint64_t{page} + (fixup & 0xFFF);
        uint64_t offset = 0;
        if (fixup >> 12 != kRelocationHighLow || !OffsetOf(target, &offset) ||
            LeGet32(&in_[offset]) - layout_.imageBase >= limit)
          return Fail("its code refers to its resources or relocations by address");
      }
      at += length;
    }
    return true;
  }

  // The file offset of four bytes at rva in a section before the resources.
  bool OffsetOf(uint64_t rva, uint64_t* offset) const {
    for (size_t i = 0; i < layout_.resources; ++i) {
      const PeSection& s = Section(i);
      if (rva >= s.virtualAddress && rva + 4 <= uint64_t{s.virtualAddress} + s.rawSize &&
          uint64_t{s.rawOffset} + s.rawSize <= in_.size()) {
        *offset = s.rawOffset + (rva - s.virtualAddress);
        return true;
      }
    }
    return false;
  }

  void Write(const std::vector<uint8_t>& section, RewrittenImage* out) const {
    const Layout& l = layout_;
    const PeSection& rsrc = Section(l.resources);
    const uint64_t raw = AlignUp(section.size(), l.fileAlignment);
    const int64_t rawDelta = static_cast<int64_t>(raw) - rsrc.rawSize;
    const int64_t spanDelta = static_cast<int64_t>(AlignUp(section.size(), l.sectionAlignment)) -
                              static_cast<int64_t>(AlignUp(Span(rsrc), l.sectionAlignment));
    std::vector<uint8_t>& bytes = out->bytes;
    bytes.assign(in_.begin(), in_.begin() + rsrc.rawOffset);
    bytes.insert(bytes.end(), section.begin(), section.end());
    bytes.resize(uint64_t{rsrc.rawOffset} + raw);
    bytes.insert(bytes.end(), in_.begin() + rsrc.rawOffset + rsrc.rawSize, in_.end());

    uint64_t entry = l.sectionTable + 40 * l.resources;
    LePut32(&bytes[entry + 8], static_cast<uint32_t>(section.size()));
    LePut32(&bytes[entry + 16], static_cast<uint32_t>(raw));
    uint64_t end = uint64_t{rsrc.virtualAddress} + section.size();
    for (size_t i = l.resources + 1; i < image_.sections.size(); ++i) {
      const PeSection& s = Section(i);
      entry = l.sectionTable + 40 * i;
      LePut32(&bytes[entry + 12], static_cast<uint32_t>(s.virtualAddress + spanDelta));
      LePut32(&bytes[entry + 20], static_cast<uint32_t>(s.rawOffset + rawDelta));
      end = static_cast<uint64_t>(s.virtualAddress + spanDelta) + Span(s);
    }
    uint64_t directories = l.optional + 96;
    LePut32(&bytes[directories + uint64_t{8} * kResourceDirectory + 4],
            static_cast<uint32_t>(section.size()));
    if (l.directory[kRelocationDirectory][1] != 0 &&
        l.directory[kRelocationDirectory][0] > rsrc.virtualAddress)
      LePut32(&bytes[directories + uint64_t{8} * kRelocationDirectory],
              static_cast<uint32_t>(l.directory[kRelocationDirectory][0] + spanDelta));
    LePut32(&bytes[l.optional + 56], static_cast<uint32_t>(AlignUp(end, l.sectionAlignment)));
    if (rsrc.characteristics & kSectionInitializedData)
      LePut32(&bytes[l.optional + 8],
              static_cast<uint32_t>(LeGet32(&bytes[l.optional + 8]) + rawDelta));
    LePut32(&bytes[image_.checksumOffset], 0);
    out->checksumOffset = image_.checksumOffset;
  }

  const std::string& name_;
  const std::vector<uint8_t>& in_;
  std::string* error_;
  PeImage image_;
  Layout layout_;
};

}  // namespace

bool ReplaceResources(const std::string& name, const std::vector<uint8_t>& image,
                      const std::vector<PeResource>& resources, RewrittenImage* out,
                      std::string* error) {
  return Rewriter(name, image, error).Run(resources, out);
}

std::vector<PeResource> WithIdentity(const PeImage& image, const std::vector<IconImage>& icon,
                                     const std::vector<uint8_t>& version) {
  uint32_t groupId = kDefaultIconGroupId, language = kLanguageUsEnglish;
  std::vector<PeResource> kept;
  for (const PeResource& resource : image.resources) {
    if (resource.type == kResourceIconGroup) {
      groupId = resource.name;
      language = resource.language;
    }
    bool replaced =
        resource.type == kResourceVersion ||
        (!icon.empty() && (resource.type == kResourceIcon || resource.type == kResourceIconGroup));
    if (!replaced) kept.push_back(resource);
  }
  if (!icon.empty()) {
    for (size_t i = 0; i < icon.size(); ++i)
      kept.push_back({kResourceIcon, static_cast<uint32_t>(i + 1), language, icon[i].data});
    kept.push_back({kResourceIconGroup, groupId, language, IconGroupResource(icon, 1)});
  }
  kept.push_back({kResourceVersion, 1, language, version});
  return kept;
}

}  // namespace setupkit
