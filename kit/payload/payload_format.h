/* The payload's layout, shared by the writer (setupkit pack) and the kit's reader so that both
 * read it from one place. Every value is little-endian (bootstrap/core/little_endian.h reads
 * and writes them); docs/payload.md has the byte map. */
#ifndef SETUPKIT_PAYLOAD_FORMAT_H
#define SETUPKIT_PAYLOAD_FORMAT_H

#include <stddef.h>
#include <stdint.h>

#include "bootstrap/core/little_endian.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SKP_MAGIC "SKPayld\x1a"
#define SKP_MAGIC_SIZE 8

/* The fixed header. */
#define SKP_FIXED_SIZE 128
#define SKP_AT_MAGIC 0
#define SKP_AT_VERSION 8         /* u16 */
#define SKP_AT_KIND 10           /* u16 */
#define SKP_AT_FLAGS 12          /* u32, no bit defined in version 1: a set bit is refused */
#define SKP_AT_HEADER_SIZE 16    /* u32: fixed part, fields, block list, table; blocks follow */
#define SKP_AT_FIELDS_SIZE 20    /* u32 */
#define SKP_AT_ENTRY_COUNT 24    /* u32 */
#define SKP_AT_TABLE_SIZE 28     /* u32 */
#define SKP_AT_BLOCK_COUNT 32    /* u32 */
#define SKP_AT_BLOCK_SIZE 36     /* u32: uncompressed bytes of every block but the last */
#define SKP_AT_TOTAL_SIZE 40     /* u64: bytes of all files */
#define SKP_AT_COMPRESSED 48     /* u64: bytes of all blocks */
#define SKP_AT_DICTIONARY 56     /* u32 */
#define SKP_AT_LZMA_PROPS 60     /* u8: lc + 9 * (lp + 5 * pb) */
#define SKP_AT_DECODER_MEMORY 64 /* u64: bytes one decoding thread needs */
/* From version 2 (zero before it): the lists after the table. */
#define SKP_AT_ORDER_COUNT 72  /* u32: files in the stream order list, each a u32 entry index */
#define SKP_AT_FILTER_COUNT 76 /* u32: records of the filter list */
/* From version 3 (zero before it): the bytes of the packed table, which stands where the table
 * and the lists were: they are its LZMA-compressed content, the table in columns. */
#define SKP_AT_PACKED_SIZE 80 /* u32 */
#define SKP_AT_DIGEST 96      /* 32 bytes: SHA-256 of header bytes SKP_FIXED_SIZE .. header size */

/* A field: u16 tag, u16 zero, u32 length, then length bytes (UTF-8, no terminator). */
#define SKP_FIELD_HEAD 8
#define SKP_FIELD_AT_TAG 0    /* u16 */
#define SKP_FIELD_AT_ZERO 2   /* u16 */
#define SKP_FIELD_AT_LENGTH 4 /* u32 */
#define SKP_FIELD_PRODUCT 1
#define SKP_FIELD_VERSION 2
#define SKP_FIELD_PUBLISHER 3
#define SKP_FIELD_ID 4
#define SKP_FIELD_SCOPE 5
#define SKP_FIELD_ARCH 6
#define SKP_FIELD_RUN 7
#define SKP_FIELD_SHORTCUT 8 /* may repeat */
/* "<size> <sha256 hex>": the uninstaller pack made, stored right after the
 * blocks with every byte inverted (XOR 0xFF). */
#define SKP_FIELD_UNINSTALLER 9
#define SKP_FIELD_LICENSE 10 /* the licence's text, plain or RTF */
#define SKP_FIELD_README 11  /* relative path of a file to offer to open after installing */
/* The install tasks, each may repeat (their texts: setupkit/payload.h, their rules:
 * SkpTaskProblem). */
#define SKP_FIELD_PATH 12             /* relative\folder, added to the Path variable */
#define SKP_FIELD_ASSOCIATE 13        /* .ext=ProgId=Description=relative\app.exe */
#define SKP_FIELD_PROTOCOL 14         /* name=relative\app.exe */
#define SKP_FIELD_DESKTOP_SHORTCUT 15 /* NAME=relative\app.exe */
#define SKP_FIELD_COMPONENT 16        /* ID=Title=relative\folder=optional|default|required */
/* An author's texts file for the install engine's texts (setupkit/texts.h), as pack checked it. */
#define SKP_FIELD_TEXTS 17
#define SKP_FIELD_LAST SKP_FIELD_TEXTS
/* The wizard's pictures: a Windows bitmap file each, whole (SkpImageProblem's rule). Bytes, not
 * texts: outside the text fields' rules and lists. */
