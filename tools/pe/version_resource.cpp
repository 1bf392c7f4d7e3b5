#include "tools/pe/version_resource.h"

#include "bootstrap/core/little_endian.h"

namespace setupkit {
namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BDu;
constexpr uint32_t kFixedVersion = 0x00010000u;
constexpr uint32_t kFileFlagsMask = 0x3Fu;
constexpr uint32_t kOsNtWindows32 = 0x00040004u;
constexpr uint32_t kFileTypeApp = 1;
constexpr size_t kFixedSize = 52;
constexpr uint16_t kLanguageUsEnglish = 0x0409;
constexpr uint16_t kCodePageUtf16 = 1200;
enum : uint16_t { kBinary = 0, kText = 1 };

// UTF-8 to UTF-16. The texts come checked (the product fields' rule); a byte that starts no
// sequence still gives U+FFFD instead of being read past.
std::u16string ToUtf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    uint32_t code = length <= 1 ? lead : lead & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
      if ((next & 0xC0) != 0x80) length = 0;
      code = (code << 6) | (next & 0x3Fu);
    }
    if (length == 0 || code > 0x10FFFF) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return out;
}

// One node of the version tree: a header (length, value length, type), its key, its value and
// its children, each part starting on a 32-bit boundary.
struct Node {
  std::u16string key;
  std::vector<uint8_t> value;
  uint16_t valueLength = 0;  // in bytes for binary values, in characters for texts
  uint16_t type = kText;
  std::vector<Node> children;
};

void Align(std::vector<uint8_t>* out) {
  while (out->size() % 4) out->push_back(0);
}

void PutText(std::vector<uint8_t>* out, const std::u16string& text) {
  for (char16_t c : text) {
    out->push_back(static_cast<uint8_t>(c));
    out->push_back(static_cast<uint8_t>(c >> 8));
  }
  out->push_back(0);
  out->push_back(0);
}

void Write(const Node& node, std::vector<uint8_t>* out) {
  Align(out);
  size_t start = out->size();
  out->resize(start + 6);
  PutText(out, node.key);
  Align(out);
  out->insert(out->end(), node.value.begin(), node.value.end());
  for (const Node& child : node.children) Write(child, out);
  LePut16(out->data() + start, static_cast<uint16_t>(out->size() - start));
  LePut16(out->data() + start + 2, node.valueLength);
  LePut16(out->data() + start + 4, node.type);
}

Node TextNode(const std::u16string& key, const std::u16string& value) {
  Node node;
  node.key = key;
  PutText(&node.value, value);
  node.valueLength = static_cast<uint16_t>(value.size() + 1);
  return node;
}

std::vector<uint8_t> FixedFileInfo(const uint16_t numbers[4]) {
  uint32_t high = (uint32_t{numbers[0]} << 16) | numbers[1];
  uint32_t low = (uint32_t{numbers[2]} << 16) | numbers[3];
  const uint32_t fields[13] = {
      kFixedSignature, kFixedVersion, high, low, high, low, kFileFlagsMask, 0,
      kOsNtWindows32,  kFileTypeApp,  0,    0,   0};
  std::vector<uint8_t> info(kFixedSize);
  for (size_t i = 0; i < 13; ++i) LePut32(info.data() + 4 * i, fields[i]);
  return info;
}

}  // namespace

bool VersionNumbers(const std::string& version, uint16_t numbers[4], std::string* error) {
  for (int i = 0; i < 4; ++i) numbers[i] = 0;
  size_t at = 0;
  for (int part = 0; part < 4 && at < version.size(); ++part) {
    if (part > 0) {
      if (version[at] != '.' || at + 1 >= version.size() || version[at + 1] < '0' ||
          version[at + 1] > '9')
        break;
      ++at;
    }
    uint32_t value = 0;
    size_t digits = 0;
    for (; at < version.size() && version[at] >= '0' && version[at] <= '9'; ++at, ++digits) {
      value = value * 10 + static_cast<uint32_t>(version[at] - '0');
      if (value > 0xFFFF) {
        *error = "version " + version + ": part " + std::to_string(part + 1) +
                 " is above 65535, the largest a Windows file version holds";
        return false;
      }
    }
    if (digits == 0) break;
    numbers[part] = static_cast<uint16_t>(value);
  }
  return true;
}

std::vector<uint8_t> VersionResource(const ProgramIdentity& identity, std::string* error) {
  struct Field {
    const char16_t* key;
    const char* option;
    std::string text;
    bool needed;
  };
  const Field fields[] = {
      {u"CompanyName", "company", identity.company, false},
      {u"FileDescription", "product",
       identity.product.empty() ? "" : identity.product + " " + identity.role, true},
      {u"FileVersion", "version", identity.version, true},
      {u"LegalCopyright", "copyright", identity.copyright, false},
      {u"ProductName", "product", identity.product, true},
      {u"ProductVersion", "version", identity.version, true},
  };
  Node table;
  table.key = u"040904B0";
  for (const Field& field : fields) {
    if (field.text.empty()) {
      if (!field.needed) continue;
      *error =
          std::string("the ") + field.option + " is empty; give the installer's " + field.option;
      return {};
    }
    std::u16string text = ToUtf16(field.text);
    if (text.size() > kMaxIdentityText) {
      *error = std::string("the ") + field.option + " is " + std::to_string(text.size()) +
               " characters long, more than the " + std::to_string(kMaxIdentityText) +
               " a version resource keeps; shorten it";
      return {};
    }
    table.children.push_back(TextNode(field.key, text));
  }
  uint16_t numbers[4];
  if (!VersionNumbers(identity.version, numbers, error)) return {};

  Node strings;
  strings.key = u"StringFileInfo";
  strings.children.push_back(table);
  Node translation;
  translation.key = u"Translation";
  translation.type = kBinary;
  translation.value.resize(4);
  LePut16(translation.value.data(), kLanguageUsEnglish);
  LePut16(translation.value.data() + 2, kCodePageUtf16);
  translation.valueLength = 4;
  Node variables;
  variables.key = u"VarFileInfo";
  variables.children.push_back(translation);
  Node root;
  root.key = u"VS_VERSION_INFO";
  root.type = kBinary;
  root.value = FixedFileInfo(numbers);
  root.valueLength = kFixedSize;
  root.children = {strings, variables};
  std::vector<uint8_t> out;
  Write(root, &out);
  return out;
}

}  // namespace setupkit
