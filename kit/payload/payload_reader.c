/* The payload reader: opens a payload, checks its header, block list and table whole before
 * anything is used, and decodes blocks with the reference LZMA decoder. */
#include <stdlib.h>
#include <string.h>

#include "lzma_allocator.h"
#include "payload_internal.h"

/* Blocks are decoded in one piece into memory: larger ones are refused before any allocation. */
#define SKP_BLOCK_LIMIT (256u << 20)

/* The decoder passes its allocator as the first argument; malloc needs no state, so it is ignored. */
static void* Allocate(void* unused, size_t size) {
  (void)unused;
  return malloc(size);
}
static void Release(void* unused, void* address) {
  (void)unused;
  free(address);
}
/* Not static, because SkpDecodeExactly in payload_packed.c hands it to the decoder as well. */
ISzAlloc SkpLzmaAllocator = {Allocate, Release};

/* The read function for payloads that lie in a package. It returns the number of bytes read, which
   is less than size at the end of the data or on failure. */
static size_t ReadPackage(void* context, uint64_t position, void* buffer, size_t size) {
  SetupKitPackage* package = (SetupKitPackage*)context;
  size_t done = 0;
  /* SetupKitReadData takes a 32-bit position. Without this test 4294967296 would be cut to 0 and
     the start of the data read instead. */
  if (position > UINT32_MAX) return 0;
  /* One call may return fewer bytes than asked for, so it is repeated until size is reached or
     nothing more comes. */
  while (done < size) {
    size_t part =
        SetupKitReadData(package, (uint32_t)(position + done), (char*)buffer + done, size - done);
    if (part == 0) break;
    done += part;
  }
  return done;
}

/* The read function is called once and must return the whole size; a short count is a failure
   here, with no second try. */
static int ReadExactly(const SetupKitPayload* payload, uint64_t position, void* buffer,
                       size_t size) {
  return payload->read(payload->context, position, buffer, size) == size;
}

/* Uses the variable error of the function it stands in, so it works only where one is in scope. */
#define DAMAGED(...) SkpFail(error, SetupKitPayloadDamaged, __VA_ARGS__)

/* Fills the three block arrays. The records hold no positions, so each start is the sum of what
   came before: after a header of 200 bytes, blocks of 50 and 70 start at 200 and 250 and end at
   320, which requires a CompressedSize of 120. On failure the arrays stay in payload for
   SetupKitClosePayload to free. */
static SetupKitPayloadStatus ReadBlockList(SetupKitPayload* payload, const unsigned char* list,
                                           uint64_t headerSize, SetupKitPayloadError* error) {
  SetupKitPayloadInfo* info = &payload->info;
  uint32_t count = info->BlockCount;
  /* At least one element, so that a payload without blocks does not look like a failed allocation. */
  payload->blockStored = (uint32_t*)calloc(count ? count : 1, sizeof(uint32_t));
  payload->blockMethod = (unsigned char*)calloc(count ? count : 1, 1);
  payload->blockStart = (uint64_t*)calloc(count ? count : 1, sizeof(uint64_t));
  if (!payload->blockStored || !payload->blockMethod || !payload->blockStart)
    return SkpFail(error, SetupKitPayloadNoMemory, "%s: out of memory", payload->name);
  uint64_t position = headerSize;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* record = list + (size_t)i * SKP_BLOCK_RECORD;
    uint32_t stored = LeGet32(record + SKP_BLOCK_AT_STORED);
    uint32_t method = LeGet32(record + SKP_BLOCK_AT_METHOD);
    uint32_t size = SkpBlockSize(payload, i);
    /* A stored block must have exactly its unpacked size, and an LZMA block must be smaller than
       that but not empty. SkpDecodeBlock relies on the first rule when it copies, and stored is
       never larger than the block size. */
    if (method == SKP_METHOD_STORED ? stored != size
                                    : method != SKP_METHOD_LZMA || stored == 0 || stored >= size)
      return DAMAGED("%s: block %u's stored size %u or method %u does not fit its %u bytes",
                     payload->name, (unsigned)i, (unsigned)stored, (unsigned)method,
                     (unsigned)size);
    payload->blockStored[i] = stored;
    payload->blockMethod[i] = (unsigned char)method;
    payload->blockStart[i] = position;
    /* The largest stored block goes into the decoder memory that Parse works out, so this has to
       run before that. */
    if (stored > payload->largestStored) payload->largestStored = stored;
    position += stored;
  }
  if (position - headerSize != info->CompressedSize || position > payload->size)
    return DAMAGED("%s: the blocks' sizes disagree with the header or run past the data (%" SKP_U64
                   " of %" SKP_U64 " bytes)",
                   payload->name, (unsigned long long)position, (unsigned long long)payload->size);
  /* The header and the blocks together. The data may go on after this point; those bytes are not
     counted as payload. */
  info->PayloadSize = position;
  return SetupKitPayloadOk;
}

