/* The reader's own record and the system services it needs, behind the public payload.h. */
#ifndef SETUPKIT_PAYLOAD_INTERNAL_H
#define SETUPKIT_PAYLOAD_INTERNAL_H

#include "payload_format.h"
#include "setupkit/payload.h"

/* Where a file's bytes went through the x86 filter: size 0 when they did not. */
typedef struct SkpSpan {
  uint32_t start, size;
} SkpSpan;

struct SetupKitPayload {
  SetupKitPayloadRead read;
  void* context;
  uint64_t size;
  char name[256];
  SetupKitPackage* ownedPackage; /* opened by SetupKitOpenPayloadFile */
  SetupKitPayloadInfo info;
  char* strings;      /* the product fields and paths, each terminated */
  const char** lists; /* the repeating fields, one list after another */
  SetupKitPayloadEntry* entries;
  uint32_t* blockStored;
  unsigned char* blockMethod;
  uint64_t* blockStart; /* position of each block in the source */
  uint32_t* order;      /* FileCount entry indices, in the order of the files' bytes */
  SkpSpan* spans;       /* per entry, the span through the x86 filter; null when none is */
  uint32_t largestStored;
  uint64_t decoderMemory; /* per thread */
  uint32_t unpackedTable; /* version 3: the packed table's bytes unpacked, 0 before */
  unsigned char lzmaProps[5];
};

/* The reader's messages are formatted by msvcrt's own _vsnprintf on Windows: the C99 one that
 * mingw links in instead is about 20 KB of every engine. Its 64-bit conversion is "I64u", so a
 * 64-bit value is printed with SKP_U64 and passed as unsigned long long. */
#ifdef _WIN32
#define SKP_U64 "I64u"
#define SKP_PRINTF_STYLE ms_printf
#else
#define SKP_U64 "llu"
#define SKP_PRINTF_STYLE printf
#endif
#ifdef __GNUC__
#define SKP_FORMAT(f, a) __attribute__((format(SKP_PRINTF_STYLE, f, a)))
#else
#define SKP_FORMAT(f, a)
#endif

/* Formats into buffer of size bytes (at least 1), cut to fit and always terminated. */
void SkpFormat(char* buffer, size_t size, const char* format, ...) SKP_FORMAT(3, 4);

/* Fills error (may be null) with status and a printf-style message; returns status. */
SetupKitPayloadStatus SkpFail(SetupKitPayloadError* error, SetupKitPayloadStatus status,
                              const char* format, ...) SKP_FORMAT(3, 4);
/* Fills error (may be null) with success and no message; returns SetupKitPayloadOk. */
SetupKitPayloadStatus SkpSucceed(SetupKitPayloadError* error);

/* payload_table.c: the table into payload->entries (its strings into strings, which has room
 * for each path and its terminator), then the order list (count files; the table's order in
 * version 1) and the filter list (count records). */
SetupKitPayloadStatus SkpReadTable(SetupKitPayload* payload, const unsigned char* table,
                                   uint32_t size, char* strings, SetupKitPayloadError* error);
SetupKitPayloadStatus SkpReadOrder(SetupKitPayload* payload, const unsigned char* list,
                                   uint32_t count, SetupKitPayloadError* error);
SetupKitPayloadStatus SkpReadFilters(SetupKitPayload* payload, const unsigned char* list,
                                     uint32_t count, SetupKitPayloadError* error);
/* The product fields (tag, zero, length, bytes; unknown tags skipped for later versions) into
 * the payload's info, their texts copied to *strings, moved past them. (payload_fields.c) */
SetupKitPayloadStatus SkpReadFields(SetupKitPayload* payload, const unsigned char* fields,
                                    uint32_t size, char** strings, SetupKitPayloadError* error);
/* Reads the uninstaller field's text ("<size> <sha256 hex>") into the payload's info. */
SetupKitPayloadStatus SkpReadUninstallerField(SetupKitPayload* payload, const unsigned char* text,
                                              uint32_t length, SetupKitPayloadError* error);
/* The uninstaller lies right after the blocks and within the source. */
SetupKitPayloadStatus SkpPlaceUninstaller(SetupKitPayload* payload, SetupKitPayloadError* error);

