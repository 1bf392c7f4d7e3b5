// Rewriting the resources of a 32-bit PE program (the setup stubs) while every byte that runs
// stays as it was: the resource section is built anew from a list of leaves, and only the
// sections after it (the base relocations, which nothing refers to by address) move.
#ifndef SETUPKIT_PE_RESOURCES_H
#define SETUPKIT_PE_RESOURCES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pe/icon_file.h"
#include "tools/pe/pe_image.h"

namespace setupkit {

enum : uint32_t { kResourceIcon = 3, kResourceIconGroup = 14, kResourceVersion = 16 };

struct RewrittenImage {
  std::vector<uint8_t> bytes;
  uint64_t checksumOffset = 0;  // the CheckSum field, left 0 for the caller to compute
};

// The image with its resource section holding exactly resources (ids only, any order). False,
// with error naming the image by name, when it is not a program whose resources can be
// rewritten that way: not a PE32 image, signed, followed by other data, a resource section
// that shares its addresses, or a section after it that is not base relocations alone.
bool ReplaceResources(const std::string& name, const std::vector<uint8_t>& image,
                      const std::vector<PeResource>& resources, RewrittenImage* out,
                      std::string* error);

// The image's resources with its icon group replaced by icon (kept when icon is empty) and its
// version resource by version: the group keeps its id and language, the images are numbered
// from 1, and every other resource stays.
std::vector<PeResource> WithIdentity(const PeImage& image, const std::vector<IconImage>& icon,
                                     const std::vector<uint8_t>& version);

}  // namespace setupkit

#endif
