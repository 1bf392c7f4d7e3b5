// Program files with a certificate table for the tests: a minimal PE32 header at the front, and
// a table appended the way a signing tool appends one (zero bytes up to a multiple of 8, then
// the table, named by data directory entry 4).
#ifndef SETUP_TESTS_SUPPORT_CERTIFICATE_TABLE_H
#define SETUP_TESTS_SUPPORT_CERTIFICATE_TABLE_H

#include <cstddef>
#include <cstdint>

#include "tests/support/test_files.h"

// Where the fields of the minimal header lie.
enum : size_t {
  kTestPeHeaderAt = 0x80,                                // e_lfanew
  kTestMagicAt = kTestPeHeaderAt + 24,                   // optional header magic
  kTestDirectoryCountAt = kTestPeHeaderAt + 24 + 92,     // NumberOfRvaAndSizes
  kTestCertificateEntryAt = kTestPeHeaderAt + 24 + 128,  // entry 4: offset, then size
  kTestHeaderEnd = kTestCertificateEntryAt + 8
};

// A PE32 header of kTestHeaderEnd bytes: "MZ", e_lfanew 0x80, "PE\0\0", magic 0x10B, 16 data
// directories, all of them empty.
Bytes MinimalPeHeader();

// Where entry 4 lies in a file with a PE32 header (e_lfanew read from it, not checked).
size_t CertificateEntryAt(const Bytes& file);

// Reads and writes entry 4: the table's offset and size.
void GetCertificateEntry(const Bytes& file, uint32_t* offset, uint32_t* size);
void SetCertificateEntry(Bytes* file, uint32_t offset, uint32_t size);

// Appends zero bytes up to a multiple of 8 and then table, and names the table in entry 4.
// Returns the table's offset.
size_t AppendCertificateTable(Bytes* file, const Bytes& table);

#endif