#define SKP_FIELD_WIZARD_IMAGE 18 /* the side picture of the welcome and done pages */
#define SKP_FIELD_HEADER_IMAGE 19 /* the picture at the top right of the other pages */

/* A block in the list: u32 stored bytes, u32 method. */
#define SKP_BLOCK_RECORD 8
#define SKP_BLOCK_AT_STORED 0 /* u32 */
#define SKP_BLOCK_AT_METHOD 4 /* u32 */
#define SKP_METHOD_STORED 0
#define SKP_METHOD_LZMA 1

/* An entry: u32 attributes, u64 size, u64 modified time, 32 bytes SHA-256, u16 path bytes,
 * the path. */
#define SKP_ENTRY_AT_ATTRIBUTES 0 /* u32 */
#define SKP_ENTRY_AT_SIZE 4       /* u64 */
#define SKP_ENTRY_AT_TIME 12      /* u64 */
#define SKP_ENTRY_AT_SHA256 20    /* 32 bytes */
#define SKP_ENTRY_AT_PATH_SIZE 52 /* u16 */
#define SKP_ENTRY_HEAD 54

/* Version 2's order list: the table's files in the order their bytes follow each other in the
 * stream, each a u32 entry index. Version 1 has none: the bytes follow the table's order. */
#define SKP_ORDER_RECORD 4
/* Version 2's filter list, by entry index, one record per filtered file: u32 entry, u32 method,
 * u32 start and u32 size of the span of the file's bytes that went through the filter. The
 * filter's positions count from the span's start. */
#define SKP_FILTER_RECORD 16
#define SKP_FILTER_AT_ENTRY 0  /* u32 */
#define SKP_FILTER_AT_METHOD 4 /* u32 */
#define SKP_FILTER_AT_START 8  /* u32 */
#define SKP_FILTER_AT_SIZE 12  /* u32 */
#define SKP_FILTER_X86 1       /* the x86 branch converter (x86_filter.h) */
/* Version 3's packed table turns the table's records (count entries, size bytes) into columns:
 * each entry's attributes, then each one's size, time, path length and SHA-256, then the paths
 * one after another; and back. Each is 0 when the records' or the columns' lengths do not add
 * up to size. (payload_packed.c) */
int SkpTableToColumns(const unsigned char* rows, uint32_t size, uint32_t count,
                      unsigned char* columns);
int SkpTableToRows(const unsigned char* columns, uint32_t size, uint32_t count,
                   unsigned char* rows);
/* The most bytes a packed table holds unpacked, the table and the lists (about 600,000 files):
 * the reader allocates them twice, and the paths' room, before the decoding can show a lie.
 * Pack leaves a larger table as it is, in a version 2 payload. */
#define SKP_PACKED_TABLE_LIMIT (64u << 20)

/* Characters of a path (Windows' own limit, with room for a target) and of one name (as NTFS
 * holds them). */
#define SKP_PATH_LIMIT 32000
#define SKP_NAME_LIMIT 255

/* Paths are checked where they are written and again where they are read, by this one rule:
 * relative, names joined by '/', no empty, "." or ".." name, no character Windows refuses in a
 * name (< > : " | ? * \ and controls), no trailing dot or space, no device name (CON, PRN, AUX,
 * NUL, CONIN$, CONOUT$, COM1-9, LPT1-9 and COM or LPT with a superscript 1-3, with any
 * extension, any case), no name holding SETUPKIT_RESERVED_MARK (folded as Windows folds
 * names), valid UTF-8, names of at most 255 and paths of at most 32,000 UTF-16 characters.
 * Returns 0 when the path is fine, else a short English reason. */
const char* SkpPathProblem(const char* path, size_t length);

/* A text field (a product's name, a publisher): valid UTF-8 without control characters.
 * Returns 0 when the text is fine, else a short English reason. */
