/* The stream of the files' bytes as extraction reads it: blocks decoded a round at a time on
 * worker threads, which also undo the x86 filter of the files wholly inside a block and take
 * their SHA-256; and one file's bytes read from it, unfiltered where the workers did not. */
#ifndef SETUPKIT_PAYLOAD_STREAM_H
#define SETUPKIT_PAYLOAD_STREAM_H

#include "payload_internal.h"
#include "x86_filter.h"

/* One decoding thread's buffers and result. */
typedef struct SkpSlot {
  unsigned char* stored;
  unsigned char* out;
  SetupKitPayloadStatus status;
  SetupKitPayloadError error;
} SkpSlot;

/* The files' bytes in order, decoded a round of blocks at a time. */
typedef struct SkpBlockStream {
  const SetupKitPayload* payload;
  unsigned threads;
  unsigned buffers;   /* slots with their buffers */
  SkpSlot* slots;     /* one per thread */
  uint32_t nextBlock; /* first block of the next round */
  uint32_t roundFirst;
  unsigned roundCount;
  unsigned current;  /* block of the round being read */
  uint32_t position; /* in that block */
  /* Digests taken by the decoding threads, or null: per entry, its digest, whether it was
   * taken and whether its bytes were unfiltered there; per block, the first file (its place in
   * the order of the bytes) at or after its start (one more at the end). */
  unsigned char (*digests)[32];
  unsigned char* hashed;
  unsigned char* unfiltered;
  uint32_t* blockEntry;
} SkpBlockStream;

/* The block that holds byte offset of the stream: UINT32_MAX when none can (no block size, or
 * a block past 2^32). */
uint32_t SkpBlockOf(const SetupKitPayload* payload, uint64_t offset);
/* Opens the stream at firstBlock with a slot of buffers per thread. */
SetupKitPayloadStatus SkpOpenStream(SkpBlockStream* stream, const SetupKitPayload* payload,
                                    unsigned threads, uint32_t firstBlock,
                                    SetupKitPayloadError* error);
void SkpCloseStream(SkpBlockStream* stream);
/* Lets the decoding threads unfilter and take the files' digests; 0 when out of memory. */
int SkpHashWhileDecoding(SkpBlockStream* stream);
/* The next bytes of the stream, at most want: *bytes and *size (0 only when want is 0, which
 * still decodes the next round when the current one is used up). */
SetupKitPayloadStatus SkpNextBytes(SkpBlockStream* stream, uint64_t want,
                                   const unsigned char** bytes, size_t* size,
                                   SetupKitPayloadError* error);

/* One file's bytes as they were packed: the stream's bytes with the x86 filter undone over the
 * file's span, unless the decoding thread did that already. */
typedef struct SkpFileReader {
  SkpBlockStream* stream;
  const SetupKitPayloadEntry* entry;
  SkpSpan span;   /* size 0: nothing to undo here */
  uint64_t at;    /* the file's bytes taken from the stream */
  uint64_t given; /* the file's bytes handed out */
  SkpX86Filter filter;
  unsigned char* scratch; /* SKP_FILTER_CHUNK + the filter's held bytes */
} SkpFileReader;

/* Starts reading entry index, whose first byte is the stream's next. */
SetupKitPayloadStatus SkpStartReader(SkpFileReader* reader, SkpBlockStream* stream, uint32_t index,
                                     SetupKitPayloadError* error);
/* The file's next bytes into *bytes and *size: never 0 bytes before the file's end. The
 * caller frees reader->scratch. */
SetupKitPayloadStatus SkpReadFileBytes(SkpFileReader* reader, const unsigned char** bytes,
                                       size_t* size, SetupKitPayloadError* error);

#endif
