/* Version 3's packed table: the table laid out in columns, so that each field sits beside its
 * kind (the sizes together, the times together, the paths one after another) and compresses,
 * and LZMA-compressed with the order and filter lists after it. The reader turns it back into
 * version 2's records, which the table's own checks then read as they always have. */
#include <stdlib.h>
#include <string.h>

#include "lzma_allocator.h"
#include "payload_internal.h"

/* The columns in order: each entry's field of that width, then the next field. */
static const struct Column {
  /* The field's offset within a row and its size in bytes. The widths add up to 54, and both
     conversions place the paths at count * SKP_ENTRY_HEAD, so the two must agree or the columns
     and paths would overlap. */
  unsigned at, width;
} kColumns[] = {{SKP_ENTRY_AT_ATTRIBUTES, 4},
                {SKP_ENTRY_AT_SIZE, 8},
                {SKP_ENTRY_AT_TIME, 8},
                {SKP_ENTRY_AT_PATH_SIZE, 2},
                {SKP_ENTRY_AT_SHA256, 32}};
#define COLUMN_COUNT (sizeof kColumns / sizeof kColumns[0])

/* Turns rows into columns; SkpTableToRows is the inverse. Both sides hold size bytes and must not
   overlap. Field c of entry i goes to the start of column c plus i times its width: with two
   entries the sizes start at 8, after two 4-byte attributes, and entry 1's size lands at 16.
   Returns 0 if the rows do not fill size exactly. */
int SkpTableToColumns(const unsigned char* rows, uint32_t size, uint32_t count,
                      unsigned char* columns) {
  /* In 64 bits, so that a large count cannot wrap and pass the comparison with size. */
  uint64_t paths = (uint64_t)count * SKP_ENTRY_HEAD;
  uint32_t at = 0;
  if (paths > size) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* row = rows + at;
    uint16_t length;
    size_t column = 0;
    if (size - at < SKP_ENTRY_HEAD) return 0;
    length = LeGet16(row + SKP_ENTRY_AT_PATH_SIZE);
    /* The first test keeps the path inside the input, the second inside the output. They also keep
       at and paths no greater than size, so the subtractions cannot wrap. */
    if (length > size - at - SKP_ENTRY_HEAD || length > size - paths) return 0;
    for (size_t c = 0; c < COLUMN_COUNT; ++c) {
      memcpy(columns + column + (size_t)i * kColumns[c].width, row + kColumns[c].at,
             kColumns[c].width);
      column += (size_t)count * kColumns[c].width;
    }
    memcpy(columns + paths, row + SKP_ENTRY_HEAD, length);
    paths += length;
    at += SKP_ENTRY_HEAD + length;
  }
  /* Bytes left over after the last row mean that count and size disagree. */
  return at == size;
}

int SkpTableToRows(const unsigned char* columns, uint32_t size, uint32_t count,
                   unsigned char* rows) {
  const unsigned char* lengths = columns + (size_t)count * (4 + 8 + 8); /* the fourth column */
  uint64_t paths = (uint64_t)count * SKP_ENTRY_HEAD, sum = 0;
  uint32_t at = 0;
  if (paths > size) return 0;
  /* The lengths are summed before a row is written. When they match the space after the columns
     exactly, the loop below stays inside both buffers without a check for each row. With two
     entries of 54 bytes in a table of 120, the lengths must add up to 12. */
  for (uint32_t i = 0; i < count; ++i) sum += LeGet16(lengths + (size_t)i * 2);
  if (sum != size - paths) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char* row = rows + at;
    uint16_t length = LeGet16(lengths + (size_t)i * 2);
    size_t column = 0;
    for (size_t c = 0; c < COLUMN_COUNT; ++c) {
      memcpy(row + kColumns[c].at, columns + column + (size_t)i * kColumns[c].width,
             kColumns[c].width);
      column += (size_t)count * kColumns[c].width;
    }
    memcpy(row + SKP_ENTRY_HEAD, columns + paths, length);
    paths += length;
    at += SKP_ENTRY_HEAD + length;
  }
  return 1;
}

/* Returns 1 when in decodes to exactly outSize bytes and is used up, 0 when it does not, and -1
   when the decoder ran out of memory. Callers rely on the difference to tell damage from a lack of
   memory. */
int SkpDecodeExactly(const unsigned char props[5], const unsigned char* in, size_t inSize,
                     unsigned char* out, size_t outSize) {
  ELzmaStatus status;
  SizeT outDone = outSize, inDone = inSize;
  SRes result = LzmaDecode(out, &outDone, in, &inDone, props, LZMA_PROPS_SIZE, LZMA_FINISH_END,
                           &status, &SkpLzmaAllocator);
  if (result == SZ_ERROR_MEM) return -1;
  /* A stream without an end mark gives the "maybe finished" status, which is enough here because
     both lengths have to match too. Input left over is refused. */
  return result == SZ_OK && outDone == outSize && inDone == inSize &&
         (status == LZMA_STATUS_FINISHED_WITH_MARK ||
          status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK);
}

/* Decodes into columns, then rebuilds the rows in a second buffer. tableSize must not exceed
   unpackedSize; ReadFixed's sum guarantees this. On success the caller owns *unpacked and frees
   it; on failure it is NULL. */
SetupKitPayloadStatus SkpUnpackTable(const SetupKitPayload* payload, const unsigned char* packed,
                                     uint32_t packedSize, uint32_t tableSize, uint32_t unpackedSize,
                                     unsigned char** unpacked, SetupKitPayloadError* error) {
  /* At least one byte, since malloc(0) may return NULL and would look like a lack of memory. */
  unsigned char* columns = (unsigned char*)malloc(unpackedSize ? unpackedSize : 1);
  unsigned char* rows = (unsigned char*)malloc(unpackedSize ? unpackedSize : 1);
  int decoded = columns && rows ? SkpDecodeExactly(payload->lzmaProps, packed, packedSize, columns,
                                                   unpackedSize)
                                : -1;
  *unpacked = NULL;
  if (decoded == 1 && !SkpTableToRows(columns, tableSize, payload->info.EntryCount, rows))
    decoded = 0;
  /* Only the table is in columns; the order and filter lists behind it are copied as they are. */
  if (decoded == 1) memcpy(rows + tableSize, columns + tableSize, unpackedSize - tableSize);
  free(columns);
  /* After a success the rows go to the caller, so they are freed here only on failure. */
  if (decoded != 1) free(rows);
  if (decoded < 0)
    return SkpFail(error, SetupKitPayloadNoMemory, "%s: out of memory for a table of %u bytes",
                   payload->name, (unsigned)unpackedSize);
  if (decoded == 0)
    return SkpFail(error, SetupKitPayloadDamaged,
                   "%s: the packed table does not decode to its %u bytes: the payload is damaged",
                   payload->name, (unsigned)unpackedSize);
  *unpacked = rows;
  return SetupKitPayloadOk;
}
