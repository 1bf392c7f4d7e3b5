/* The stream of the files' bytes (payload_stream.h). */
#include "payload_stream.h"

#include <stdlib.h>
#include <string.h>

/* Bytes of a filtered file unfiltered at a time on the calling thread. */
#define SKP_FILTER_CHUNK (64u << 10)

/* The digests of the files wholly inside block index, decoded into out. A file whose digest
 * could not be taken here is hashed by the calling thread as it is written. */
static void HashBlockFiles(SkpBlockStream* stream, uint32_t index, unsigned char* out) {
  const SetupKitPayload* payload = stream->payload;
  uint64_t start = (uint64_t)index * payload->info.BlockSize;
  uint64_t end = start + SkpBlockSize(payload, index);
  for (uint32_t k = stream->blockEntry[index]; k < stream->blockEntry[index + 1]; ++k) {
    uint32_t i = payload->order[k];
    const SetupKitPayloadEntry* entry = &payload->entries[i];
    if (entry->Size == 0 || entry->Offset + entry->Size > end) continue;
    unsigned char* bytes = out + (entry->Offset - start);
    if (payload->spans && payload->spans[i].size)
      SkpX86Whole(bytes + payload->spans[i].start, payload->spans[i].size, 0);
    stream->unfiltered[i] = 1;
    SkpSha256 sha;
    if (!SkpSha256Start(&sha)) continue;
    SkpSha256Add(&sha, bytes, (size_t)entry->Size);
    SkpSha256End(&sha, stream->digests[i]);
    stream->hashed[i] = 1;
  }
}

static void DecodeJob(void* argument, unsigned index) {
  SkpBlockStream* stream = (SkpBlockStream*)argument;
  if (index >= stream->roundCount) return;
  SkpSlot* slot = &stream->slots[index];
  slot->status = SkpDecodeBlock(stream->payload, stream->roundFirst + index, slot->stored,
                                slot->out, &slot->error);
  if (slot->status == SetupKitPayloadOk && stream->digests)
    HashBlockFiles(stream, stream->roundFirst + index, slot->out);
}

/* Lets the decoding threads take the files' digests; 0 when out of memory. */
int SkpHashWhileDecoding(SkpBlockStream* stream) {
  const SetupKitPayload* payload = stream->payload;
  uint32_t count = payload->info.EntryCount, blocks = payload->info.BlockCount;
  uint32_t files = payload->info.FileCount;
  stream->digests = (unsigned char(*)[32])malloc((count ? count : 1) * sizeof *stream->digests);
  stream->hashed = (unsigned char*)calloc(count ? count : 1, 1);
  stream->unfiltered = (unsigned char*)calloc(count ? count : 1, 1);
  stream->blockEntry = (uint32_t*)malloc(((size_t)blocks + 1) * sizeof *stream->blockEntry);
  if (!stream->digests || !stream->hashed || !stream->unfiltered || !stream->blockEntry) return 0;
  /* Files lie in the order of the bytes, each after the one before. */
  uint32_t block = 0;
  for (uint32_t k = 0; k < files; ++k) {
    const SetupKitPayloadEntry* entry = &payload->entries[payload->order[k]];
    if (entry->Size == 0) continue;
    while (block < blocks && entry->Offset >= (uint64_t)block * payload->info.BlockSize)
      stream->blockEntry[block++] = k;
  }
  while (block <= blocks) stream->blockEntry[block++] = files;
  return 1;
}

void SkpCloseStream(SkpBlockStream* stream) {
  for (unsigned i = 0; stream->slots && i < stream->buffers; ++i) {
    free(stream->slots[i].stored);
    free(stream->slots[i].out);
  }
  free(stream->slots);
  free(stream->digests);
  free(stream->hashed);
  free(stream->unfiltered);
  free(stream->blockEntry);
  memset(stream, 0, sizeof *stream);
}

uint32_t SkpBlockOf(const SetupKitPayload* payload, uint64_t offset) {
  /* Long division a bit at a time, so that the 32-bit build links no 64-bit division. */
  uint32_t size = payload->info.BlockSize, low = (uint32_t)offset, block = 0;
  uint64_t rest = offset >> 32;
  int bit;
  if (rest >= size) return UINT32_MAX;
  for (bit = 31; bit >= 0; --bit) {
    rest = rest << 1 | (low >> bit & 1);
    block <<= 1;
    if (rest >= size) {
      rest -= size;
      block |= 1;
    }
  }
  return block;
}

SetupKitPayloadStatus SkpOpenStream(SkpBlockStream* stream, const SetupKitPayload* payload,
                                    unsigned threads, uint32_t firstBlock,
                                    SetupKitPayloadError* error) {
  memset(stream, 0, sizeof *stream);
  if (threads == 0) threads = 1;
  stream->payload = payload;
  stream->threads = threads;
  stream->nextBlock = firstBlock;
  stream->slots = (SkpSlot*)calloc(threads, sizeof(SkpSlot));
  int ok = stream->slots != NULL;
  while (ok && stream->buffers < threads) {
    unsigned char* stored =
        (unsigned char*)malloc(payload->largestStored ? payload->largestStored : 1);
    unsigned char* out =
        (unsigned char*)malloc(payload->info.BlockSize ? payload->info.BlockSize : 1);
    ok = stored && out;
    if (!ok) {
      free(stored);
      free(out);
      break;
    }
    stream->slots[stream->buffers].stored = stored;
    stream->slots[stream->buffers].out = out;
    ++stream->buffers;
  }
  if (!ok) {
    SkpCloseStream(stream);
    return SkpFail(error, SetupKitPayloadNoMemory,
                   "%s: out of memory for %u decoding threads (%" SKP_U64 " bytes each)",
                   payload->name, threads, (unsigned long long)payload->decoderMemory);
  }
  return SetupKitPayloadOk;
}