/* The sizes of the header's variable parts, from its fixed part. */
typedef struct HeaderSizes {
  /* header is the whole header with its fixed part; fields and table are sizes in bytes, while
     order and filters count records. */
  uint32_t header, fields, table, order, filters;
  uint32_t packed; /* version 3: the packed table's stored bytes, in the place of the table */
  uint64_t lists;  /* the table and the lists, as they are read */
} HeaderSizes;

/* Reads and checks the fixed header into payload->info and sizes. */
static SetupKitPayloadStatus ReadFixed(SetupKitPayload* payload, unsigned char* fixed,
                                       HeaderSizes* sizes, SetupKitPayloadError* error) {
  SetupKitPayloadInfo* info = &payload->info;
  /* A start of the magic that the data's end cuts short is a cut payload, not none. */
  size_t present = payload->size < SKP_FIXED_SIZE ? (size_t)payload->size : SKP_FIXED_SIZE;
  /* Only as much of the magic is compared as the data holds. Three bytes that match its start are
     reported below as a header cut short; three others mean that there is no payload. */
  size_t magic = present < SKP_MAGIC_SIZE ? present : SKP_MAGIC_SIZE;
  if (present == 0 || !ReadExactly(payload, 0, fixed, present) ||
      memcmp(fixed, SKP_MAGIC, magic) != 0)
    return SkpFail(error, SetupKitPayloadNone, "%s: the data holds no payload of files",
                   payload->name);
  if (present < SKP_FIXED_SIZE)
    return DAMAGED(
        "%s: the payload's header is cut short (%u of %u bytes): the package is "
        "incomplete; download it again",
        payload->name, (unsigned)present, (unsigned)SKP_FIXED_SIZE);
  info->Version = LeGet16(fixed + SKP_AT_VERSION);
  info->Kind = LeGet16(fixed + SKP_AT_KIND);
  if (info->Version == 0) return DAMAGED("%s: payload version 0", payload->name);
  /* Any flag set is refused like a newer version, since this reader cannot know what it would
     change. */
  if (info->Version > SETUPKIT_PAYLOAD_VERSION || LeGet32(fixed + SKP_AT_FLAGS) != 0)
    return SkpFail(error, SetupKitPayloadUnsupported,
                   "%s: payload version %u (flags 0x%x) is newer than this reader (version %u); "
                   "use a newer kit",
                   payload->name, (unsigned)info->Version, (unsigned)LeGet32(fixed + SKP_AT_FLAGS),
                   SETUPKIT_PAYLOAD_VERSION);
  sizes->header = LeGet32(fixed + SKP_AT_HEADER_SIZE);
  sizes->fields = LeGet32(fixed + SKP_AT_FIELDS_SIZE);
  sizes->table = LeGet32(fixed + SKP_AT_TABLE_SIZE);
  info->EntryCount = LeGet32(fixed + SKP_AT_ENTRY_COUNT);
  info->BlockCount = LeGet32(fixed + SKP_AT_BLOCK_COUNT);
  info->BlockSize = LeGet32(fixed + SKP_AT_BLOCK_SIZE);
  info->TotalSize = LeGet64(fixed + SKP_AT_TOTAL_SIZE);
  info->CompressedSize = LeGet64(fixed + SKP_AT_COMPRESSED);
  info->DictionarySize = LeGet32(fixed + SKP_AT_DICTIONARY);
  /* Parse starts sizes at zero, so fields that an older version lacks stay 0. ReadTableAndLists
     relies on this when it takes a packed size other than 0 to mean a packed table. */
  if (info->Version >= 2) {
    sizes->order = LeGet32(fixed + SKP_AT_ORDER_COUNT);
    sizes->filters = LeGet32(fixed + SKP_AT_FILTER_COUNT);
  }
  if (info->Version >= 3) sizes->packed = LeGet32(fixed + SKP_AT_PACKED_SIZE);
  unsigned props = fixed[SKP_AT_LZMA_PROPS];
  /* Widened before multiplying, so that the sum cannot wrap and pass the checks below. */
  sizes->lists = (uint64_t)sizes->table + (uint64_t)sizes->order * SKP_ORDER_RECORD +
                 (uint64_t)sizes->filters * SKP_FILTER_RECORD;
  /* The limit bounds what SkpUnpackTable allocates, and keeps the sum within the 32 bits it is
     later cast to. */
  if (info->Version >= 3 && (sizes->packed == 0 || sizes->lists > SKP_PACKED_TABLE_LIMIT))
    return DAMAGED("%s: a packed table of %u bytes cannot hold %" SKP_U64 " (at most %u)",
                   payload->name, (unsigned)sizes->packed, (unsigned long long)sizes->lists,
                   (unsigned)SKP_PACKED_TABLE_LIMIT);
  uint64_t parts = (uint64_t)SKP_FIXED_SIZE + sizes->fields +
                   (uint64_t)info->BlockCount * SKP_BLOCK_RECORD +
                   (info->Version >= 3 ? sizes->packed : sizes->lists);
  /* The parts must fill the header exactly. Parse depends on it: the subtraction of SKP_FIXED_SIZE
     cannot go below zero, and the steps from fields to block list to table stay inside the bytes
     that were read. */
  if (parts != sizes->header || sizes->header > payload->size)
    return DAMAGED("%s: the header's parts (%" SKP_U64
                   " bytes) disagree with its size %u or the data's %" SKP_U64,
                   payload->name, (unsigned long long)parts, (unsigned)sizes->header,
                   (unsigned long long)payload->size);
  /* Each entry takes at least SKP_ENTRY_HEAD bytes, so a count too large for the table is refused
     before the table is read. */
  if ((uint64_t)info->EntryCount * SKP_ENTRY_HEAD > sizes->table)
    return DAMAGED("%s: %u entries do not fit a table of %u bytes", payload->name,
                   (unsigned)info->EntryCount, (unsigned)sizes->table);
  /* The LZMA properties byte is (pb * 5 + lp) * 9 + lc with lc up to 8 and lp and pb up to 4, so
     224 is the highest valid value. 4096 is the smallest dictionary LZMA uses. */
  if (props >= 9 * 5 * 5 || info->DictionarySize < 4096 || info->BlockSize > SKP_BLOCK_LIMIT ||
      (info->TotalSize > 0 && info->BlockSize == 0))
    return DAMAGED("%s: LZMA properties %u, dictionary %u or block size %u out of range",
                   payload->name, props, (unsigned)info->DictionarySize, (unsigned)info->BlockSize);
  /* BlockCount blocks hold TotalSize exactly when one fewer would not: products, not a 64-bit
   * division, which the 32-bit build would link from libgcc. */
  uint64_t room = (uint64_t)info->BlockCount * info->BlockSize;
  /* For 250 bytes in blocks of 100, three blocks pass: 300 holds them and 200 would not. Two are
     too few, and four fail because 300 would already do. A TotalSize of 0 allows no blocks at all.
     SkpBlockSize depends on this check. */
  if (room < info->TotalSize || (info->BlockCount && room - info->BlockSize >= info->TotalSize))
    return DAMAGED("%s: %u blocks of %u bytes cannot hold %" SKP_U64 " bytes", payload->name,
                   (unsigned)info->BlockCount, (unsigned)info->BlockSize,
                   (unsigned long long)info->TotalSize);
  /* Rebuilds the five bytes LzmaDecode expects: the properties byte, then the dictionary size in
     little-endian order. */
  payload->lzmaProps[0] = (unsigned char)props;
  LePut32(payload->lzmaProps + 1, info->DictionarySize);
  return SetupKitPayloadOk;
}

