#include "bench/bench_corpus.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

const char kWineDllDir[] = "/usr/lib/i386-linux-gnu/wine/i386-windows";
// The 20 largest DLLs of at most 400 KiB: about 7 MB, typical engine sizes, and the same set on
// every machine with the same Wine, so that runs compare.
constexpr size_t kCorpusFiles = 20;
constexpr off_t kLargestFile = off_t{400} * 1024;
constexpr size_t kGeneratedFiles = 20;
constexpr size_t kGeneratedFileSize = size_t{350} * 1024;

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct Candidate {
  std::string name;
  off_t size;
};

std::vector<Candidate> ListDlls(const std::string& dir) {
  std::vector<Candidate> found;
  DIR* listing = opendir(dir.c_str());
  if (!listing) return found;
  while (const dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    struct stat info {};
    std::string path = dir + "/";
    path += name;
    if (!EndsWith(name, ".dll") || stat(path.c_str(), &info) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= kLargestFile)
      found.push_back({name, info.st_size});
  }
  closedir(listing);
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.size != b.size ? a.size > b.size : a.name < b.name;
  });
  if (found.size() > kCorpusFiles) found.resize(kCorpusFiles);
  std::sort(found.begin(), found.end(),
            [](const Candidate& a, const Candidate& b) { return a.name < b.name; });
  return found;
}

// Code-like bytes with a skewed distribution, repeated phrases from a small vocabulary (names,
// instruction sequences) and zero padding: roughly what the sections of a DLL look like.
Bytes GeneratedPeLike(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Bytes> phrases;
  for (int p = 0; p < 300; ++p) {
    Bytes phrase(4 + random() % 28);
    for (uint8_t& byte : phrase) byte = static_cast<uint8_t>(random() % 96 + (p % 2 ? 32 : 0));
    phrases.push_back(phrase);
  }
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    unsigned kind = random() % 10;
    if (kind < 4) {
      for (unsigned n = 0; n < 8 + random() % 24; ++n) {
        unsigned r = random() % 1024;
        out.push_back(static_cast<uint8_t>(r < 512 ? r % 16 : r < 768 ? 0x8B : r % 256));
      }
    } else if (kind < 9) {
      const Bytes& phrase = phrases[random() % phrases.size()];
      out.insert(out.end(), phrase.begin(), phrase.end());
    } else {
      out.insert(out.end(), 16 + random() % 200, 0);
    }
  }
  out.resize(size);
  return out;
}

Corpus LoadCorpus() {
  const char* override = std::getenv("SETUP_BENCH_DLL_DIR");
  std::string dir = override ? override : kWineDllDir;
  Corpus corpus;
  for (const Candidate& dll : ListDlls(dir)) {
    Bytes bytes = ReadFileBytes(dir + "/" + dll.name);
    if (!bytes.empty()) corpus.files.push_back({dll.name, std::move(bytes)});
  }
  if (!corpus.files.empty()) {
    corpus.origin = "pe_dlls";
    return corpus;
  }
  corpus.origin = "generated";
  for (size_t i = 0; i < kGeneratedFiles; ++i)
    corpus.files.push_back({"generated" + std::to_string(i),
                            GeneratedPeLike(kGeneratedFileSize, static_cast<unsigned>(i + 1))});
  return corpus;
}

Bytes RandomOver(size_t size, unsigned alphabet, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() % alphabet);
  return bytes;
}

}  // namespace

size_t Corpus::TotalSize() const {
  size_t total = 0;
  for (const CorpusFile& file : files) total += file.bytes.size();
  return total;
}

const Corpus& BenchCorpus() {
  static const Corpus corpus = LoadCorpus();
  return corpus;
}

Bytes RunOfOneByte(size_t size) { return Bytes(size, 0xAB); }

Bytes TwoLetterAlphabet(size_t size) {
  Bytes bytes = RandomOver(size, 2, 7);
  for (uint8_t& byte : bytes) byte = byte ? 'b' : 'a';
  return bytes;
}

Bytes ShortPeriod(size_t size, size_t period) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>('a' + i % period);
  return bytes;
}

Bytes RandomBytes(size_t size) { return RandomOver(size, 256, 11); }
