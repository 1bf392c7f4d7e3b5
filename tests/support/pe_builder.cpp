/*
 * Lays out small PE files byte by byte, so that tests can have programs and DLLs with chosen
 * exports, imports and headers without a compiler. BuildPeImage first fills one section with the
 * tables the spec asks for, then writes the headers, since their sizes and addresses depend on the
 * finished section. Offsets inside the section become addresses by adding kSectionRva. The other
 * two functions start from such an image: one adds a second section header and its bytes, the
 * other pads a program to a wanted size.
 */
#include "tests/support/pe_builder.h"

#include <algorithm>

#include "tests/support/cli_support.h"

namespace {

constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kSectionFileOffset = 0x200;

// A byte buffer that grows with zeros when something is put past its end, so fields may be written
// in any order. Values are stored little-endian, as PE files need.
class Image {
 public:
  explicit Image(size_t size = 0) : bytes_(size, 0) {}
  void Put16(size_t at, uint32_t value) {
    Grow(at + 2);
    for (int i = 0; i < 2; ++i) bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void Put32(size_t at, uint32_t value) {
    Grow(at + 4);
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void PutText(size_t at, const std::string& text) {
    Grow(at + text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) bytes_[at + i] = static_cast<uint8_t>(text[i]);
  }
  // Appends a zero-ended string and returns its offset.
  size_t AddText(const std::string& text) {
    size_t at = bytes_.size();
    PutText(at, text);
    return at;
  }
  size_t Reserve(size_t count) {
    size_t at = bytes_.size();
    Grow(at + count);
    return at;
  }
  size_t size() const { return bytes_.size(); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  void Grow(size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, 0);
  }
  std::vector<uint8_t> bytes_;
};

struct Directory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

Directory AddExports(Image& section, const std::vector<std::string>& names) {
  // The tables are reserved before any text, because AddText appends at the end: each table stays
  // in one piece and the names follow.
  size_t dir = section.Reserve(40);
  size_t functions = section.Reserve(names.size() * 4);
  size_t nameTable = section.Reserve(names.size() * 4);
  size_t ordinals = section.Reserve(names.size() * 2);
  section.Put32(dir + 12, kSectionRva + static_cast<uint32_t>(section.AddText("engine.dll")));
  section.Put32(dir + 16, 1);
  section.Put32(dir + 20, static_cast<uint32_t>(names.size()));
  section.Put32(dir + 24, static_cast<uint32_t>(names.size()));
  section.Put32(dir + 28, kSectionRva + static_cast<uint32_t>(functions));
  section.Put32(dir + 32, kSectionRva + static_cast<uint32_t>(nameTable));
  section.Put32(dir + 36, kSectionRva + static_cast<uint32_t>(ordinals));
  for (size_t i = 0; i < names.size(); ++i) {
    section.Put32(functions + i * 4, kSectionRva);
    section.Put32(nameTable + i * 4,
                  kSectionRva + static_cast<uint32_t>(section.AddText(names[i])));
    section.Put16(ordinals + i * 2, static_cast<uint32_t>(i));
  }
  return {kSectionRva + static_cast<uint32_t>(dir), static_cast<uint32_t>(section.size() - dir)};
}

Directory AddImports(Image& section, const std::vector<std::string>& dlls) {
  // One descriptor more than there are DLLs: the one left zero ends the list.
  size_t dir = section.Reserve((dlls.size() + 1) * 20);
  size_t thunk = section.Reserve(4);
  for (size_t i = 0; i < dlls.size(); ++i) {
    section.Put32(dir + i * 20, kSectionRva + static_cast<uint32_t>(thunk));
    section.Put32(dir + i * 20 + 12, kSectionRva + static_cast<uint32_t>(section.AddText(dlls[i])));
    section.Put32(dir + i * 20 + 16, kSectionRva + static_cast<uint32_t>(thunk));
  }
  return {kSectionRva + static_cast<uint32_t>(dir), static_cast<uint32_t>((dlls.size() + 1) * 20)};
}

// Three directories of one entry each, then the data entry and the data.
Directory AddResource(Image& section) {
  size_t root = section.Reserve(0);
  const uint32_t ids[3] = {10, 101, 0x409};
  for (int level = 0; level < 3; ++level) {
    size_t dir = section.Reserve(24);
    section.Put16(dir + 14, 1);
    section.Put32(dir + 16, ids[level]);
    // Each directory is followed directly by what it points to. With root at 0 the entries hold
    // 0x80000018, 0x80000030 and 0x48; the high bit marks a further directory, and its absence the
    // data entry.
    uint32_t next = static_cast<uint32_t>(dir + 24 - root);
    section.Put32(dir + 20, level < 2 ? (next | 0x80000000u) : next);
  }
  size_t entry = section.Reserve(16);
  size_t data = section.AddText("abcd");
  // Unlike the offsets above, the data's place is an address in the loaded image. The size of 4
  // leaves out the zero that AddText puts after the letters.
  section.Put32(entry, kSectionRva + static_cast<uint32_t>(data));
  section.Put32(entry + 4, 4);
  return {kSectionRva + static_cast<uint32_t>(root), static_cast<uint32_t>(section.size() - root)};
}

}  // namespace

std::vector<uint8_t> BuildPeImage(const PeSpec& spec) {
  Image section;
  Directory exports = spec.exports.empty() ? Directory() : AddExports(section, spec.exports);
  Directory imports = spec.imports.empty() ? Directory() : AddImports(section, spec.imports);
  Directory resource = spec.resource ? AddResource(section) : Directory();
  // Rounded up to the file alignment: a section of 1 byte takes 0x200 in the file, one of 0x201
  // takes 0x400, an empty one nothing.
  uint32_t rawSize = static_cast<uint32_t>((section.size() + 0x1FF) & ~size_t{0x1FF});

  // The signature at 0x40 takes 4 bytes and the file header 20, which puts the optional header at
  // 0x58. The section table follows it, for PE32 at 0x138, so five section headers fit below 0x200
  // and a sixth moves the section's bytes to 0x400.
  const size_t file = 0x44, optional = 0x58;
  const uint16_t optionalSize = spec.pe32Plus ? 240 : 224;
  size_t table = optional + optionalSize;
  // The headers and the section table, rounded up to the file alignment.
  const size_t sectionFileOffset = std::max<size_t>(
      kSectionFileOffset, (table + (spec.extraSections + 1) * size_t{40} + 0x1FF) & ~size_t{0x1FF});
  Image image(sectionFileOffset);
  image.Put16(0, 0x5A4D);
  image.Put32(0x3C, 0x40);
  image.Put32(0x40, 0x00004550);
  image.Put16(file, spec.machine);
  image.Put16(file + 2, spec.extraSections + 1);
  image.Put16(file + 16, optionalSize);
  image.Put16(file + 18, 0x0102 | (spec.dll ? 0x2000 : 0));
  image.Put16(optional, spec.pe32Plus ? 0x20B : 0x10B);
  image.Put32(optional + 32, 0x1000);  // section alignment
  image.Put32(optional + 36, 0x200);   // file alignment
  // Memory is counted in pages of 0x1000: one for the headers, the section rounded up, and one for
  // each extra section. A section of 0x234 bytes and two extras give 0x4000.
  image.Put32(optional + 56, kSectionRva +
                                 ((static_cast<uint32_t>(section.size()) + 0xFFF) & ~0xFFFu) +
                                 0x1000 * spec.extraSections);           // size of image
  image.Put32(optional + 60, static_cast<uint32_t>(sectionFileOffset));  // size of headers
  image.Put16(optional + 68, spec.subsystem);
  size_t directories = optional + (spec.pe32Plus ? 112 : 96);
  image.Put32(directories - 4, 16);
  const Directory entries[3] = {exports, imports, resource};
  for (int i = 0; i < 3; ++i) {
    image.Put32(directories + i * 8, entries[i].rva);
    image.Put32(directories + i * 8 + 4, entries[i].size);
  }
  // Extra sections come first in the table, at addresses after the real one, and hold no bytes.
  const uint32_t extraRva =
      kSectionRva + ((static_cast<uint32_t>(section.size()) + 0xFFF) & ~0xFFFu);
  // table moves on with each header, so the real section's header lands behind the extra ones.
  for (unsigned k = 0; k < spec.extraSections; ++k, table += 40) {
    image.PutText(table, ".bss");
    image.Put32(table + 8, 0x1000);
    image.Put32(table + 12, extraRva + 0x1000 * k);
    image.Put32(table + 36, 0xC0000080);
  }
  image.PutText(table, ".rdata");
  image.Put32(table + 8, static_cast<uint32_t>(section.size()));
  image.Put32(table + 12, kSectionRva);
  image.Put32(table + 16, rawSize);
  image.Put32(table + 20, static_cast<uint32_t>(sectionFileOffset));
  image.Put32(table + 36, 0x40000040);

  std::vector<uint8_t> bytes = image.bytes();
  bytes.resize(sectionFileOffset);
  bytes.insert(bytes.end(), section.bytes().begin(), section.bytes().end());
  bytes.resize(sectionFileOffset + rawSize, 0);
  return bytes;
}

std::vector<uint8_t> WithSecondSection(std::vector<uint8_t> image, uint32_t characteristics,
                                       uint32_t rawSize) {
  // The image must be PE32 with one section, as BuildPeImage gives it without extra sections: the
  // new header starts 40 bytes after the first, and its 8-byte name stays zero.
  size_t table = 0x58 + 224;
  image[0x46] = 2;  // sections
  uint32_t offset = static_cast<uint32_t>(image.size());
  const uint32_t fields[] = {0x1000, 0x9000, rawSize, offset, 0, 0, 0, characteristics};
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) image[table + 48 + 4 * i + k] = uint8_t(fields[i] >> (8 * k));
  image.resize(image.size() + rawSize, 0xE8);
  return image;
}

std::vector<uint8_t> BuildGuiProgram(size_t size) {
  PeSpec spec;
  spec.dll = false;
  spec.exports.clear();
  std::vector<uint8_t> bytes = BuildPeImage(spec);
  // The filling lies behind the last section, where no header counts it. An image already as long
  // as size or longer is returned whole.
  if (bytes.size() < size) {
    std::vector<uint8_t> rest = Filler(size - bytes.size(), 11);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
  }
  return bytes;
}
