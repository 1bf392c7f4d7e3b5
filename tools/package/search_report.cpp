#include "tools/package/search_report.h"

#include <algorithm>
#include <vector>

#include "tools/host/host_platform.h"
#include "tools/package/package_reader.h"

namespace setupkit {
namespace {

// How many copies of the signature before the searched bytes are tried, from the back: each
// costs an expansion, and a package holds one trailer.
constexpr int kMaxCandidates = 16;
// How far before the searched bytes a trailer is looked for: far more than any signature or
// appended bytes push one, and it keeps inspect's time bounded on a file of any size.
constexpr uint64_t kLookBack = uint64_t{64} << 20;

bool SignatureAt(const uint8_t* bytes) {
  return std::equal(bytes, bytes + kSignatureSize,
                    reinterpret_cast<const uint8_t*>(PackageSignature));
}

// Offsets of the last kMaxCandidates copies of the signature that start at or after from and
// end at or before end, ascending, read in blocks.
std::vector<uint64_t> SignatureOffsets(FILE* stream, uint64_t from, uint64_t end) {
  std::vector<uint64_t> offsets;
  constexpr size_t kBlock = 1 << 20;
  std::vector<uint8_t> block(kBlock + kSignatureSize - 1);
  for (uint64_t start = from; start < end; start += kBlock) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), end - start));
    SeekTo(stream, start);
    size_t got = std::fread(block.data(), 1, want, stream);
    for (size_t i = 0; i + kSignatureSize <= got && i < kBlock; ++i) {
      if (!SignatureAt(&block[i])) continue;
      if (offsets.size() == kMaxCandidates) offsets.erase(offsets.begin());
      offsets.push_back(start + i);
    }
    if (got < want) break;
  }
  return offsets;
}

bool WellFormedAt(FILE* stream, uint64_t fileSize, uint64_t trailerOffset, uint64_t expandLimit,
                  PackageTrailer* trailer) {
  uint8_t bytes[kTrailerSize];
  SeekTo(stream, trailerOffset);
  if (std::fread(bytes, 1, sizeof bytes, stream) != sizeof bytes) return false;
  ParseTrailer(bytes, trailer);
  if (trailer->EngineOffset >= trailerOffset) return false;
  if (trailer->PackageNameOffset != 0 && trailer->PackageNameOffset >= fileSize) return false;
  std::clearerr(stream);
  SeekToOffset(stream, trailer->EngineOffset);
  ExpandResult result;
  if (!ExpandStream(stream, nullptr, nullptr, expandLimit, &result)) return false;
  return result.size > 0 && !result.limitReached && result.streamEnd >= 0 &&
         static_cast<uint64_t>(result.streamEnd) <= trailerOffset;
}

}  // namespace

SearchWindow DescribeSearchWindow(FILE* stream, uint64_t fileSize) {
  CertificateTable table{};
  long searchEnd = FindSearchEnd(stream, &table);
  bool hasTable = table.Size != 0;
  bool endsFile = hasTable && static_cast<uint64_t>(table.Offset) + table.Size == fileSize;
  return SearchWindow{hasTable, table, endsFile, searchEnd};
}

std::string SearchWindowText(const SearchWindow& window, uint64_t fileSize) {
  std::string text = "certificate table:   ";
  if (!window.hasTable) {
    text += "none\n";
  } else {
    uint64_t end = static_cast<uint64_t>(window.table.Offset) + window.table.Size;
    text += "offset " + std::to_string(window.table.Offset) + ", size " +
            std::to_string(window.table.Size);
    if (window.tableEndsFile)
      text += ", ends at the end of the file";
    else if (end < fileSize)
      text += ", " + std::to_string(fileSize - end) + " bytes follow it (appended after signing?)";
    else
      text += ", reaches past the end of the file";
    text += "\n";
  }
  long start = window.searchEnd - kScanSize;
  text += "searched bytes:      ";
  if (start < 0)
    text += "none: fewer than " + std::to_string(kScanSize) + " bytes before " +
            std::to_string(window.searchEnd) + "\n";
  else
    text += std::to_string(start) + " to " + std::to_string(window.searchEnd - 1) +
            (window.tableEndsFile
                 ? ", the " + std::to_string(kScanSize) + " before the certificate table\n"
                 : ", the last " + std::to_string(kScanSize) + " of the file\n");
  return text;
}

std::string DescribeTrailerOutOfReach(FILE* stream, uint64_t fileSize, const SearchWindow& window,
                                      uint64_t expandLimit) {
  // Every copy the search could see lies at or after the window's start; the ones before it
  // are out of reach.
  long start = window.searchEnd - kScanSize;
  uint64_t reachable = start > 0 ? static_cast<uint64_t>(start) : 0;
  uint64_t searchEnd = window.searchEnd > 0 ? static_cast<uint64_t>(window.searchEnd) : 0;
  // Copies within the searched bytes are passed over below, so the scan ends where they start.
  uint64_t scanEnd = start >= 0 ? std::min(searchEnd, reachable + kSignatureSize - 1) : searchEnd;
  uint64_t scanFrom = reachable > kLookBack ? reachable - kLookBack : 0;
  std::vector<uint64_t> offsets = SignatureOffsets(stream, scanFrom, scanEnd);
  int tried = 0;
  for (auto it = offsets.rbegin(); it != offsets.rend() && tried < kMaxCandidates; ++it) {
    uint64_t signature = *it;
    if (start >= 0 && signature >= reachable) continue;
    if (signature < kTrailerSize - kSignatureSize) continue;
    ++tried;
    uint64_t trailerOffset = signature - (kTrailerSize - kSignatureSize);
    PackageTrailer trailer;
    if (!WellFormedAt(stream, fileSize, trailerOffset, expandLimit, &trailer)) continue;
    uint64_t trailerEnd = trailerOffset + kTrailerSize;
    std::string text =
        "a well-formed trailer lies at offset " + std::to_string(trailerOffset) + ", ";
    if (start < 0) {
      text += "but fewer than " + std::to_string(kScanSize) + " bytes lie before " +
              std::to_string(window.searchEnd) + ", where the searched bytes would end";
      return text;
    }
    text += std::to_string(reachable - signature) + " bytes out of reach of the searched bytes (" +
            std::to_string(reachable) + " to " + std::to_string(searchEnd - 1) +
            "): " + std::to_string(searchEnd - trailerEnd) + " bytes follow it";
    if (window.tableEndsFile)
      text +=
          " before the certificate table; likely cause: bytes appended after the package "
          "before it was signed";
    else if (window.hasTable &&
             static_cast<uint64_t>(window.table.Offset) + window.table.Size < fileSize)
      text += "; likely cause: a signed package changed afterwards (" +
              std::to_string(fileSize - window.table.Offset - window.table.Size) +
              " bytes follow its certificate table)";
    else
      text += "; likely cause: bytes appended after the package";
    return text;
  }
  return std::string();
}

}  // namespace setupkit
