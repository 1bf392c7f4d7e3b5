// The images of a Windows .ico file, as an icon group resource takes them: each image's bytes
// kept as stored (a bitmap or a PNG), with the directory entry that describes it.
#ifndef SETUPKIT_ICON_FILE_H
#define SETUPKIT_ICON_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace setupkit {

struct IconImage {
  uint8_t width = 0;   // 0: 256
  uint8_t height = 0;  // 0: 256
  uint8_t colours = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  std::vector<uint8_t> data;
};

// Bounds on what an installer's icon may hold: far more than the 16 to 256 pixel sizes Windows
// shows, small enough that the icon never outweighs the program it marks.
constexpr size_t kMaxIconImages = 32;
constexpr size_t kMaxIconBytes = 1u << 20;

// Reads an .ico file's images into icon. False, with error naming the file by name and saying
// what is wrong and what to do, when it is not an icon file, is damaged or too large.
bool ReadIconFile(const std::string& name, const std::vector<uint8_t>& bytes,
                  std::vector<IconImage>* icon, std::string* error);

// The group resource (RT_GROUP_ICON) for the images, which are stored as icon resources
// (RT_ICON) with the ids firstId, firstId + 1, ...
std::vector<uint8_t> IconGroupResource(const std::vector<IconImage>& icon, uint16_t firstId);

}  // namespace setupkit

#endif