/* Checks the rest bytes of header after the fixed part against the fixed part's digest. */
static SetupKitPayloadStatus CheckDigest(const SetupKitPayload* payload, const unsigned char* fixed,
                                         const unsigned char* header, size_t rest,
                                         SetupKitPayloadError* error) {
  /* The digest lies in the fixed part and so cannot cover it; the fixed part is checked field by
     field in ReadFixed. */
  SkpSha256 sha;
  unsigned char digest[32];
  /* A hash that cannot be started is reported with the no-memory status, not as damage. */
  if (!SkpSha256Start(&sha))
    return SkpFail(error, SetupKitPayloadNoMemory, "%s: SHA-256 is not available", payload->name);
  SkpSha256Add(&sha, header, rest);
  SkpSha256End(&sha, digest);
  if (memcmp(digest, fixed + SKP_AT_DIGEST, 32) != 0)
    return DAMAGED("%s: the header's digest does not match: the payload is damaged", payload->name);
  return SetupKitPayloadOk;
}

/* The table and the lists after it, from the header's bytes or, in version 3, unpacked. */
static SetupKitPayloadStatus ReadTableAndLists(SetupKitPayload* payload, const unsigned char* at,
                                               const HeaderSizes* sizes, char* strings,
                                               SetupKitPayloadError* error) {
  unsigned char* unpacked = NULL;
  SetupKitPayloadStatus status = SetupKitPayloadOk;
  if (sizes->packed) {
    status = SkpUnpackTable(payload, at, sizes->packed, sizes->table, (uint32_t)sizes->lists,
                            &unpacked, error);
    if (status != SetupKitPayloadOk) return status;
    /* Remembered for SetupKitPayloadDecoderMemory, which adds it to the memory it reports. */
    payload->unpackedTable = (uint32_t)sizes->lists;
    at = unpacked;
  }
  /* Packed or not, the order list follows the table and the filters follow the order list, so the
     rest is the same for each version. */
  const unsigned char* order = at + sizes->table;
  status = SkpReadTable(payload, at, sizes->table, strings, error);
  if (status == SetupKitPayloadOk) status = SkpReadOrder(payload, order, sizes->order, error);
  if (status == SetupKitPayloadOk)
    status = SkpReadFilters(payload, order + (size_t)sizes->order * SKP_ORDER_RECORD,
                            sizes->filters, error);
  /* NULL when the table was not packed, which free accepts. Whatever the payload keeps must not
     point into this buffer. */
  free(unpacked);
  return status;
}

