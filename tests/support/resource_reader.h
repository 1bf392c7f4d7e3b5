// A reader of what the tools write into a program's resources, kept apart from setupkit's own
// PE reader so that each checks the other: the leaves of the resource tree, the version
// resource's numbers and texts, and the image checksum.
#ifndef SETUP_TESTS_RESOURCE_READER_H
#define SETUP_TESTS_RESOURCE_READER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

struct ResourceLeaf {
  uint32_t type;
  uint32_t name;
  uint32_t language;
  Bytes data;
};

// The leaves of a PE32 image's resource tree, found through its data directory; empty when the
// image has none or it does not read.
std::vector<ResourceLeaf> ReadResourceLeaves(const Bytes& image);

struct VersionInfo {
  bool valid = false;
  uint16_t fileVersion[4] = {};
  uint16_t productVersion[4] = {};
  std::string table;                           // the string table's key, "040904B0"
  std::map<std::string, std::string> strings;  // UTF-8
  uint16_t language = 0, codePage = 0;         // VarFileInfo's Translation
};

VersionInfo ReadVersionInfo(const Bytes& resource);

// The image checksum as Windows computes it: 16-bit words summed with the carries folded in,
// the CheckSum field taken as zero, plus the file's size.
uint32_t ImageChecksum(const Bytes& image);
// The value in the image's CheckSum field.
uint32_t StoredChecksum(const Bytes& image);

#endif
