/* The payload's table and the lists after it (version 2's order of the files' bytes and its
 * filter list), read and checked whole: every path safe and once, every size within the files'
 * bytes, every file once in the order, every filtered span within its file. */
#include <stdlib.h>
#include <string.h>

#include "payload_internal.h"

#define DAMAGED(...) SkpFail(error, SetupKitPayloadDamaged, __VA_ARGS__)

/* A path to sort, in a record of its own for qsort. */
typedef struct PathRef {
  const char* path;
} PathRef;

/* Paths in order as Windows compares names. */
static int PathOrder(const void* a, const void* b) {
  return SkpCompareFolded(((const PathRef*)a)->path, ((const PathRef*)b)->path);
}

SetupKitPayloadStatus SkpReadTable(SetupKitPayload* payload, const unsigned char* table,
                                   uint32_t size, char* strings, SetupKitPayloadError* error) {
  SetupKitPayloadInfo* info = &payload->info;
  uint32_t count = info->EntryCount;
  payload->entries = (SetupKitPayloadEntry*)calloc(count ? count : 1, sizeof *payload->entries);
  if (!payload->entries)
    return SkpFail(error, SetupKitPayloadNoMemory, "%s: out of memory", payload->name);
  uint32_t at = 0;
  uint64_t offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    SetupKitPayloadEntry* entry = &payload->entries[i];
    if (size - at < SKP_ENTRY_HEAD)
      return DAMAGED("%s: entry %u runs past the table", payload->name, (unsigned)i);
    const unsigned char* p = table + at;
    uint16_t length = LeGet16(p + SKP_ENTRY_AT_PATH_SIZE);
    if (length > size - at - SKP_ENTRY_HEAD)
      return DAMAGED("%s: entry %u runs past the table", payload->name, (unsigned)i);
    memcpy(strings, p + SKP_ENTRY_HEAD, length);
    strings[length] = 0;
    entry->Path = strings;
    strings += length + 1;
    entry->Attributes = LeGet32(p + SKP_ENTRY_AT_ATTRIBUTES);
    entry->Size = LeGet64(p + SKP_ENTRY_AT_SIZE);
    entry->ModifiedTime = LeGet64(p + SKP_ENTRY_AT_TIME);
    memcpy(entry->Sha256, p + SKP_ENTRY_AT_SHA256, 32);
    const char* problem = SkpPathProblem(entry->Path, length);
    if (problem)
      return SkpFail(error, SetupKitPayloadBadPath,
                     "%s: entry %u \"%s\": %s; the payload cannot be installed safely",
                     payload->name, (unsigned)i, entry->Path, problem);
    if (entry->Attributes & ~(uint32_t)(SETUPKIT_ATTRIBUTE_READONLY | SETUPKIT_ATTRIBUTE_HIDDEN |
                                        SETUPKIT_ATTRIBUTE_DIRECTORY))
      return DAMAGED("%s: entry \"%s\" has unknown attributes 0x%x", payload->name, entry->Path,
                     (unsigned)entry->Attributes);
    if (entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) {
      if (entry->Size != 0)
        return DAMAGED("%s: folder \"%s\" has a size", payload->name, entry->Path);
      ++info->DirectoryCount;
    } else {
      if (entry->Size > info->TotalSize - offset)
        return DAMAGED("%s: file \"%s\" runs past the files' %" SKP_U64 " bytes", payload->name,
                       entry->Path, (unsigned long long)info->TotalSize);
      offset += entry->Size;
      ++info->FileCount;
    }
    at += SKP_ENTRY_HEAD + length;
  }
  if (at != size)
    return DAMAGED("%s: the table has %u bytes past its entries", payload->name,
                   (unsigned)(size - at));
  if (offset != info->TotalSize)
    return DAMAGED("%s: the files hold %" SKP_U64 " bytes, the header says %" SKP_U64,
                   payload->name, (unsigned long long)offset, (unsigned long long)info->TotalSize);
  /* Two entries that Windows would put in one place. */
  PathRef* sorted = (PathRef*)malloc((count ? count : 1) * sizeof(PathRef));
  if (!sorted) return SkpFail(error, SetupKitPayloadNoMemory, "%s: out of memory", payload->name);
  for (uint32_t i = 0; i < count; ++i) sorted[i].path = payload->entries[i].Path;
  qsort(sorted, count, sizeof(PathRef), PathOrder);
  for (uint32_t i = 1; i < count; ++i) {
    if (PathOrder(&sorted[i - 1], &sorted[i]) == 0) {
      SetupKitPayloadStatus status =
          SkpFail(error, SetupKitPayloadBadPath, "%s: \"%s\" and \"%s\" name the same place",
                  payload->name, sorted[i - 1].path, sorted[i].path);
      free(sorted);
      return status;
    }
  }
  free(sorted);
  return SetupKitPayloadOk;
}