/* Reads the whole description of the payload: fixed part, digest, fields, block list, table and
   lists. The digest is checked before the bytes it covers are interpreted. On failure payload is
   left half filled, and SetupKitOpenPayloadSource closes it. */
static SetupKitPayloadStatus Parse(SetupKitPayload* payload, SetupKitPayloadError* error) {
  unsigned char fixed[SKP_FIXED_SIZE] = {0};
  SetupKitPayloadInfo* info = &payload->info;
  HeaderSizes sizes = {0, 0, 0, 0, 0, 0, 0};
  SetupKitPayloadStatus status = ReadFixed(payload, fixed, &sizes, error);
  if (status != SetupKitPayloadOk) return status;

  /* Cannot go below zero, because ReadFixed has matched the header's size with the sum of its
     parts. */
  size_t rest = sizes.header - SKP_FIXED_SIZE;
  unsigned char* header = (unsigned char*)malloc(rest ? rest : 1);
  /* Every string gets its terminator: the fields and paths, plus one byte per field or entry
   * (a packed table's paths come on top of the header's bytes). */
  payload->strings = (char*)malloc(rest + 1 + (sizes.packed ? (size_t)sizes.table : 0));
  if (!header || !payload->strings) {
    free(header);
    return SkpFail(error, SetupKitPayloadNoMemory, "%s: out of memory for a header of %u bytes",
                   payload->name, (unsigned)sizes.header);
  }
  if (!ReadExactly(payload, SKP_FIXED_SIZE, header, rest))
    status = SkpFail(error, SetupKitPayloadCannotRead, "%s: cannot read the payload's header",
                     payload->name);
  else
    status = CheckDigest(payload, fixed, header, rest, error);
  /* A cursor into the block of strings. SkpReadFields gets its address and can move it on, and the
     table's paths are written from where it then stands. payload->strings keeps the start, which
     is what gets freed. */
  char* strings = payload->strings;
  if (status == SetupKitPayloadOk)
    status = SkpReadFields(payload, header, sizes.fields, &strings, error);
  if (status == SetupKitPayloadOk)
    status = ReadBlockList(payload, header + sizes.fields, sizes.header, error);
  if (status == SetupKitPayloadOk) status = SkpPlaceUninstaller(payload, error);
  if (status == SetupKitPayloadOk)
    status = ReadTableAndLists(payload,
                               header + sizes.fields + (size_t)info->BlockCount * SKP_BLOCK_RECORD,
                               &sizes, strings, error);
  /* The header's bytes go away here, so payload may keep only copies of what it needs from them. */
  free(header);
  if (status != SetupKitPayloadOk) return status;
  /* Needs largestStored and therefore a finished block list. */
  payload->decoderMemory =
      SkpDecoderMemoryPerThread(info->BlockSize, payload->largestStored, payload->lzmaProps[0]);
  /* The stated figure must match exactly. A change to SkpDecoderMemoryPerThread that alters its
     result would make this reader refuse payloads written with the former figure. */
  if (LeGet64(fixed + SKP_AT_DECODER_MEMORY) != payload->decoderMemory)
    return DAMAGED("%s: the header states %" SKP_U64
                   " bytes of decoder memory, the blocks need %" SKP_U64,
                   payload->name, (unsigned long long)LeGet64(fixed + SKP_AT_DECODER_MEMORY),
                   (unsigned long long)payload->decoderMemory);
  return SetupKitPayloadOk;
}