/* payload_packed.c: in (inSize bytes, a raw LZMA stream with props, the properties byte and
 * the dictionary) decoded into exactly outSize bytes at out, all of in used: 1, else 0, or -1
 * when memory ran out. */
int SkpDecodeExactly(const unsigned char props[5], const unsigned char* in, size_t inSize,
                     unsigned char* out, size_t outSize);
/* Version 3's packed table (packedSize bytes) into *unpacked (malloc'ed, unpackedSize bytes):
 * the table's records (tableSize bytes) as version 2 holds them, then the lists. */
SetupKitPayloadStatus SkpUnpackTable(const SetupKitPayload* payload, const unsigned char* packed,
                                     uint32_t packedSize, uint32_t tableSize, uint32_t unpackedSize,
                                     unsigned char** unpacked, SetupKitPayloadError* error);

/* Uncompressed bytes of block index. */
uint32_t SkpBlockSize(const SetupKitPayload* payload, uint32_t index);
/* Decodes block index into out (SkpBlockSize bytes) from its stored bytes in stored. */
SetupKitPayloadStatus SkpDecodeBlock(const SetupKitPayload* payload, uint32_t index,
                                     unsigned char* stored, unsigned char* out,
                                     SetupKitPayloadError* error);
/* Reads the stored bytes of block index into buffer. */
SetupKitPayloadStatus SkpReadBlock(const SetupKitPayload* payload, uint32_t index,
                                   unsigned char* buffer, SetupKitPayloadError* error);

/* --- system services: payload_os_posix.c or payload_os_win32.c. Paths are UTF-8. --- */
typedef struct SkpFile SkpFile;
unsigned SkpProcessorCount(void);
/* Runs job(argument, i) for i in 0 .. count - 1, each on a thread of its own (job 0 on the
 * calling thread), and returns when all have ended. */
void SkpRunParallel(unsigned count, void (*job)(void* argument, unsigned index), void* argument);
/* A folder extraction writes in, held open so that it stays the folder that was checked. */
typedef struct SkpFolder SkpFolder;
/* Opens the target folder, made with its missing parents. The target is the caller's choice: a
 * link on its way is followed. Null on failure (SkpSystemError says why). */
SkpFolder* SkpOpenTarget(const char* path);
/* Opens the folder at relative (length bytes, names joined by '/') inside base, making each
 * missing name. Nothing inside base is followed: a name there that is a link (a symbolic link,
 * a junction, any reparse point) is refused, and *linkLength gets the bytes of relative up to
 * and with that name (0 for another failure). */
SkpFolder* SkpOpenInside(const SkpFolder* base, const char* relative, size_t length,
                         size_t* linkLength);
void SkpCloseFolder(SkpFolder* folder); /* null is fine */
/* Creates the file name in folder new, replacing a leftover of an earlier run there (a link
 * itself, never what it leads to). */
SkpFile* SkpCreateFile(const SkpFolder* folder, const char* name);
/* Creates the file name in folder new, with attributes (SETUPKIT_ATTRIBUTE_READONLY, _HIDDEN),
 * failing when the name is taken by anything, a link included. */
SkpFile* SkpCreateNewFile(const SkpFolder* folder, const char* name, uint32_t attributes);
int SkpWriteFile(SkpFile* file, const void* bytes, size_t size);
/* Sets the time (FILETIME ticks) and closes; 1 when both worked. */
int SkpCloseFile(SkpFile* file, uint64_t modifiedTime);
void SkpAbandonFile(SkpFile* file, const SkpFolder* folder, const char* name); /* closes, removes */
/* Renames from to to in folder, replacing a file (or a link itself) at to. */
int SkpReplaceFile(const SkpFolder* folder, const char* from, const char* to);
/* Sets the attributes of name in folder (null name: of the folder itself); never through a link. */
int SkpSetAttributes(const SkpFolder* folder, const char* name, uint32_t attributes);
/* Whether the last system error is a full disk or quota (to be asked before SkpSystemError). */
int SkpDiskFull(void);
/* The last system error as text, for messages. */
const char* SkpSystemError(char* buffer, size_t size);

#endif
