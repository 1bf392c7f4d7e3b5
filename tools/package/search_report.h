// What inspect says about the searched bytes: the certificate table a signature added, where
// the search ends, and, when no trailer is found there, a well-formed one further back.
#ifndef SETUPKIT_SEARCH_REPORT_H
#define SETUPKIT_SEARCH_REPORT_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "bootstrap/core/trailer.h"

namespace setupkit {

struct SearchWindow {
  bool hasTable = false;       // the header names a certificate table of at least one byte
  CertificateTable table{};    // as the header names it
  bool tableEndsFile = false;  // the table ends exactly at the end of the file
  long searchEnd = 0;          // where the searched bytes end: the file size or the table's start
};

// The window FindTrailer searches in stream (whose position it leaves undefined).
SearchWindow DescribeSearchWindow(FILE* stream, uint64_t fileSize);

// One line each for inspect's text report: the table and the searched bytes.
std::string SearchWindowText(const SearchWindow& window, uint64_t fileSize);

// For a file in whose searched bytes no trailer was found: looks further back, up to 64 MiB
// before the searched bytes, for the last well-formed trailer (its offsets inside the file, its
// engine stream expanding to at least one byte within expandLimit before the trailer) and says
// where it is, by how many bytes it is out of reach and the likely cause. Empty when there is
// none.
std::string DescribeTrailerOutOfReach(FILE* stream, uint64_t fileSize, const SearchWindow& window,
                                      uint64_t expandLimit);

}  // namespace setupkit

#endif