/* Opens a payload over any source of bytes. read and context are kept and used again for each
   block, so they must stay valid until SetupKitClosePayload. Once result is known to be usable,
   *result is NULL on every failure. */
SetupKitPayloadStatus SetupKitOpenPayloadSource(SetupKitPayloadRead read, void* context,
                                                uint64_t size, const char* name,
                                                SetupKitPayload** result,
                                                SetupKitPayloadError* error) {
  if (!result) return SkpFail(error, SetupKitPayloadBadArgument, "no place for the payload handle");
  *result = NULL;
  if (!read) return SkpFail(error, SetupKitPayloadBadArgument, "no read function");
  /* Zeroed, so that SetupKitClosePayload can free a payload at any stage of Parse. */
  SetupKitPayload* payload = (SetupKitPayload*)calloc(1, sizeof *payload);
  if (!payload) return SkpFail(error, SetupKitPayloadNoMemory, "out of memory");
  /* Text fields start out as an empty string, so one that the payload leaves out is not NULL. The
     string is static and apart from payload->strings, so closing does not free it. */
  static const char kEmpty[] = "";
  payload->info.Product = payload->info.ProductVersion = payload->info.Publisher = kEmpty;
  payload->info.Id = payload->info.Scope = payload->info.Arch = payload->info.Run = kEmpty;
  payload->info.License = payload->info.Readme = payload->info.Texts = kEmpty;
  payload->read = read;
  payload->context = context;
  payload->size = size;
  SkpFormat(payload->name, sizeof payload->name, "%s", name ? name : "payload");
  SetupKitPayloadStatus status = Parse(payload, error);
  if (status != SetupKitPayloadOk) {
    SetupKitClosePayload(payload);
    return status;
  }
  *result = payload;
  return SkpSucceed(error);
}

