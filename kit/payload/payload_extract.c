/* Extraction: blocks decoded in rounds, one block per thread, then written in order on the
 * calling thread, each file under a temporary name until its SHA-256 matches. The thread that
 * decodes a block also takes the SHA-256 of the files that lie wholly inside it: one thread
 * could not hash as fast as several decode (Wine's bcrypt manages under 100 MB/s). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "payload_internal.h"

/* A 32-bit process has 2 GiB of address space: without a limit of the caller's own the
 * decoding keeps to half of it. */
#define SKP_DEFAULT_LIMIT_32 (1024ull << 20)

/* One decoding thread's buffers and result. */
typedef struct Slot {
  unsigned char* stored;
  unsigned char* out;
  SetupKitPayloadStatus status;
  SetupKitPayloadError error;
} Slot;

/* The files' bytes in order, decoded a round of blocks at a time. */
typedef struct BlockStream {
  const SetupKitPayload* payload;
  unsigned threads;
  unsigned buffers;   /* slots with their buffers */
  Slot* slots;        /* one per thread */
  uint32_t nextBlock; /* first block of the next round */
  uint32_t roundFirst;
  unsigned roundCount;
  unsigned current;  /* block of the round being read */
  uint32_t position; /* in that block */
  /* Digests taken by the decoding threads, or null: per entry, its digest and whether it was
   * taken; per block, the first entry at or after its start (one more at the end). */
  unsigned char (*digests)[32];
  unsigned char* hashed;
  uint32_t* blockEntry;
} BlockStream;

/* The digests of the files wholly inside block index, decoded into out. A file whose digest
 * could not be taken here is hashed by the calling thread as it is written. */
static void HashBlockFiles(BlockStream* stream, uint32_t index, const unsigned char* out) {
  const SetupKitPayload* payload = stream->payload;
  uint64_t start = (uint64_t)index * payload->info.BlockSize;
  uint64_t end = start + SkpBlockSize(payload, index);
  for (uint32_t i = stream->blockEntry[index]; i < stream->blockEntry[index + 1]; ++i) {
    const SetupKitPayloadEntry* entry = &payload->entries[i];
    if ((entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) || entry->Size == 0 ||
        entry->Offset + entry->Size > end)
      continue;
    SkpSha256 sha;
    if (!SkpSha256Start(&sha)) continue;
    SkpSha256Add(&sha, out + (entry->Offset - start), (size_t)entry->Size);
    SkpSha256End(&sha, stream->digests[i]);
    stream->hashed[i] = 1;
  }
}

static void DecodeJob(void* argument, unsigned index) {
  BlockStream* stream = (BlockStream*)argument;
  if (index >= stream->roundCount) return;
  Slot* slot = &stream->slots[index];
  slot->status = SkpDecodeBlock(stream->payload, stream->roundFirst + index, slot->stored,
                                slot->out, &slot->error);
  if (slot->status == SetupKitPayloadOk && stream->digests)
    HashBlockFiles(stream, stream->roundFirst + index, slot->out);
}

/* Lets the decoding threads take the files' digests; 0 when out of memory. */
static int HashWhileDecoding(BlockStream* stream) {
  const SetupKitPayload* payload = stream->payload;
  uint32_t count = payload->info.EntryCount, blocks = payload->info.BlockCount;
  stream->digests = (unsigned char(*)[32])malloc((count ? count : 1) * sizeof *stream->digests);
  stream->hashed = (unsigned char*)calloc(count ? count : 1, 1);
  stream->blockEntry = (uint32_t*)malloc(((size_t)blocks + 1) * sizeof *stream->blockEntry);
  if (!stream->digests || !stream->hashed || !stream->blockEntry) return 0;
  /* Files lie in entry order, each after the one before. */
  uint32_t block = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const SetupKitPayloadEntry* entry = &payload->entries[i];
    if ((entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) || entry->Size == 0) continue;
    while (block < blocks && entry->Offset >= (uint64_t)block * payload->info.BlockSize)
      stream->blockEntry[block++] = i;
  }
  while (block <= blocks) stream->blockEntry[block++] = count;
  return 1;
}

