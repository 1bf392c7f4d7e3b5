// Windows bitmap files for tests and for the wizard's sample pictures: a picture of a vertical
// gradient from one colour to another, with a lighter band across it so that scaling and cropping
// show, in 8 (a grey palette of the gradient's steps), 24 or 32 bits a pixel; and the offsets
// of the header's values, so that a case can break one.
#ifndef SETUP_TESTS_BITMAP_BUILDER_H
#define SETUP_TESTS_BITMAP_BUILDER_H

#include <cstdint>
#include <string>

#include "bootstrap/core/little_endian.h"

namespace bitmap {

constexpr size_t kOffBits = 10, kWidth = 18, kHeight = 22, kPlanes = 26, kBits = 28,
                 kCompression = 30, kSizeImage = 34, kColours = 46, kInfoEnd = 54;

// The colour of row y of height between top and bottom (0xRRGGBB), lighter on the band.
inline uint32_t Shade(int x, int y, int width, int height, uint32_t top, uint32_t bottom) {
  uint32_t colour = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int a = static_cast<int>((top >> shift) & 0xFF), b = static_cast<int>((bottom >> shift) & 0xFF);
    int c = a + (b - a) * y / (height > 1 ? height - 1 : 1);
    int band = (x + y) * 4 / (width + height);
    if (band == 1) c += (255 - c) / 3;
    colour |= static_cast<uint32_t>(c) << shift;
  }
  return colour;
}

// The file: bottom-up rows, or top-down with topDown.
inline std::string File(int width, int height, int bits, uint32_t top = 0x1F4E8C,
                        uint32_t bottom = 0x5BC0BE, bool topDown = false) {
  const uint32_t colours = bits == 8 ? 256 : 0;
  const uint32_t stride = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  const uint32_t offset = static_cast<uint32_t>(kInfoEnd) + 4 * colours;
  std::string file(offset + stride * static_cast<uint32_t>(height), '\0');
  auto* p = reinterpret_cast<unsigned char*>(&file[0]);
  p[0] = 'B';
  p[1] = 'M';
  LePut32(p + 2, static_cast<uint32_t>(file.size()));
  LePut32(p + kOffBits, offset);
  LePut32(p + 14, 40);
  LePut32(p + kWidth, static_cast<uint32_t>(width));
  LePut32(p + kHeight, static_cast<uint32_t>(topDown ? -height : height));
  LePut16(p + kPlanes, 1);
  LePut16(p + kBits, static_cast<uint16_t>(bits));
  LePut32(p + kColours, colours);
  for (uint32_t i = 0; i < colours; ++i) {
    p[kInfoEnd + 4 * i] = p[kInfoEnd + 4 * i + 1] = p[kInfoEnd + 4 * i + 2] =
        static_cast<unsigned char>(i);
  }
  for (int y = 0; y < height; ++y) {
    unsigned char* row = p + offset + stride * static_cast<uint32_t>(topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint32_t c = Shade(x, y, width, height, top, bottom);
      if (bits == 8) {
        row[x] = static_cast<unsigned char>(((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3);
        continue;
      }
      unsigned char* pixel = row + x * (bits / 8);
      pixel[0] = static_cast<unsigned char>(c);
      pixel[1] = static_cast<unsigned char>(c >> 8);
      pixel[2] = static_cast<unsigned char>(c >> 16);
      if (bits == 32) pixel[3] = 0xFF;
    }
  }
  return file;
}

}  // namespace bitmap

#endif