/* The package stays the caller's: it must remain open as long as the payload is used, and closing
   the payload does not close it. */
SetupKitPayloadStatus SetupKitOpenPayload(SetupKitPackage* package, SetupKitPayload** result,
                                          SetupKitPayloadError* error) {
  if (!package || !package->File) {
    if (result) *result = NULL;
    return SkpFail(error, SetupKitPayloadBadArgument, "the package is not open");
  }
  const char* name = package->HasStoredName ? package->StoredName : "package";
  return SetupKitOpenPayloadSource(ReadPackage, package, package->DataSize, name, result, error);
}

/* Opens the package and the payload in it. On success the payload owns the package, and
   SetupKitClosePayload closes both. */
SetupKitPayloadStatus SetupKitOpenPayloadFile(const char* packagePath, SetupKitPayload** result,
                                              SetupKitPayloadError* error) {
  if (result) *result = NULL;
  if (!packagePath || !result) return SkpFail(error, SetupKitPayloadBadArgument, "no package path");
  SetupKitPackage* package = (SetupKitPackage*)calloc(1, sizeof *package);
  if (!package) return SkpFail(error, SetupKitPayloadNoMemory, "out of memory");
  if (!SetupKitOpenPackage(packagePath, package)) {
    /* The message is made before package is freed, since the problem is read from it. */
    SetupKitPayloadStatus status = SkpFail(error, SetupKitPayloadCannotRead, "%s: %s", packagePath,
                                           SetupKitProblemText(package->Problem));
    free(package);
    return status;
  }
  SetupKitPayload* opened = NULL;
  SetupKitPayloadStatus status = SetupKitOpenPayloadSource(ReadPackage, package, package->DataSize,
                                                           packagePath, &opened, error);
  /* The failed payload did not own the package yet, so it is closed here and only once. */
  if (status != SetupKitPayloadOk || !opened) {
    SetupKitClosePackage(package);
    free(package);
    return status;
  }
  opened->ownedPackage = package;
  *result = opened;
  return status;
}

/* Takes NULL, and also a payload that Parse left half filled, as the members not yet allocated are
   NULL. Pointers got from SetupKitPayloadGetInfo and SetupKitPayloadGetEntry are invalid
   afterwards. */
void SetupKitClosePayload(SetupKitPayload* payload) {
  if (!payload) return;
  if (payload->ownedPackage) {
    SetupKitClosePackage(payload->ownedPackage);
    free(payload->ownedPackage);
  }
  free(payload->strings);
  free((void*)payload->lists);
  free(payload->entries);
  free(payload->blockStored);
  free(payload->blockMethod);
  free(payload->blockStart);
  free(payload->order);
  free(payload->spans);
  free(payload);
}

const SetupKitPayloadInfo* SetupKitPayloadGetInfo(const SetupKitPayload* payload) {
  return payload ? &payload->info : NULL;
}

