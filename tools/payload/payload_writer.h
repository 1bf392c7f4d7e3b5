// Writing a payload: the tree's bytes in independent LZMA blocks compressed on several
// threads, then the header, the block list and the table in front of them. The bytes written
// depend on the tree and the options alone, never on the number of threads.
#ifndef SETUPKIT_PAYLOAD_WRITER_H
#define SETUPKIT_PAYLOAD_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/payload/lzma_block.h"
#include "tools/payload/payload_tree.h"

namespace setupkit {

// The product fields an install engine reads; all may stay empty.
struct PayloadFields {
  std::string product, version, publisher, id, scope, arch, run;
  std::vector<std::string> shortcuts;  // "NAME=relative\path.exe"
  std::string license;                 // the licence's text, plain or RTF
  std::string readme;                  // a file of the tree to offer to open after installing
  // The install tasks (setupkit/payload.h has each text's form).
  std::vector<std::string> paths, associations, protocols, desktopShortcuts, components;
  std::string texts;  // an author's texts over the engine's, as stored (setupkit/texts.h)
  std::string wizardImage, headerImage;  // the wizard's pictures: BMP files' bytes, or empty
};

struct PayloadOptions {
  int level = 9;           // 0-9
  unsigned threads = 0;    // 0: the machine's processors
  uint64_t memory = 0;     // bytes the encoders may use; 0: a quarter of the machine's memory
  uint32_t blockSize = 0;  // uncompressed bytes per block; 0: from the level
  LzmaEncoder encoder = DefaultEncoder();
  uint16_t kind = 0;  // SETUPKIT_PAYLOAD_KIND_*
  // The table and the lists packed (a version 3 payload) where that makes them smaller; false
  // leaves them as they are (version 2), for a reader that predates version 3.
  bool packTable = true;
  PayloadFields fields;
  // An installer's uninstaller, a whole program stored after the blocks (inverted); may
  // be empty.
  std::vector<uint8_t> uninstaller;
};

struct PayloadReport {
  uint32_t files = 0, directories = 0;
  uint64_t totalSize = 0, compressedSize = 0, payloadSize = 0;
  uint32_t blocks = 0, storedBlocks = 0, blockSize = 0, dictionary = 0;
  unsigned threads = 0;        // encoders that ran
  uint64_t encoderMemory = 0;  // per encoder
  uint64_t decoderMemory = 0;  // per decoding thread, as the header states it
};

// The task lists of fields with the tag each is written under (SKP_FIELD_PATH ..), in the
// order they are written; and pack's option for a task's tag ("--path").
std::vector<std::pair<uint16_t, const std::vector<std::string>*>> TaskLists(
    const PayloadFields& fields);
const char* TaskOption(uint16_t tag);

// Block size for a level when none is given: a few tens of MiB, at least the dictionary.
uint32_t DefaultBlockSize(int level);

// Writes the payload of entries (ordered and checked as ReadTree gives them) to out, which must
// be a new, seekable file. False with *error naming the file and the fix.
bool WritePayload(const std::vector<TreeEntry>& entries, const PayloadOptions& options, FILE* out,
                  PayloadReport* report, std::string* error);

}  // namespace setupkit

#endif
