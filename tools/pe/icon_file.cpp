#include "tools/pe/icon_file.h"

#include <cstring>

#include "bootstrap/core/little_endian.h"

namespace setupkit {
namespace {

constexpr size_t kHeaderSize = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kGroupEntrySize = 14;
constexpr size_t kBitmapHeaderSize = 40;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
enum : uint16_t { kTypeIcon = 1, kTypeCursor = 2 };

bool IsPng(const std::vector<uint8_t>& image) {
  return image.size() >= sizeof kPngSignature &&
         std::memcmp(image.data(), kPngSignature, sizeof kPngSignature) == 0;
}

// A bitmap image in an .ico file starts with a 40-byte header; its height counts the colour
// rows and the mask rows.
bool IsBitmap(const std::vector<uint8_t>& image) {
  return image.size() >= kBitmapHeaderSize && LeGet32(image.data()) == kBitmapHeaderSize &&
         LeGet16(image.data() + 12) == 1;
}

std::string Size(const IconImage& image) {
  return std::to_string(image.width ? image.width : 256) + "x" +
         std::to_string(image.height ? image.height : 256);
}

}  // namespace

bool ReadIconFile(const std::string& name, const std::vector<uint8_t>& bytes,
                  std::vector<IconImage>* icon, std::string* error) {
  icon->clear();
  auto fail = [&](const std::string& why) {
    *error = name + ": " + why;
    icon->clear();
    return false;
  };
  // The fix for a file that is damaged or of another kind.
  auto failSaving = [&](std::string why) {
    why += "; save the icon again as an .ico file";
    return fail(why);
  };
  if (bytes.size() < kHeaderSize || LeGet16(bytes.data()) != 0)
    return failSaving("not an icon file (no icon header)");
  uint16_t type = LeGet16(bytes.data() + 2);
  if (type == kTypeCursor) return failSaving("a cursor, not an icon");
  if (type != kTypeIcon) return failSaving("not an icon file (type " + std::to_string(type) + ")");
  size_t count = LeGet16(bytes.data() + 4);
  if (count == 0) return failSaving("holds no image");
  if (count > kMaxIconImages)
    return fail("holds " + std::to_string(count) + " images, more than the " +
                std::to_string(kMaxIconImages) +
                " an installer's icon may; keep the sizes Windows shows (16 to 256 pixels)");
  if (bytes.size() < kHeaderSize + count * kEntrySize)
    return failSaving("cut short: its directory lists " + std::to_string(count) +
                      " images but the file ends within it");
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* entry = bytes.data() + kHeaderSize + i * kEntrySize;
    IconImage image;
    image.width = entry[0];
    image.height = entry[1];
    image.colours = entry[2];
    image.planes = LeGet16(entry + 4);
    image.bitCount = LeGet16(entry + 6);
    uint64_t size = LeGet32(entry + 8), offset = LeGet32(entry + 12);
    std::string which = "image " + std::to_string(i + 1) + " (" + Size(image) + ")";
    if (size == 0 || offset < kHeaderSize + count * kEntrySize || offset > bytes.size() ||
        size > bytes.size() - offset)
      return failSaving(which + " lies outside the file (" + std::to_string(size) + " bytes at " +
                        std::to_string(offset) + " of " + std::to_string(bytes.size()) + ")");
    total += size;
    if (total > kMaxIconBytes)
      return fail("its images take more than the " + std::to_string(kMaxIconBytes >> 10) +
                  " KiB an installer's icon may; store the large sizes as PNG and drop the "
                  "sizes Windows does not show");
    image.data.assign(bytes.data() + offset, bytes.data() + offset + size);
    if (IsBitmap(image.data)) {
      // Many icon editors leave these zero in the directory; Windows takes them from the group.
      if (image.planes == 0) image.planes = 1;
      if (image.bitCount == 0) image.bitCount = LeGet16(image.data.data() + 14);
    } else if (!IsPng(image.data)) {
      return failSaving(which + " is neither a bitmap nor a PNG");
    }
    icon->push_back(std::move(image));
  }
  return true;
}

std::vector<uint8_t> IconGroupResource(const std::vector<IconImage>& icon, uint16_t firstId) {
  std::vector<uint8_t> group(kHeaderSize + icon.size() * kGroupEntrySize);
  LePut16(group.data() + 2, kTypeIcon);
  LePut16(group.data() + 4, static_cast<uint16_t>(icon.size()));
  for (size_t i = 0; i < icon.size(); ++i) {
    unsigned char* entry = group.data() + kHeaderSize + i * kGroupEntrySize;
    entry[0] = icon[i].width;
    entry[1] = icon[i].height;
    entry[2] = icon[i].colours;
    LePut16(entry + 4, icon[i].planes);
    LePut16(entry + 6, icon[i].bitCount);
    LePut32(entry + 8, static_cast<uint32_t>(icon[i].data.size()));
    LePut16(entry + 12, static_cast<uint16_t>(firstId + i));
  }
  return group;
}

}  // namespace setupkit
