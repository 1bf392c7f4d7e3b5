// Small synthetic PE images for tests: one section holding an export directory, and optionally
// an import directory and a one-leaf resource tree.
#ifndef SETUPKIT_TESTS_PE_BUILDER_H
#define SETUPKIT_TESTS_PE_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

struct PeSpec {
  uint16_t machine = 0x014C;
  bool dll = true;
  bool pe32Plus = false;
  std::vector<std::string> exports = {"Setup"};
  std::vector<std::string> imports;
  bool resource = false;  // type 10, name 101, language 0x409, data "abcd"
};

std::vector<uint8_t> BuildPeImage(const PeSpec& spec = PeSpec());

#endif
