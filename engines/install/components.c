/* Components: parts of the payload the user chooses, each the files under one folder of it; the
 * files under no component's folder are always installed. What is chosen comes from, in turn:
 * each component's kind, the installed version's record (an upgrade or a re-run keeps the
 * choice; a component it did not know takes its kind's default), the window or /COMPONENTS=,
 * and a required one always. The install then places only the chosen components' files, and
 * the installed files of a component no longer chosen go as the files a new version dropped
 * do: so a re-run with another choice adds and removes components in one transaction. */
#include <stdlib.h>
#include <string.h>

#include "engines/install/install.h"

/* Whether the comma-separated list holds id (n bytes), letters in any case. */
static int InList(const char* list, const char* id, size_t n) {
  const char* p = list;
  while (list && *p) {
    const char* end = strchr(p, ',');
    size_t length = end ? (size_t)(end - p) : strlen(p);
    if (length == n &&
        CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, p, (int)n, id, (int)n) == CSTR_EQUAL)
      return 1;
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

int ComponentAt(const Engine* e, uint32_t i, ComponentView* view) {
  const char* parts[3];
  size_t lengths[3];
  uint32_t k;
  if (!e->Info || i >= e->Info->ComponentCount ||
      !SetupKitSplitComponent(e->Info->Components[i], parts, lengths, &view->Kind))
    return 0;
  view->Id = parts[0];
  view->IdLength = lengths[0];
  view->Title = parts[1];
  view->TitleLength = lengths[1];
  view->Chosen = e->Chosen ? e->Chosen[i] : view->Kind != SetupKitComponentOptional;
  view->Size = 0;
  for (k = 0; e->EntryComponent && k < e->Info->EntryCount; ++k)
    if (e->EntryComponent[k] == (int32_t)i)
      view->Size += SetupKitPayloadGetEntry(e->Payload, k)->Size;
  return 1;
}

void ChooseComponent(Engine* e, uint32_t i, int chosen) {
  ComponentView view;
  if (e->Chosen && ComponentAt(e, i, &view))
    e->Chosen[i] = (unsigned char)(chosen || view.Kind == SetupKitComponentRequired);
}

int EntryChosen(const Engine* e, uint32_t entry) {
  int32_t component = e->EntryComponent ? e->EntryComponent[entry] : -1;
  return component < 0 || e->Chosen[component];
}

/* Letters in any case, as pack matched the folder against the tree's names. */
static char Upper(char c) { return (char)(c >= 'a' && c <= 'z' ? c - 32 : c); }

/* Which component each entry is under: its path is the folder or below it. */
static void MapEntries(Engine* e) {
  uint32_t i, k;
  for (k = 0; k < e->Info->EntryCount; ++k) {
    const char* path = SetupKitPayloadGetEntry(e->Payload, k)->Path;
    e->EntryComponent[k] = -1;
    for (i = 0; i < e->Info->ComponentCount; ++i) {
      const char* parts[3];
      size_t lengths[3], j;
      SetupKitComponentKind kind;
      int same = 1;
      if (!SetupKitSplitComponent(e->Info->Components[i], parts, lengths, &kind) ||
          strlen(path) < lengths[2] || (path[lengths[2]] != 0 && path[lengths[2]] != '/'))
        continue;
      for (j = 0; j < lengths[2] && same; ++j) {
        char b = parts[2][j];
        if (b == '\\') b = '/';
        same = Upper(path[j]) == Upper(b);
      }
      if (same) e->EntryComponent[k] = (int32_t)i;
    }
  }
}

/* The ids of /COMPONENTS= that the package lacks: the first, named with the ones it has. */
static int CheckChosenIds(Engine* e) {
  const char* p = e->Switches.Components;
  while (*p) {
    const char* end = strchr(p, ',');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    uint32_t i;
    int known = n == 0;
    for (i = 0; i < e->Info->ComponentCount && !known; ++i) {
      ComponentView view;
      known = ComponentAt(e, i, &view) && view.IdLength == n &&
              CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, view.Id, (int)n, p, (int)n) ==
                  CSTR_EQUAL;
    }
    if (!known) {
      char* names = ComponentList(e, 1, 1);
      Fail(e, "/COMPONENTS= names %.*s, which this package does not have; it has %s", (int)n, p,
           names ? names : "?");
      free(names);
      return 0;
    }
    if (!end) break;
    p = end + 1;
  }
  return 1;
}

int PrepareComponents(Engine* e) {
  uint32_t i, count = e->Info->ComponentCount;
  const SetupKitInstallRecord* old = e->HasOldRecord ? &e->OldRecord : 0;
  char* chosen;
  if (count == 0) return 1;
  e->Chosen = (unsigned char*)calloc(count, 1);
  e->EntryComponent = (int32_t*)calloc(e->Info->EntryCount + 1, sizeof(int32_t));
  if (!e->Chosen || !e->EntryComponent) {
    FailNoMemory(e);
    return 0;
  }
  MapEntries(e);
  if (e->Switches.HasComponents && !CheckChosenIds(e)) return 0;
  for (i = 0; i < count; ++i) {
    ComponentView view;
    int on;
    if (!ComponentAt(e, i, &view)) continue;
    on = view.Kind != SetupKitComponentOptional;
    if (old && old->Components && InList(old->Components, view.Id, view.IdLength)) on = 1;
    if (old && old->DeclinedComponents && InList(old->DeclinedComponents, view.Id, view.IdLength))
      on = 0;
    if (e->Switches.HasComponents) on = InList(e->Switches.Components, view.Id, view.IdLength);
    e->Chosen[i] = (unsigned char)(on || view.Kind == SetupKitComponentRequired);
  }
  chosen = ComponentList(e, 1, 0);
  LogLine(e, "components chosen: %s", chosen && *chosen ? chosen : "none");
  free(chosen);
  return 1;
}

char* ComponentList(const Engine* e, int chosen, int all) {
  uint32_t i;
  size_t used = 0;
  char* text = (char*)malloc(e->Info->ComponentCount * 66 + 1);
  if (!text) return 0;
  text[0] = 0;
  for (i = 0; i < e->Info->ComponentCount; ++i) {
    ComponentView view;
    if (!ComponentAt(e, i, &view) || (!all && (view.Chosen != 0) != (chosen != 0)) ||
        view.IdLength > 64)
      continue;
    if (used) text[used++] = ',';
    memcpy(text + used, view.Id, view.IdLength);
    used += view.IdLength;
    text[used] = 0;
  }
  return text;
}

void FreeComponents(Engine* e) {
  free(e->Chosen);
  free(e->EntryComponent);
  e->Chosen = 0;
  e->EntryComponent = 0;
}
