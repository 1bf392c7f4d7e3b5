#include "tests/support/resource_reader.h"

#include <functional>

#include "bootstrap/core/little_endian.h"

namespace {

uint32_t At32(const Bytes& b, size_t at) { return at + 4 <= b.size() ? LeGet32(&b[at]) : 0; }
uint16_t At16(const Bytes& b, size_t at) { return at + 2 <= b.size() ? LeGet16(&b[at]) : 0; }

size_t OptionalHeader(const Bytes& image) { return At32(image, 0x3C) + 24; }

std::string Utf8(const Bytes& b, size_t at, size_t units) {
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = At16(b, at + 2 * i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      c = 0x10000 + ((c - 0xD800) << 10) + (At16(b, at + 2 * ++i) - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A version tree node: length, value length, type, zero-ended key, value, children.
struct VersionNode {
  size_t start = 0, end = 0, value = 0, children = 0;
  uint16_t valueLength = 0, type = 0;
  std::string key;
};

size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

VersionNode NodeAt(const Bytes& b, size_t at) {
  VersionNode node;
  node.start = at;
  node.end = at + At16(b, at);
  node.valueLength = At16(b, at + 2);
  node.type = At16(b, at + 4);
  size_t key = at + 6, units = 0;
  while (key + 2 * units + 2 <= node.end && At16(b, key + 2 * units) != 0) ++units;
  node.key = Utf8(b, key, units);
  node.value = Align4(key + 2 * units + 2);
  size_t valueBytes = node.type == 1 ? 2u * node.valueLength : node.valueLength;
  node.children = Align4(node.value + valueBytes);
  return node;
}

void ForChildren(const Bytes& b, const VersionNode& node,
                 const std::function<void(const VersionNode&)>& each) {
  for (size_t at = node.children; at + 6 <= node.end && at < b.size();) {
    VersionNode child = NodeAt(b, at);
    if (child.end <= at || child.end > node.end) return;
    each(child);
    at = Align4(child.end);
  }
}

}  // namespace

std::vector<ResourceLeaf> ReadResourceLeaves(const Bytes& image) {
  std::vector<ResourceLeaf> leaves;
  size_t optional = OptionalHeader(image);
  uint32_t rva = At32(image, optional + 96 + 8 * 2);
  size_t sections = optional + At16(image, At32(image, 0x3C) + 20);
  size_t base = 0, sectionRva = 0;
  for (size_t i = 0; i < At16(image, At32(image, 0x3C) + 6); ++i) {
    size_t entry = sections + 40 * i;
    if (At32(image, entry + 12) == rva && rva != 0) {
      base = At32(image, entry + 20);
      sectionRva = At32(image, entry + 12);
    }
  }
  if (base == 0) return leaves;
  std::function<void(size_t, int, uint32_t, uint32_t)> walk = [&](size_t table, int level,
                                                                  uint32_t type, uint32_t name) {
    size_t count = At16(image, base + table + 12) + At16(image, base + table + 14);
    for (size_t i = 0; i < count && level < 3; ++i) {
      size_t entry = base + table + 16 + 8 * i;
      uint32_t id = At32(image, entry), target = At32(image, entry + 4);
      if (target & 0x80000000u) {
        walk(target & 0x7FFFFFFFu, level + 1, level == 0 ? id : type, level == 1 ? id : name);
      } else if (level == 2) {
        size_t data = base + At32(image, base + target) - sectionRva;
        size_t size = At32(image, base + target + 4);
        if (data > image.size() || size > image.size() - data) continue;
        leaves.push_back(
            {type, name, id, Bytes(image.begin() + data, image.begin() + data + size)});
      }
    }
  };
  walk(0, 0, 0, 0);
  return leaves;
}

VersionInfo ReadVersionInfo(const Bytes& b) {
  VersionInfo info;
  VersionNode root = NodeAt(b, 0);
  if (root.key != "VS_VERSION_INFO" || root.valueLength != 52 || root.end > b.size() ||
      At32(b, root.value) != 0xFEEF04BDu)
    return info;
  auto split = [](uint32_t high, uint32_t low, uint16_t* out) {
    out[0] = static_cast<uint16_t>(high >> 16);
    out[1] = static_cast<uint16_t>(high);
    out[2] = static_cast<uint16_t>(low >> 16);
    out[3] = static_cast<uint16_t>(low);
  };
  split(At32(b, root.value + 8), At32(b, root.value + 12), info.fileVersion);
  split(At32(b, root.value + 16), At32(b, root.value + 20), info.productVersion);
  info.valid = true;
  ForChildren(b, root, [&](const VersionNode& part) {
    if (part.key == "StringFileInfo") {
      ForChildren(b, part, [&](const VersionNode& table) {
        info.table = table.key;
        ForChildren(b, table, [&](const VersionNode& text) {
          size_t units = text.valueLength ? text.valueLength - 1u : 0u;
          info.strings[text.key] = Utf8(b, text.value, units);
        });
      });
    } else if (part.key == "VarFileInfo") {
      ForChildren(b, part, [&](const VersionNode& var) {
        if (var.key != "Translation" || var.valueLength != 4) return;
        info.language = At16(b, var.value);
        info.codePage = At16(b, var.value + 2);
      });
    }
  });
  return info;
}

uint32_t ImageChecksum(const Bytes& image) {
  size_t field = OptionalHeader(image) + 64;
  uint64_t sum = 0;
  for (size_t i = 0; i < image.size(); i += 2) {
    if (i >= field && i < field + 4) continue;
    sum += image[i] + (i + 1 < image.size() ? image[i + 1] << 8 : 0);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + image.size());
}

uint32_t StoredChecksum(const Bytes& image) { return At32(image, OptionalHeader(image) + 64); }
