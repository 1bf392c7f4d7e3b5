// Package layout: the trailer at the end of a setup program and the search for it. The package
// byte by byte, signed files included, is described in docs/format.md.
#ifndef SETUP_CORE_TRAILER_H
#define SETUP_CORE_TRAILER_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

enum {
  kTrailerSize = 24,
  kSignatureSize = 8,
  kScanSize = 20480,                               // bytes searched at the end of the file
  kLastScanPosition = kScanSize - kSignatureSize,  // 20,472: last buffer position tried
  kPathCapacity = 256,          // PackagePath and EnginePath, terminator included
  kMaxPackageSize = 0x7FFFFFFF  // largest program file: positions are signed 32-bit
};

// The eight signature bytes, no terminator of their own in the file. For writers and tools: the
// search in the program holds the signature in another form, so that its image has no copy.
extern const char PackageSignature[kSignatureSize + 1];

struct PackageTrailer {
  uint32_t EngineOffset;       // first byte of the engine stream
  uint32_t EngineField1;       // the engine's own; by convention the end of the engine stream
  uint32_t EngineField2;       // the engine's own
  uint32_t PackageNameOffset;  // stored package name, or 0 for "the program file itself"
  unsigned char Signature[kSignatureSize];
};

// Decodes 24 stored bytes into a trailer. Never fails.
void ParseTrailer(const unsigned char bytes[kTrailerSize], PackageTrailer* trailer);
// Encodes a trailer into its 24 stored bytes, signature included.
void FormatTrailer(const PackageTrailer* trailer, unsigned char bytes[kTrailerSize]);

// Where the data region that begins at EngineField1 ends, as the kit and setupkit read it: at the
// stored name when that lies between EngineField1 and the trailer (where pack puts it), else at
// the trailer. The bootstrap itself reads no data.
uint32_t DataRegionEnd(const PackageTrailer* trailer, uint32_t trailerOffset);

// Moves the stream to an absolute offset. Offsets are positions of a file below 2 GiB, handled
// as signed 32-bit values: an offset of 2^31 or more cannot be a position in any package, so
// the stream is moved to its end instead and every later read meets the end of the file, on
// every C library alike. Returns 1 when the stream stands at the offset, 0 otherwise.
int SeekToOffset(FILE* stream, uint32_t offset);

// The certificate table (the security directory, data directory entry 4) as a program file's
// own PE header names it. Signing appends the table after everything else, the trailer
// included, and the signature covers none of its bytes: anyone can add to it.
struct CertificateTable {
  uint32_t Offset;  // a file offset, not an address
  uint32_t Size;
};

// Where entry 4 (the certificate table's) lies in the first count bytes of a program file: "MZ"
// at 0, e_lfanew at 0x3C, and within the first kScanSize bytes "PE\0\0" at e_lfanew, the PE32
// magic 0x10B and at least five data directories. 0 when any of that is missing or cut short.
uint32_t CertificateEntryAt(const unsigned char* header, size_t count);

// Where the kScanSize searched bytes of stream end: the start of the certificate table when the
// stream's own PE header names one of at least one byte that ends exactly at the end of the
// file, else the file size. The header is read from the file's first kScanSize bytes: "MZ" at
// 0, e_lfanew at 0x3C, and within those bytes "PE\0\0" at e_lfanew, the PE32 magic 0x10B, at
// least five data directories and entry 4. *table receives entry 4 as stored (its values not
// checked against the file); when any of that is missing or cut short it is left unchanged.
// A table that does not end at the end of the file (bytes appended after signing, or a forged
// entry) leaves the file size, so a file without such a table is searched as it always was.
// Hostile values never move a read outside the file or the scan buffer, which this uses: not
// reentrant. Where the stream stands afterwards is not defined. Positions are long: 64-bit on
// the host, so that a file of 2 GiB and more is searched where it ends.
long FindSearchEnd(FILE* stream, CertificateTable* table);
// The same with a scan buffer of the caller's (kScanSize bytes), for callers on several threads.
long FindSearchEndIn(FILE* stream, CertificateTable* table, unsigned char* scanBuffer);

// Searches the kScanSize bytes that end at FindSearchEnd for the first copy of the signature
// at buffer positions 0 to kLastScanPosition and reads the 24 bytes that end with it into
// *trailer. Nothing at or past the search end is read, so a certificate table never supplies
// a trailer. Where the stream stands on entry does not matter. When fewer than
// kScanSize bytes precede the search end nothing is found; a trailer that would begin before
// the file's first byte reads as all zero.
// Returns 1 when found, 0 when not (then *trailer is unchanged). If trailerOffset is not null,
// it receives the absolute offset of the trailer on success (negative for a trailer that
// would begin before the file's first byte). Uses one static scan buffer: not reentrant.
int FindTrailer(FILE* stream, PackageTrailer* trailer, long* trailerOffset);
// The same with a scan buffer of the caller's (kScanSize bytes): safe to call from several
// threads at once, each with its own buffer and stream.
int FindTrailerIn(FILE* stream, PackageTrailer* trailer, long* trailerOffset,
                  unsigned char* scanBuffer);

// Reads the zero-ended stored name at nameOffset, one byte at a time, into dest (capacity
// bytes, terminator included). A name the file ends before its zero byte ends at the end of
// the file, and an offset the stream cannot be moved to (2^31 or more) gives the empty name.
// Returns the name's length when it fits with its terminator, or -1 when it does not (dest then
// holds the first capacity - 1 bytes and a terminator). dest is always terminated.
long ReadStoredName(FILE* stream, uint32_t nameOffset, char* dest, size_t capacity);

// Replaces the file name of path (the bytes after its last backslash) by the stored name at
// nameOffset, so the directory part stays. A path without a backslash is left unchanged and
// nothing is read. Returns 1 when path holds the whole result, 0 when the directory and the
// name together do not fit into capacity bytes; path then holds the directory and a cut name,
// always terminated, and must not be used.
int SpliceStoredName(FILE* stream, uint32_t nameOffset, char* path, size_t capacity);

#endif