/* The next bytes of the stream, at most want: *bytes and *size. */
SetupKitPayloadStatus SkpNextBytes(SkpBlockStream* stream, uint64_t want,
                                   const unsigned char** bytes, size_t* size,
                                   SetupKitPayloadError* error) {
  const SetupKitPayload* payload = stream->payload;
  while (stream->current >= stream->roundCount ||
         stream->position >= SkpBlockSize(payload, stream->roundFirst + stream->current)) {
    if (stream->current + 1 < stream->roundCount) {
      ++stream->current;
      stream->position = 0;
      continue;
    }
    if (stream->nextBlock >= payload->info.BlockCount)
      return SkpFail(error, SetupKitPayloadDamaged, "%s: the files run past the last block",
                     payload->name);
    stream->roundFirst = stream->nextBlock;
    stream->roundCount = payload->info.BlockCount - stream->nextBlock;
    if (stream->roundCount > stream->threads) stream->roundCount = stream->threads;
    stream->nextBlock += stream->roundCount;
    stream->current = 0;
    stream->position = 0;
    /* The source is read on this thread only; the workers decode from memory. */
    for (unsigned i = 0; i < stream->roundCount; ++i) {
      SetupKitPayloadStatus status =
          SkpReadBlock(payload, stream->roundFirst + i, stream->slots[i].stored, error);
      if (status != SetupKitPayloadOk) return status;
    }
    SkpRunParallel(stream->roundCount, DecodeJob, stream);
    for (unsigned i = 0; i < stream->roundCount; ++i) {
      if (stream->slots[i].status != SetupKitPayloadOk) {
        if (error) *error = stream->slots[i].error;
        return stream->slots[i].status;
      }
    }
  }
  uint32_t blockSize = SkpBlockSize(payload, stream->roundFirst + stream->current);
  uint32_t left = blockSize - stream->position;
  *bytes = stream->slots[stream->current].out + stream->position;
  *size = want < left ? (size_t)want : left;
  stream->position += (uint32_t)*size;
  return SetupKitPayloadOk;
}

SetupKitPayloadStatus SkpStartReader(SkpFileReader* reader, SkpBlockStream* stream, uint32_t index,
                                     SetupKitPayloadError* error) {
  const SetupKitPayload* payload = stream->payload;
  memset(reader, 0, sizeof *reader);
  reader->stream = stream;
  reader->entry = &payload->entries[index];
  if (!payload->spans || !payload->spans[index].size) return SetupKitPayloadOk;
  /* The block of the file's first byte decoded, so that what its thread did is known. */
  const unsigned char* none;
  size_t nothing;
  SetupKitPayloadStatus status = SkpNextBytes(stream, 0, &none, &nothing, error);
  if (status != SetupKitPayloadOk) return status;
  if (!(stream->unfiltered && stream->unfiltered[index])) reader->span = payload->spans[index];
  if (!reader->span.size) return SetupKitPayloadOk;
  SkpX86Start(&reader->filter, 0);
  reader->scratch = (unsigned char*)malloc(SKP_FILTER_CHUNK + SKP_X86_HELD_LIMIT);
  if (!reader->scratch)
    return SkpFail(error, SetupKitPayloadNoMemory, "%s: out of memory", payload->name);
  return SetupKitPayloadOk;
}

/* The file's next bytes into *bytes and *size: never 0 bytes before the file's end. */
SetupKitPayloadStatus SkpReadFileBytes(SkpFileReader* reader, const unsigned char** bytes,
                                       size_t* size, SetupKitPayloadError* error) {
  const uint64_t spanStart = reader->span.start, spanEnd = spanStart + reader->span.size;
  const uint64_t fileSize = reader->entry->Size;
  *size = 0;
  while (*size == 0 && reader->given < fileSize) {
    const unsigned char* raw = NULL;
    size_t got = 0;
    uint64_t want = fileSize - reader->at;
    int inSpan = reader->span.size && reader->at >= spanStart && reader->at < spanEnd;
    if (reader->span.size && reader->at < spanStart) want = spanStart - reader->at;
    if (inSpan)
      want = spanEnd - reader->at < SKP_FILTER_CHUNK ? spanEnd - reader->at : SKP_FILTER_CHUNK;
    SetupKitPayloadStatus status = SkpNextBytes(reader->stream, want, &raw, &got, error);
    if (status != SetupKitPayloadOk) return status;
    reader->at += got;
    if (!inSpan) {
      *bytes = raw;
      *size = got;
    } else {
      *size = SkpX86Next(&reader->filter, raw, got, reader->scratch);
      if (reader->at == spanEnd) *size += SkpX86End(&reader->filter, reader->scratch + *size);
      *bytes = reader->scratch;
    }
    reader->given += *size;
  }
  return SetupKitPayloadOk;
}
