/* The files an upgrade or a repair keeps as they are: the payload's files paired with the
 * installed version's record by path, and of those the ones whose bytes did not change and
 * whose installed file is still the one recorded, which the extraction then does not write. */
#include <stdlib.h>
#include <string.h>

#include "engines/install/transaction.h"

/* Relative paths compared as Windows does: ASCII letters in any case, '/' as '\'. */
static int ComparePaths(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = *a == '/' ? '\\' : (unsigned char)*a, cb = *b == '/' ? '\\' : (unsigned char)*b;
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb || !ca) return ca - cb;
  }
}

static int CompareRecordFiles(const void* a, const void* b) {
  return ComparePaths((*(const SetupKitRecordFile* const*)a)->Path,
                      (*(const SetupKitRecordFile* const*)b)->Path);
}

int MatchOldFiles(Transaction* t) {
  Engine* e = t->e;
  size_t count = e->HasOldRecord ? e->OldRecord.FileCount : 0, k;
  const SetupKitRecordFile** sorted =
      (const SetupKitRecordFile**)malloc((count + 1) * sizeof(const SetupKitRecordFile*));
  uint32_t i;
  t->OldOf = (size_t*)calloc(e->Info->EntryCount + 1, sizeof *t->OldOf);
  t->Kept = (unsigned char*)calloc(e->Info->EntryCount + 1, 1);
  t->KeptTime = (uint64_t*)calloc(e->Info->EntryCount + 1, sizeof *t->KeptTime);
  t->OldMatched = (unsigned char*)calloc(count + 1, 1);
  if (!sorted || !t->OldOf || !t->Kept || !t->KeptTime || !t->OldMatched) {
    free((void*)sorted);
    return 0;
  }
  for (k = 0; k < count; ++k) sorted[k] = &e->OldRecord.Files[k];
  qsort((void*)sorted, count, sizeof(const SetupKitRecordFile*), CompareRecordFiles);
  for (i = 0; i < e->Info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, i);
    size_t low = 0, high = count;
    /* A file of a component not chosen is not this install's: the installed one is dropped. */
    if ((entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY) || !EntryChosen(e, i)) continue;
    while (low < high) {
      size_t middle = low + (high - low) / 2;
      int order = ComparePaths(sorted[middle]->Path, entry->Path);
      if (order == 0) {
        k = (size_t)(sorted[middle] - e->OldRecord.Files);
        t->OldOf[i] = k + 1;
        t->OldMatched[k] = 1;
        break;
      }
      if (order < 0)
        low = middle + 1;
      else
        high = middle;
    }
  }
  free((void*)sorted);
  return 1;
}

int SkipUnchanged(void* context, uint32_t index) {
  Transaction* t = (Transaction*)context;
  Engine* e = t->e;
  const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(e->Payload, index);
  const SetupKitRecordFile* old;
  WCHAR* target;
  /* A file of a component not chosen is not placed: it need not be written either. */
  if (entry && !EntryChosen(e, index)) return 1;
  if (!entry || !t->OldOf[index]) return 0;
  old = &e->OldRecord.Files[t->OldOf[index] - 1];
  if (old->Size != entry->Size || memcmp(old->Sha256, entry->Sha256, 32) != 0) return 0;
  target = JoinPath(e->Folder, entry->Path);
  t->Kept[index] = target && PathIn(e->Folder, target) == EntryOwn &&
                   InstalledAsRecorded(target, old, &t->KeptTime[index]);
  free(target);
  t->KeptCount += t->Kept[index];
  return t->Kept[index];
}
