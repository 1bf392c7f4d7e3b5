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
  bool resource = false;   // type 10, name 101, language 0x409, data "abcd"
  uint16_t subsystem = 2;  // GUI
  // Empty sections ahead of the one with the directories, so that it is the last of many.
  unsigned extraSections = 0;
};

std::vector<uint8_t> BuildPeImage(const PeSpec& spec = PeSpec());

// A builder's image (of one section) with a second section at the end of the file, of rawSize
// bytes of 0xE8 (the x86 call's opcode), marked with characteristics: code, data or empty.
std::vector<uint8_t> WithSecondSection(std::vector<uint8_t> image, uint32_t characteristics,
                                       uint32_t rawSize);

// A stub pack accepts: an i386 GUI program without exports, followed by filler bytes up to size
// (the image alone when it is larger).
std::vector<uint8_t> BuildGuiProgram(size_t size = 0);

#endif
