// A built stub given an author's icon and version resource, as pack gives it, and the icons the
// tests give it: an .ico file made of images (bitmaps or PNGs).
#ifndef SETUP_TESTS_IDENTIFIED_STUB_H
#define SETUP_TESTS_IDENTIFIED_STUB_H

#include <string>
#include <vector>

#include "bootstrap/core/little_endian.h"
#include "tests/support/bytes.h"
#include "tools/package/stub_identity.h"

struct IcoImage {
  uint8_t width, height, colours;
  uint16_t planes, bitCount;  // as the directory says (often 0 for bitmaps)
  Bytes data;
};

inline Bytes IcoFile(const std::vector<IcoImage>& images, uint16_t type = 1) {
  Bytes file(6 + 16 * images.size());
  LePut16(&file[2], type);
  LePut16(&file[4], static_cast<uint16_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    unsigned char* entry = &file[6 + 16 * i];
    entry[0] = images[i].width;
    entry[1] = images[i].height;
    entry[2] = images[i].colours;
    LePut16(entry + 4, images[i].planes);
    LePut16(entry + 6, images[i].bitCount);
    LePut32(entry + 8, static_cast<uint32_t>(images[i].data.size()));
    LePut32(entry + 12, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), images[i].data.begin(), images[i].data.end());
  }
  return file;
}

// A bitmap image of an icon: the 40-byte header (height counting the mask rows), then rows.
inline Bytes IconBitmap(uint32_t size, uint16_t bitCount, uint8_t seed = 1) {
  Bytes image = Filler(40 + size * size * bitCount / 8 + size * size / 8, seed);
  std::fill(image.begin(), image.begin() + 40, 0);
  LePut32(&image[0], 40);
  LePut32(&image[4], size);
  LePut32(&image[8], 2 * size);
  LePut16(&image[12], 1);
  LePut16(&image[14], bitCount);
  return image;
}

// A PNG as an icon holds it: the signature, then (for these tests) any bytes.
inline Bytes IconPng(size_t size, uint8_t seed = 2) {
  Bytes image = Filler(size, seed);
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::copy(signature, signature + 8, image.begin());
  return image;
}

inline setupkit::ProgramIdentity ExampleIdentity() {
  return {"Example App", "Example Corp", "2.1.0-beta", "\xC2\xA9 2027 Example Corp"};
}

// The stub's bytes with the icon and identity, or empty with the error.
inline Bytes IdentifiedStub(const Bytes& stub, const Bytes& icon,
                            const setupkit::ProgramIdentity& identity, std::string* error) {
  Bytes out;
  if (!setupkit::IdentifyStub("setup.exe", stub, {"icon.ico", icon}, identity, &out, error))
    return {};
  return out;
}

#endif
