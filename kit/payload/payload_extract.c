/* Extraction: blocks decoded in rounds, one block per thread, then written in order on the
 * calling thread, each file under a temporary name until its SHA-256 matches. The thread that
 * decodes a block also undoes the x86 filter of the files that lie wholly inside it and takes
 * their SHA-256: one thread could not hash as fast as several decode (Wine's bcrypt manages
 * under 100 MB/s). A file across a block's end is unfiltered and hashed as it is written. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "payload_stream.h"

/* A 32-bit process has 2 GiB of address space: without a limit of the caller's own the
 * decoding keeps to half of it. */
#define SKP_DEFAULT_LIMIT_32 (1024ull << 20)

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
  SkpBlockStream stream;
  uint32_t first = entry->Size ? SkpBlockOf(payload, entry->Offset) : 0;
  SetupKitPayloadStatus status = SkpOpenStream(&stream, payload, 1, first, error);
  if (status != SetupKitPayloadOk) return status;
  SkpSha256 sha;
  if (!SkpSha256Start(&sha)) {
    SkpCloseStream(&stream);
    return SkpFail(error, SetupKitPayloadNoMemory, "SHA-256 is not available");
  }
  uint64_t skip = entry->Size ? entry->Offset - (uint64_t)first * payload->info.BlockSize : 0;
  while (status == SetupKitPayloadOk && skip > 0) {
    const unsigned char* bytes = NULL;
    size_t size = 0;
    status = SkpNextBytes(&stream, skip, &bytes, &size, error);
    skip -= size;
  }
  SkpFileReader reader;
  memset(&reader, 0, sizeof reader);
  if (status == SetupKitPayloadOk) status = SkpStartReader(&reader, &stream, index, error);
  while (status == SetupKitPayloadOk && reader.given < entry->Size) {
    const unsigned char* bytes = NULL;
    size_t size = 0;
    status = SkpReadFileBytes(&reader, &bytes, &size, error);
    if (status != SetupKitPayloadOk) break;
    SkpSha256Add(&sha, bytes, size);
    if (!sink(context, bytes, size))
      status = SkpFail(error, SetupKitPayloadSinkFailed, "%s: the sink stopped taking \"%s\"",
                       payload->name, entry->Path);
  }
  free(reader.scratch);
  if (status == SetupKitPayloadOk)
    status = CheckDigest(payload, entry, &sha, error);
  else
    SkpSha256Free(&sha);
  SkpCloseStream(&stream);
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

/* Folders an extraction holds open at once, besides the last one: within the open files a
 * process has by default (1,024 on Linux; Windows has no such limit). */
#ifdef _WIN32
#define SKP_HELD_FOLDERS 4096
#else
#define SKP_HELD_FOLDERS 200
#endif