const char* SkpTextProblem(const char* text, size_t length);
/* A document field (a licence): valid UTF-8 whose only control characters are tabs, line
 * breaks and page breaks. Returns 0 when the text is fine, else a short English reason. */
const char* SkpDocumentProblem(const char* text, size_t length);

/* The rule for a product field (SKP_FIELD_*), applied by pack and by the reader: a text
 * (SkpTextProblem), the licence a document (SkpDocumentProblem); the id also one name
 * (SkpPathProblem without '/') of at most SETUPKIT_ID_LIMIT characters; the product at most
 * SETUPKIT_PRODUCT_LIMIT; a shortcut's name at most SETUPKIT_SHORTCUT_NAME_LIMIT (a desktop
 * shortcut's too); a task's SkpTaskProblem; the texts a file SetupKitReadTexts reads. Returns 0
 * when the field is fine, else a short English reason. */
const char* SkpFieldProblem(unsigned tag, const char* text, size_t length);

/* The rule of an install task's field (SKP_FIELD_PATH .. SKP_FIELD_COMPONENT), applied by pack
 * and by the reader: its parts present, each relative path one SkpPathProblem accepts ('\\' or
 * '/' between names; "." for the install folder itself where a folder is meant), an extension
 * '.' and letters, digits, '-' or '_'; a ProgId a letter, then letters, digits and '.', at most
 * 39 characters; a protocol a URI scheme (a letter, then letters, digits, '+', '-', '.'), a
 * component's id letters, digits, '-', '_' and '.'. Returns 0 when the field is fine, else a
 * short English reason. (payload_tasks.c) */
const char* SkpTaskProblem(unsigned tag, const char* text, size_t length);

/* A character of the basic plane as Windows' file systems compare names: its simple upper case
 * (one to one); characters past the basic plane stay as they are. */
uint32_t SkpFoldCharacter(uint32_t c);

/* Orders two valid UTF-8 paths as Windows compares names (folded by SkpFoldCharacter); 0 when
 * Windows takes them for one place. */
int SkpCompareFolded(const char* a, const char* b);

/* The character at *text (UTF-8, terminated), *text moved past it; never past a terminator. */
uint32_t SkpNextCharacter(const char** text);

/* A picture's file: bitmap-file header, info header (and its colour masks and table), rows. */
#define SKP_IMAGE_LIMIT (6u << 20) /* bytes of one picture's file */
#define SKP_IMAGE_SIDE_LIMIT 1024  /* pixels of its width and of its height */
typedef struct SkpImage {
  uint32_t header;       /* offset of the info header, which Windows draws from */
  uint32_t pixels;       /* offset of the rows */
  int32_t width, height; /* both positive; rows bottom-up or top-down as the header says */
} SkpImage;
/* A picture field, applied by pack and by the reader: a Windows bitmap (BMP) of 8 (with its
 * colour table), 24 or 32 bits a pixel, not compressed (32 bits may name the plain masks), at
 * most SKP_IMAGE_SIDE_LIMIT pixels each way and SKP_IMAGE_LIMIT bytes, whose parts all lie
 * within size. Returns 0 with *image filled when the picture is fine, else a short English
 * reason; SkpImageCheck, the same rule, 0 or the reason's number, for a reader that needs no
 * reason and so links none. (payload_image.c) */
const char* SkpImageProblem(const unsigned char* bytes, size_t size, SkpImage* image);
int SkpImageCheck(const unsigned char* bytes, size_t size, SkpImage* image);

/* Bytes one decoding thread needs for blocks of blockSize whose largest stored form is
 * largestStored bytes, with LZMA properties byte props. */
uint64_t SkpDecoderMemoryPerThread(uint32_t blockSize, uint32_t largestStored, unsigned props);

/* SHA-256: OpenSSL's on the host, Windows' own (bcrypt) in the kit for Windows. */
typedef struct SkpSha256 {
  void* state;
} SkpSha256;
int SkpSha256Start(SkpSha256* sha);
void SkpSha256Add(SkpSha256* sha, const void* bytes, size_t size);
void SkpSha256End(SkpSha256* sha, unsigned char digest[32]);
void SkpSha256Free(SkpSha256* sha); /* after End, or instead of it */

#ifdef __cplusplus
}
#endif

#endif