static void CloseStream(BlockStream* stream) {
  for (unsigned i = 0; stream->slots && i < stream->buffers; ++i) {
    free(stream->slots[i].stored);
    free(stream->slots[i].out);
  }
  free(stream->slots);
  free(stream->digests);
  free(stream->hashed);
  free(stream->blockEntry);
  memset(stream, 0, sizeof *stream);
}

static SetupKitPayloadStatus OpenStream(BlockStream* stream, const SetupKitPayload* payload,
                                        unsigned threads, uint32_t firstBlock,
                                        SetupKitPayloadError* error) {
  memset(stream, 0, sizeof *stream);
  if (threads == 0) threads = 1;
  stream->payload = payload;
  stream->threads = threads;
  stream->nextBlock = firstBlock;
  stream->slots = (Slot*)calloc(threads, sizeof(Slot));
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
    CloseStream(stream);
    return SkpFail(error, SetupKitPayloadNoMemory,
                   "%s: out of memory for %u decoding threads (%" SKP_U64 " bytes each)",
                   payload->name, threads, (unsigned long long)payload->decoderMemory);
  }
  return SetupKitPayloadOk;
}

/* The next bytes of the stream, at most want: *bytes and *size. */
static SetupKitPayloadStatus NextBytes(BlockStream* stream, uint64_t want,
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

static SetupKitPayloadStatus MatchDigest(const SetupKitPayload* payload,
                                         const SetupKitPayloadEntry* entry,
                                         const unsigned char digest[32],
                                         SetupKitPayloadError* error) {
  if (memcmp(digest, entry->Sha256, 32) != 0)
    return SkpFail(
        error, SetupKitPayloadDigestMismatch,
        "%s: \"%s\" does not match its SHA-256: the payload is damaged; nothing was kept of it",
        payload->name, entry->Path);
  return SetupKitPayloadOk;
}

static SetupKitPayloadStatus CheckDigest(const SetupKitPayload* payload,
                                         const SetupKitPayloadEntry* entry, SkpSha256* sha,
                                         SetupKitPayloadError* error) {
  unsigned char digest[32];
  SkpSha256End(sha, digest);
  return MatchDigest(payload, entry, digest, error);
}

SetupKitPayloadStatus SetupKitExtractEntry(SetupKitPayload* payload, uint32_t index,
                                           SetupKitPayloadSink sink, void* context,
                                           SetupKitPayloadError* error) {
  const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(payload, index);
  if (!entry || !sink)
    return SkpFail(error, SetupKitPayloadBadArgument, "no entry %u, or no sink", (unsigned)index);
  if (entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) return SkpSucceed(error);
  BlockStream stream;
  uint32_t first = entry->Size ? (uint32_t)(entry->Offset / payload->info.BlockSize) : 0;
  SetupKitPayloadStatus status = OpenStream(&stream, payload, 1, first, error);
  if (status != SetupKitPayloadOk) return status;
  SkpSha256 sha;
  if (!SkpSha256Start(&sha)) {
    CloseStream(&stream);
    return SkpFail(error, SetupKitPayloadNoMemory, "SHA-256 is not available");
  }
  uint64_t skip = entry->Size ? entry->Offset - (uint64_t)first * payload->info.BlockSize : 0;
  uint64_t left = entry->Size;
  while (status == SetupKitPayloadOk && (skip > 0 || left > 0)) {
    const unsigned char* bytes = NULL;
    size_t size = 0;
    status = NextBytes(&stream, skip ? skip : left, &bytes, &size, error);
    if (status != SetupKitPayloadOk) break;
    if (skip) {
      skip -= size;
      continue;
    }
    SkpSha256Add(&sha, bytes, size);
    left -= size;
    if (!sink(context, bytes, size))
      status = SkpFail(error, SetupKitPayloadSinkFailed, "%s: the sink stopped taking \"%s\"",
                       payload->name, entry->Path);
  }
  if (status == SetupKitPayloadOk)
    status = CheckDigest(payload, entry, &sha, error);
  else
    SkpSha256Free(&sha);
  CloseStream(&stream);
  return status == SetupKitPayloadOk ? SkpSucceed(error) : status;
}

void SetupKitInitExtractOptions(SetupKitExtractOptions* options) {
  memset(options, 0, sizeof *options);
  options->StructSize = sizeof *options;
}

static unsigned ChooseThreads(const SetupKitPayload* payload, const SetupKitExtractOptions* options,
                              SetupKitPayloadError* error, SetupKitPayloadStatus* status) {
  unsigned threads = options->Threads ? options->Threads : SkpProcessorCount();
  if (threads > payload->info.BlockCount) threads = payload->info.BlockCount;
  if (threads > 64) threads = 64;
  if (threads == 0) threads = 1;
  uint64_t limit = options->MemoryLimit;
  if (limit == 0 && sizeof(void*) == 4) limit = SKP_DEFAULT_LIMIT_32;
  *status = SetupKitPayloadOk;
  if (limit == 0) return threads;
  if (payload->decoderMemory > limit) {
    *status = SkpFail(error, SetupKitPayloadNoMemory,
                      "%s: decoding needs %" SKP_U64 " bytes, more than the limit of %" SKP_U64
                      "; allow more memory",
                      payload->name, (unsigned long long)payload->decoderMemory,
                      (unsigned long long)limit);
    return 0;
  }
  while (threads > 1 && threads * payload->decoderMemory > limit) --threads;
  return threads;
}

/* Joins the target, "/" and a relative path (or a name of the caller's) into a new string. */
static char* JoinPath(const char* target, const char* path, size_t pathLength) {
  size_t targetLength = strlen(target);
  while (targetLength > 1 && (target[targetLength - 1] == '/' || target[targetLength - 1] == '\\'))
    --targetLength;
  char* joined = (char*)malloc(targetLength + 1 + pathLength + 1);
  if (!joined) return NULL;
  memcpy(joined, target, targetLength);
  joined[targetLength] = '/';
  memcpy(joined + targetLength + 1, path, pathLength);
  joined[targetLength + 1 + pathLength] = 0;
  return joined;
}

typedef struct Extraction {
  SetupKitPayload* payload;
  const char* target;
  const SetupKitExtractOptions* options;
  SetupKitPayloadError* error;
  BlockStream stream;
  uint64_t done;
  SkpFolder* root;
  /* The folder made last, open, so that a folder of many files is made once, and its path. */
  SkpFolder* lastFolder;
  char* lastPath;
} Extraction;

static SetupKitPayloadStatus CannotMake(Extraction* x, const char* path, size_t length,
                                        size_t linkLength) {
  char reason[200];
  SkpSystemError(reason, sizeof reason);
  if (linkLength)
    return SkpFail(x->error, SetupKitPayloadCannotWrite,
                   "%s/%.*s is a link: nothing is extracted through a link inside the folder; "
                   "remove it and try again",
                   x->target, (int)linkLength, path);
  return SkpFail(x->error, SetupKitPayloadCannotWrite,
                 "cannot make the folder %s/%.*s: %s; choose a folder you can write to", x->target,
                 (int)length, path, reason);
}

/* Makes the folder at the relative path inside the target and holds it as the last one. */
static SetupKitPayloadStatus MakeFolder(Extraction* x, const char* path, size_t length) {
  char* folder = JoinPath(x->target, path, length);
  if (!folder) return SkpFail(x->error, SetupKitPayloadNoMemory, "out of memory");
  if (x->lastPath && strcmp(x->lastPath, folder) == 0) {
    free(folder);
    return SetupKitPayloadOk;
  }
  size_t linkLength = 0;
  SkpFolder* opened = SkpOpenInside(x->root, path, length, &linkLength);
  if (!opened) {
    free(folder);
    return CannotMake(x, path, length, linkLength);
  }
  SkpCloseFolder(x->lastFolder);
  free(x->lastPath);
  x->lastFolder = opened;
  x->lastPath = folder;
  return SetupKitPayloadOk;
}

/* A file that cannot be written: the fix is space when the disk is full, else otherFix. */
static SetupKitPayloadStatus CannotWriteFile(Extraction* x, const char* what, const char* path,
                                             const char* otherFix) {
  int full = SkpDiskFull();
  char reason[200];
  SkpSystemError(reason, sizeof reason);
  SetupKitPayloadStatus status =
      full ? SkpFail(x->error, SetupKitPayloadCannotWrite,
                     "cannot %s %s: %s: the disk is full; free some space and try again", what,
                     path, reason)
           : SkpFail(x->error, SetupKitPayloadCannotWrite, "cannot %s %s: %s; %s", what, path,
                     reason, otherFix);
  if (x->error) x->error->DiskFull = full;
  return status;
}

/* Starts sha for entry index unless a decoding thread took its digest or it is started. */
static SetupKitPayloadStatus StartHashUnlessHashed(Extraction* x, uint32_t index, SkpSha256* sha) {
  if (x->stream.hashed[index] || sha->state || SkpSha256Start(sha)) return SetupKitPayloadOk;
  return SkpFail(x->error, SetupKitPayloadNoMemory, "SHA-256 is not available");
}

static SetupKitPayloadStatus WriteOne(Extraction* x, uint32_t index) {
  const SetupKitPayloadEntry* entry = &x->payload->entries[index];
  const char* slash = strrchr(entry->Path, '/');
  SetupKitPayloadStatus status =
      slash ? MakeFolder(x, entry->Path, (size_t)(slash - entry->Path)) : MakeFolder(x, "", 0);
  if (status != SetupKitPayloadOk) return status;
  char* place = JoinPath(x->target, entry->Path, strlen(entry->Path));
  const char* name = slash ? slash + 1 : entry->Path;
  /* A name no payload holds (SkpPathProblem refuses the mark). */
  char tempName[32];
  SkpFormat(tempName, sizeof tempName, SETUPKIT_RESERVED_MARK "%u.part", (unsigned)index);
  char* temp = place ? JoinPath(x->lastPath, tempName, strlen(tempName)) : NULL;
  SkpSha256 sha = {0};
  SkpFile* file = temp ? SkpCreateFile(x->lastFolder, tempName) : NULL;
  if (!place || !temp) {
    status = SkpFail(x->error, SetupKitPayloadNoMemory, "out of memory");
  } else if (!file) {
    status = CannotWriteFile(x, "create", temp, "choose a folder you can write to");
  }
  uint64_t left = entry->Size;
  while (status == SetupKitPayloadOk && left > 0) {
    const unsigned char* bytes = NULL;
    size_t size = 0;
    if (x->options->Cancel && x->options->Cancel(x->options->Context)) {
      status = SkpFail(x->error, SetupKitPayloadCanceled, "canceled while writing %s", place);
      break;
    }
    status = NextBytes(&x->stream, left, &bytes, &size, x->error);
    if (status != SetupKitPayloadOk) break;
    if (!SkpWriteFile(file, bytes, size)) {
      status = CannotWriteFile(x, "write", temp, "check that the folder can be written to");
      break;
    }
    /* Known once the file's first bytes are decoded: a file wholly inside its block has its
     * digest from the decoding thread by then. */
    status = StartHashUnlessHashed(x, index, &sha);
    if (status != SetupKitPayloadOk) break;
    if (sha.state) SkpSha256Add(&sha, bytes, size);
    left -= size;
    x->done += size;
    if (x->options->Progress)
      x->options->Progress(x->options->Context, x->done, x->payload->info.TotalSize, -1);
  }
  /* A file of no bytes, which the loop never saw. */
  if (status == SetupKitPayloadOk) status = StartHashUnlessHashed(x, index, &sha);
  if (status == SetupKitPayloadOk) {
    /* Taken by the thread that decoded the file's block, or here as it was written. */
    status = x->stream.hashed[index]
                 ? MatchDigest(x->payload, entry, x->stream.digests[index], x->error)
                 : CheckDigest(x->payload, entry, &sha, x->error);
  } else {
    SkpSha256Free(&sha);
  }
  if (status == SetupKitPayloadOk) {
    SkpFile* closing = file;
    file = NULL;
    if (!SkpCloseFile(closing, entry->ModifiedTime) ||
        !SkpReplaceFile(x->lastFolder, tempName, name) ||
        !SkpSetAttributes(x->lastFolder, name, entry->Attributes)) {
      status =
          CannotWriteFile(x, "put in place", place, "close the programs that use it and try again");
    }
  }
  if (status != SetupKitPayloadOk && temp) SkpAbandonFile(file, x->lastFolder, tempName);
  free(place);
  free(temp);
  if (status == SetupKitPayloadOk && x->options->Progress)
    x->options->Progress(x->options->Context, x->done, x->payload->info.TotalSize, (int32_t)index);
  return status;
}

SetupKitPayloadStatus SetupKitExtractPayload(SetupKitPayload* payload, const char* target,
                                             const SetupKitExtractOptions* options,
                                             SetupKitPayloadError* error) {
  SetupKitExtractOptions defaults;
  SetupKitInitExtractOptions(&defaults);
  if (!options) options = &defaults;
  if (!payload || !target || !target[0] || options->StructSize < sizeof *options)
    return SkpFail(error, SetupKitPayloadBadArgument,
                   "no payload, no target folder, or options not initialised");
  SetupKitPayloadStatus status;
  unsigned threads = ChooseThreads(payload, options, error, &status);
  if (status != SetupKitPayloadOk) return status;
  Extraction x;
  memset(&x, 0, sizeof x);
  x.payload = payload;
  x.target = target;
  x.options = options;
  x.error = error;
  status = OpenStream(&x.stream, payload, threads, 0, error);
  if (status != SetupKitPayloadOk) return status;
  if (!HashWhileDecoding(&x.stream)) {
    CloseStream(&x.stream);
    return SkpFail(error, SetupKitPayloadNoMemory, "%s: out of memory for the files' digests",
                   payload->name);
  }
  x.root = SkpOpenTarget(target);
  if (!x.root) {
    char reason[200];
    SkpSystemError(reason, sizeof reason);
    status =
        SkpFail(error, SetupKitPayloadCannotWrite,
                "cannot make the folder %s: %s; choose a folder you can write to", target, reason);
  } else {
    status = MakeFolder(&x, "", 0);
  }
  uint32_t count = payload->info.EntryCount;
  for (uint32_t i = 0; status == SetupKitPayloadOk && i < count; ++i) {
    const SetupKitPayloadEntry* entry = &payload->entries[i];
    if (entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY)
      status = MakeFolder(&x, entry->Path, strlen(entry->Path));
  }
  for (uint32_t i = 0; status == SetupKitPayloadOk && i < count; ++i)
    if (!(payload->entries[i].Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY)) status = WriteOne(&x, i);
  /* A folder's own attributes last: a read-only folder would refuse its files. */
  for (uint32_t i = 0; status == SetupKitPayloadOk && i < count; ++i) {
    const SetupKitPayloadEntry* entry = &payload->entries[i];
    if (!(entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) ||
        !(entry->Attributes & SETUPKIT_ATTRIBUTE_HIDDEN))
      continue;
    size_t linkLength;
    SkpFolder* folder = SkpOpenInside(x.root, entry->Path, strlen(entry->Path), &linkLength);
    if (folder) SkpSetAttributes(folder, NULL, SETUPKIT_ATTRIBUTE_HIDDEN);
    SkpCloseFolder(folder);
  }
  CloseStream(&x.stream);
  SkpCloseFolder(x.lastFolder);
  free(x.lastPath);
  SkpCloseFolder(x.root);
  return status == SetupKitPayloadOk ? SkpSucceed(error) : status;
}

#ifdef _WIN32
#include <windows.h>

SetupKitPayloadStatus SetupKitExtractPayloadW(SetupKitPayload* payload, const wchar_t* target,
                                              const SetupKitExtractOptions* options,
                                              SetupKitPayloadError* error) {
  if (!target) return SkpFail(error, SetupKitPayloadBadArgument, "no target folder");
  int size = WideCharToMultiByte(CP_UTF8, 0, target, -1, NULL, 0, NULL, NULL);
  char* utf8 = size > 0 ? (char*)malloc((size_t)size) : NULL;
  if (!utf8)
    return SkpFail(error, SetupKitPayloadBadArgument,
                   "the target folder's name cannot be converted");
  WideCharToMultiByte(CP_UTF8, 0, target, -1, utf8, size, NULL, NULL);
  SetupKitPayloadStatus status = SetupKitExtractPayload(payload, utf8, options, error);
  free(utf8);
  return status;
}
#endif
