// A reader of Windows PE images, enough to tell what an engine or a built setup program is:
// the file header, the section table, the names exported, the DLLs imported and the leaves of
// the resource tree. Every offset is checked against the bytes given and every loop has a bound,
// so any input, hostile ones included, gives a result (valid or not) without a crash or a hang.
#ifndef SETUPKIT_PE_IMAGE_H
#define SETUPKIT_PE_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace setupkit {

enum : uint16_t {
  kMachineI386 = 0x014C,
  kFileCharacteristicDll = 0x2000,
  kSubsystemGui = 2,
  kSubsystemConsole = 3,
};

struct PeSection {
  std::string name;
  uint32_t virtualAddress;
  uint32_t virtualSize;
  uint32_t rawOffset;  // file offset of its stored bytes, as the table says (not checked)
  uint32_t rawSize;
  uint32_t characteristics;
};

// One leaf of the resource tree. Entries named by a string instead of an id show 0xFFFFFFFF.
struct PeResource {
  uint32_t type;
  uint32_t name;
  uint32_t language;
  std::vector<uint8_t> data;
};

struct PeImage {
  bool valid = false;
  std::string error;  // why it is not a PE image
  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint16_t subsystem = 0;
  uint16_t dllCharacteristics = 0;
  uint64_t checksumOffset = 0;  // file offset of the optional header's CheckSum field; 0: none
  bool isDll = false;
  // Exported by name, in the table's order. At most 1 MiB of names is kept: a real DLL has far
  // fewer, and a crafted table cannot make the reader hold more.
  std::vector<std::string> exportNames;
  std::vector<std::string> importDlls;  // as written in the import directory
  std::vector<PeSection> sections;
  std::vector<PeResource> resources;  // leaf entries of the resource tree
};

// Never crashes or hangs on any input, and takes time about linear in the size of the tables it
// reads. A damaged export, import or resource directory leaves its list short or empty; only a
// damaged header or section table makes the image invalid. Addresses are looked up in the
// sections sorted by their start, as a loader lays them out: of sections that overlap (which no
// loader accepts) the one starting nearest below an address holds it.
PeImage ParsePeImage(const std::vector<uint8_t>& bytes);

bool ExportsName(const PeImage& image, const std::string& name);

// Empty when the image can serve as a setup engine (an i386 PE DLL that exports "Setup" by
// name), else the reason it cannot, for a message. A DLL without "Setup" is told how to export
// it, from the names it exports instead (MissingSetupExport).
std::string SetupEngineProblem(const PeImage& image);

// Empty when the image can serve as the bootstrap put first in a package (an i386 PE executable
// for the GUI subsystem), else the reason it cannot. Only the headers are needed: the first
// bytes of the file are enough.
std::string StubProblem(const PeImage& image);

}  // namespace setupkit

#endif
