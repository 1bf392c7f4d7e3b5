#include "tests/support/certificate_table.h"

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"

Bytes MinimalPeHeader() {
  Bytes header(kTestHeaderEnd, 0);
  header[0] = 'M';
  header[1] = 'Z';
  LePut32(&header[0x3C], kTestPeHeaderAt);
  header[kTestPeHeaderAt] = 'P';
  header[kTestPeHeaderAt + 1] = 'E';
  header[kTestMagicAt] = 0x0B;
  header[kTestMagicAt + 1] = 0x01;
  LePut32(&header[kTestDirectoryCountAt], 16);
  return header;
}

size_t CertificateEntryAt(const Bytes& file) {
  return LeGet32(&file[0x3C]) + (kTestCertificateEntryAt - kTestPeHeaderAt);
}

void GetCertificateEntry(const Bytes& file, uint32_t* offset, uint32_t* size) {
  size_t entry = CertificateEntryAt(file);
  *offset = LeGet32(&file[entry]);
  *size = LeGet32(&file[entry + 4]);
}

void SetCertificateEntry(Bytes* file, uint32_t offset, uint32_t size) {
  size_t entry = CertificateEntryAt(*file);
  LePut32(&(*file)[entry], offset);
  LePut32(&(*file)[entry + 4], size);
}

size_t AppendCertificateTable(Bytes* file, const Bytes& table) {
  file->resize((file->size() + 7) / 8 * 8, 0);
  size_t offset = file->size();
  file->insert(file->end(), table.begin(), table.end());
  SetCertificateEntry(file, static_cast<uint32_t>(offset), static_cast<uint32_t>(table.size()));
  return offset;
}