typedef struct Extraction {
  SetupKitPayload* payload;
  const char* target;
  const SetupKitExtractOptions* options;
  SetupKitPayloadError* error;
  SkpBlockStream stream;
  uint64_t done;
  uint32_t flags;           /* SETUPKIT_EXTRACT_*, from options of any size */
  SetupKitPayloadSkip skip; /* or null */
  SkpFolder* root;
  /* The folder made last, open, so that a folder of many files is made once, and its path. */
  SkpFolder* lastFolder;
  char* lastPath;
  int lastHeld; /* lastFolder is one of held, closed with them */
  /* The first folders opened, held for the whole extraction: the files come in the order of
   * their bytes, by kind, so that one folder's files are far apart, and opening a folder
   * walks every name on its way. */
  SkpFolder** held; /* SKP_HELD_FOLDERS each, or null */
  char** heldPath;
  uint32_t* heldHash; /* of each path, to pass over the others at once */
  unsigned heldCount;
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
/* Room to hold folders; without it, each is opened where it is needed. */
static void HoldFolders(Extraction* x) {
  x->held = (SkpFolder**)calloc(SKP_HELD_FOLDERS, sizeof(SkpFolder*));
  x->heldPath = (char**)calloc(SKP_HELD_FOLDERS, sizeof(char*));
  x->heldHash = (uint32_t*)calloc(SKP_HELD_FOLDERS, sizeof *x->heldHash);
  if (x->held && x->heldPath && x->heldHash) return;
  free(x->held);
  free(x->heldPath);
  free(x->heldHash);
  x->held = NULL;
  x->heldPath = NULL;
  x->heldHash = NULL;
}

/* Makes folder (path, on the heap, now the extraction's) the last one. */
static void SetLast(Extraction* x, SkpFolder* opened, char* folder, int held) {
  if (!x->lastHeld) SkpCloseFolder(x->lastFolder);
  free(x->lastPath);
  x->lastFolder = opened;
  x->lastPath = folder;
  x->lastHeld = held;
}

static void ReleaseFolders(Extraction* x) {
  SetLast(x, NULL, NULL, 0);
  for (unsigned k = 0; k < x->heldCount; ++k) {
    SkpCloseFolder(x->held[k]);
    free(x->heldPath[k]);
  }
  free(x->held);
  free(x->heldPath);
  free(x->heldHash);
}

static SetupKitPayloadStatus MakeFolder(Extraction* x, const char* path, size_t length) {
  char* folder = JoinPath(x->target, path, length);
  if (!folder) return SkpFail(x->error, SetupKitPayloadNoMemory, "out of memory");
  if (x->lastPath && strcmp(x->lastPath, folder) == 0) {
    free(folder);
    return SetupKitPayloadOk;
  }
  uint32_t hash = 2166136261u;
  for (const char* p = folder; *p; ++p) hash = (hash ^ (unsigned char)*p) * 16777619u;
  for (unsigned k = 0; x->heldHash && k < x->heldCount; ++k)
    if (x->heldHash[k] == hash && x->heldPath[k] && strcmp(x->heldPath[k], folder) == 0) {
      SetLast(x, x->held[k], folder, 1);
      return SetupKitPayloadOk;
    }
  size_t linkLength = 0;
  SkpFolder* opened = SkpOpenInside(x->root, path, length, &linkLength);
  if (!opened) {
    free(folder);
    return CannotMake(x, path, length, linkLength);
  }
  char* copy =
      x->held && x->heldCount < SKP_HELD_FOLDERS ? JoinPath(x->target, path, length) : NULL;
  if (copy) {
    x->held[x->heldCount] = opened;
    x->heldHash[x->heldCount] = hash;
    x->heldPath[x->heldCount++] = copy;
  }
  SetLast(x, opened, folder, copy != NULL);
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

/* Where a file is written, in the folder made last: under a temporary name beside its place,
 * renamed into place once whole, or (SETUPKIT_EXTRACT_IN_PLACE) at its place, created new. */
typedef struct Target {
  char* place;       /* for messages */
  const char* name;  /* in the folder */
  char tempName[32]; /* empty in place */
  SkpFile* file;
  int created; /* a file of this run's making stands at the temporary name or the place */
} Target;

static SetupKitPayloadStatus CreateTarget(Extraction* x, uint32_t index, Target* t) {
  const SetupKitPayloadEntry* entry = &x->payload->entries[index];
  const char* slash = strrchr(entry->Path, '/');
  memset(t, 0, sizeof *t);
  t->place = JoinPath(x->target, entry->Path, strlen(entry->Path));
  t->name = slash ? slash + 1 : entry->Path;
  if (!t->place) return SkpFail(x->error, SetupKitPayloadNoMemory, "out of memory");
  if (x->flags & SETUPKIT_EXTRACT_IN_PLACE) {
    /* The attributes come with the file, through the handle that writes it. */
    t->file = SkpCreateNewFile(x->lastFolder, t->name, entry->Attributes);
  } else {
    /* A name no payload holds (SkpPathProblem refuses the mark). */
    SkpFormat(t->tempName, sizeof t->tempName, SETUPKIT_RESERVED_MARK "%u.part", (unsigned)index);
    t->file = SkpCreateFile(x->lastFolder, t->tempName);
  }
  t->created = t->file != NULL;
  if (t->file) return SetupKitPayloadOk;
  return CannotWriteFile(x, "create", t->place, "choose a folder you can write to");
}

/* The file whole and checked: its time set through its handle, then renamed into place. */
static SetupKitPayloadStatus PlaceTarget(Extraction* x, const SetupKitPayloadEntry* entry,
                                         Target* t) {
  SkpFile* closing = t->file;
  t->file = NULL;
  if (SkpCloseFile(closing, entry->ModifiedTime) &&
      (!t->tempName[0] || (SkpReplaceFile(x->lastFolder, t->tempName, t->name) &&
                           SkpSetAttributes(x->lastFolder, t->name, entry->Attributes))))
    return SetupKitPayloadOk;
  return CannotWriteFile(x, "put in place", t->place,
                         "close the programs that use it and try again");
}

/* Closes the target and removes what this run made of it (nothing it did not make). */
static void DropTarget(Extraction* x, Target* t, int failed) {
  if (failed && t->created)
    SkpAbandonFile(t->file, x->lastFolder, t->tempName[0] ? t->tempName : t->name);
  free(t->place);
}

/* Copies the file's bytes from the stream into the target, and checks its digest. */
static SetupKitPayloadStatus CopyOne(Extraction* x, uint32_t index, Target* t) {
  const SetupKitPayloadEntry* entry = &x->payload->entries[index];
  SkpSha256 sha = {0};
  SkpFileReader reader;
  SetupKitPayloadStatus status = SkpStartReader(&reader, &x->stream, index, x->error);
  while (status == SetupKitPayloadOk && reader.given < entry->Size) {
    const unsigned char* bytes = NULL;
    size_t size = 0;
    if (x->options->Cancel && x->options->Cancel(x->options->Context)) {
      status = SkpFail(x->error, SetupKitPayloadCanceled, "canceled while writing %s", t->place);
      break;
    }
    status = SkpReadFileBytes(&reader, &bytes, &size, x->error);
    if (status != SetupKitPayloadOk) break;
    if (!SkpWriteFile(t->file, bytes, size)) {
      status = CannotWriteFile(x, "write", t->place, "check that the folder can be written to");
      break;
    }
    /* Known once the file's first bytes are decoded: a file wholly inside its block has its
     * digest from the decoding thread by then. */
    status = StartHashUnlessHashed(x, index, &sha);
    if (status != SetupKitPayloadOk) break;
    if (sha.state) SkpSha256Add(&sha, bytes, size);
    x->done += size;
    if (x->options->Progress)
      x->options->Progress(x->options->Context, x->done, x->payload->info.TotalSize, -1);
  }
  free(reader.scratch);
  /* A file of no bytes, which the loop never saw. */
  if (status == SetupKitPayloadOk) status = StartHashUnlessHashed(x, index, &sha);
  if (status != SetupKitPayloadOk) {
    SkpSha256Free(&sha);
    return status;
  }
  /* Taken by the thread that decoded the file's block, or here as it was written. */
  return x->stream.hashed[index]
             ? MatchDigest(x->payload, entry, x->stream.digests[index], x->error)
             : CheckDigest(x->payload, entry, &sha, x->error);
}

/* A file the caller keeps as it is: its bytes passed over, nothing written. */
static SetupKitPayloadStatus PassOver(Extraction* x, uint32_t index) {
  uint64_t left = x->payload->entries[index].Size;
  while (left > 0) {
    const unsigned char* bytes = NULL;
    size_t size = 0;
    SetupKitPayloadStatus status = SkpNextBytes(&x->stream, left, &bytes, &size, x->error);
    if (status != SetupKitPayloadOk) return status;
    left -= size;
    x->done += size;
  }
  if (x->options->Progress)
    x->options->Progress(x->options->Context, x->done, x->payload->info.TotalSize, -1);
  return SetupKitPayloadOk;
}

static SetupKitPayloadStatus WriteOne(Extraction* x, uint32_t index) {
  const SetupKitPayloadEntry* entry = &x->payload->entries[index];
  if (x->skip && x->skip(x->options->Context, index)) return PassOver(x, index);
  const char* slash = strrchr(entry->Path, '/');
  SetupKitPayloadStatus status =
      slash ? MakeFolder(x, entry->Path, (size_t)(slash - entry->Path)) : MakeFolder(x, "", 0);
  if (status != SetupKitPayloadOk) return status;
  Target target;
  status = CreateTarget(x, index, &target);
  if (status == SetupKitPayloadOk) status = CopyOne(x, index, &target);
  if (status == SetupKitPayloadOk) status = PlaceTarget(x, entry, &target);
  DropTarget(x, &target, status != SetupKitPayloadOk);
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
  /* Options of a caller built before Flags and Skip were added are smaller, and have neither. */
  if (!payload || !target || !target[0] ||
      options->StructSize < offsetof(SetupKitExtractOptions, Flags))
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
  if (options->StructSize >= sizeof *options) {
    x.flags = options->Flags;
    x.skip = options->Skip;
  }
  status = SkpOpenStream(&x.stream, payload, threads, 0, error);
  if (status != SetupKitPayloadOk) return status;
  if (!SkpHashWhileDecoding(&x.stream)) {
    SkpCloseStream(&x.stream);
    return SkpFail(error, SetupKitPayloadNoMemory, "%s: out of memory for the files' digests",
                   payload->name);
  }
  HoldFolders(&x);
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
  /* In the order of the bytes, which the stream delivers once. */
  for (uint32_t k = 0; status == SetupKitPayloadOk && k < payload->info.FileCount; ++k)
    status = WriteOne(&x, payload->order[k]);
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
  SkpCloseStream(&x.stream);
  ReleaseFolders(&x);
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