/* The order of the files' bytes: version 2's list, checked to name each file once, or the
 * table's own order in version 1. Gives each file its Offset. */
SetupKitPayloadStatus SkpReadOrder(SetupKitPayload* payload, const unsigned char* list,
                                   uint32_t count, SetupKitPayloadError* error) {
  SetupKitPayloadInfo* info = &payload->info;
  uint32_t files = info->FileCount, k = 0, i;
  unsigned char* seen = (unsigned char*)calloc(info->EntryCount ? info->EntryCount : 1, 1);
  payload->order = (uint32_t*)calloc(files ? files : 1, sizeof *payload->order);
  if (!seen || !payload->order) {
    free(seen);
    return SkpFail(error, SetupKitPayloadNoMemory, "%s: out of memory", payload->name);
  }
  if (info->Version == 1) {
    for (i = 0; i < info->EntryCount; ++i)
      if (!(payload->entries[i].Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY)) payload->order[k++] = i;
  } else if (count != files) {
    free(seen);
    return DAMAGED("%s: the order list has %u files, the table %u", payload->name, (unsigned)count,
                   (unsigned)files);
  } else {
    for (; k < count; ++k) {
      i = LeGet32(list + (size_t)k * SKP_ORDER_RECORD);
      if (i >= info->EntryCount || seen[i] ||
          (payload->entries[i].Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY)) {
        free(seen);
        return DAMAGED("%s: the order list names entry %u, which is no file or named twice",
                       payload->name, (unsigned)i);
      }
      seen[i] = 1;
      payload->order[k] = i;
    }
  }
  free(seen);
  uint64_t offset = 0;
  for (k = 0; k < files; ++k) {
    payload->entries[payload->order[k]].Offset = offset;
    offset += payload->entries[payload->order[k]].Size;
  }
  return SetupKitPayloadOk;
}

/* Version 2's filter list: in entry order, each a file's span within the file. */
SetupKitPayloadStatus SkpReadFilters(SetupKitPayload* payload, const unsigned char* list,
                                     uint32_t count, SetupKitPayloadError* error) {
  SetupKitPayloadInfo* info = &payload->info;
  uint32_t k;
  if (count == 0) return SetupKitPayloadOk;
  if (count > info->FileCount)
    return DAMAGED("%s: %u filtered files of %u", payload->name, (unsigned)count,
                   (unsigned)info->FileCount);
  payload->spans = (SkpSpan*)calloc(info->EntryCount, sizeof *payload->spans);
  if (!payload->spans)
    return SkpFail(error, SetupKitPayloadNoMemory, "%s: out of memory", payload->name);
  for (k = 0; k < count; ++k) {
    const unsigned char* record = list + (size_t)k * SKP_FILTER_RECORD;
    uint32_t i = LeGet32(record + SKP_FILTER_AT_ENTRY);
    uint32_t method = LeGet32(record + SKP_FILTER_AT_METHOD);
    uint32_t start = LeGet32(record + SKP_FILTER_AT_START);
    uint32_t size = LeGet32(record + SKP_FILTER_AT_SIZE);
    if (i >= info->EntryCount || (k > 0 && i <= LeGet32(record - SKP_FILTER_RECORD)) ||
        (payload->entries[i].Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY))
      return DAMAGED("%s: filter record %u names entry %u: no file, or out of order", payload->name,
                     (unsigned)k, (unsigned)i);
    if (method != SKP_FILTER_X86)
      return SkpFail(error, SetupKitPayloadUnsupported,
                     "%s: \"%s\" went through filter %u, which this reader does not know; use a "
                     "newer kit",
                     payload->name, payload->entries[i].Path, (unsigned)method);
    if (size == 0 || start > payload->entries[i].Size || size > payload->entries[i].Size - start)
      return DAMAGED("%s: the filtered span of \"%s\" lies outside its bytes", payload->name,
                     payload->entries[i].Path);
    payload->spans[i].start = start;
    payload->spans[i].size = size;
  }
  return SetupKitPayloadOk;
}