/* NULL for a missing payload or an index past the last entry. The entry belongs to the payload. */
const SetupKitPayloadEntry* SetupKitPayloadGetEntry(const SetupKitPayload* payload,
                                                    uint32_t index) {
  return payload && index < payload->info.EntryCount ? &payload->entries[index] : NULL;
}

/* The unpacked size of a block: BlockSize, except that the last holds what is left. With 250 bytes
   in blocks of 100, block 2 starts at 200 and has 50. index must be below BlockCount, or left
   would wrap to a huge number. */
uint32_t SkpBlockSize(const SetupKitPayload* payload, uint32_t index) {
  uint64_t start = (uint64_t)index * payload->info.BlockSize;
  uint64_t left = payload->info.TotalSize - start;
  return left < payload->info.BlockSize ? (uint32_t)left : payload->info.BlockSize;
}

/* buffer needs room for the block's stored size; largestStored bytes are enough for each block.
   The bytes are still packed, and SkpDecodeBlock turns them into the contents. */
SetupKitPayloadStatus SkpReadBlock(const SetupKitPayload* payload, uint32_t index,
                                   unsigned char* buffer, SetupKitPayloadError* error) {
  if (!ReadExactly(payload, payload->blockStart[index], buffer, payload->blockStored[index]))
    return SkpFail(error, SetupKitPayloadDamaged,
                   "%s: block %u is cut short: the package is incomplete", payload->name,
                   (unsigned)index);
  return SetupKitPayloadOk;
}

/* stored holds what SkpReadBlock read, and out needs SkpBlockSize bytes. A block that decodes to
   any other length is damage. */
SetupKitPayloadStatus SkpDecodeBlock(const SetupKitPayload* payload, uint32_t index,
                                     unsigned char* stored, unsigned char* out,
                                     SetupKitPayloadError* error) {
  SizeT outSize = SkpBlockSize(payload, index);
  SizeT inSize = payload->blockStored[index];
  if (payload->blockMethod[index] == SKP_METHOD_STORED) {
    /* ReadBlockList made sure that a stored block's two sizes are equal, so this does not read
       past stored. */
    memcpy(out, stored, outSize);
    return SetupKitPayloadOk;
  }
  int decoded = SkpDecodeExactly(payload->lzmaProps, stored, inSize, out, outSize);
  if (decoded < 0)
    return SkpFail(error, SetupKitPayloadNoMemory, "%s: out of memory decoding block %u",
                   payload->name, (unsigned)index);
  if (decoded == 0)
    return SkpFail(error, SetupKitPayloadDamaged,
                   "%s: block %u does not decode: the payload is damaged", payload->name,
                   (unsigned)index);
  return SetupKitPayloadOk;
}

/* Estimates the memory for an extraction with that many threads; 0 threads means one for each
   processor. */
uint64_t SetupKitPayloadDecoderMemory(const SetupKitPayload* payload, unsigned threads) {
  if (!payload) return 0;
  if (threads == 0) threads = SkpProcessorCount();
  /* More threads than blocks would have nothing to do: 8 threads on 3 blocks count as 3. */
  if (payload->info.BlockCount && threads > payload->info.BlockCount)
    threads = payload->info.BlockCount;
  /* The table as read: the entries, and their paths within the header's bytes. */
  uint64_t table =
      payload->info.EntryCount *
          (uint64_t)(sizeof(SetupKitPayloadEntry) + 4 + (payload->spans ? sizeof(SkpSpan) : 0)) +
      (payload->info.PayloadSize - payload->info.CompressedSize) + payload->unpackedTable;
  /* The extraction's own note of the digests taken while decoding: 33 bytes a file, 4 a block. */
  table += payload->info.EntryCount * 33ull + (payload->info.BlockCount + 1ull) * 4;
  /* Only the decoder's share grows with the threads; the tables are counted once. The digest notes
     of 10 entries and 3 blocks, for example, add 330 + 16 = 346 bytes. */
  return threads * payload->decoderMemory + table;
}
