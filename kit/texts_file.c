/* An author's texts file for the install engine (setupkit/texts.h): read and checked, and put in
 * the form a payload stores. Pack's: an engine reads the stored form alone (texts.c). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kit/payload/payload_format.h"
#include "kit/texts_internal.h"
#include "setupkit/texts.h"

/* The names one after another, each ended by a 0 byte: no table of pointers in an engine. */
#define SETUPKIT_TEXT_NAME(name, english) #name "\0"
static const char KeyNames[] = SETUPKIT_TEXTS(SETUPKIT_TEXT_NAME);
#undef SETUPKIT_TEXT_NAME

const char* SetupKitTextKeyName(int key) {
  const char* name = KeyNames;
  if (key < 0 || key >= SetupKitTextCount) return 0;
  for (; key > 0; --key) name += strlen(name) + 1;
  return name;
}

typedef struct Report {
  char* text;
  size_t capacity, used;
} Report;

/* Appends what fits; the report is for a person, and its start names the line. */
static void Say(Report* r, const char* text, size_t length) {
  if (r->capacity == 0) return;
  if (length > r->capacity - 1 - r->used) length = r->capacity - 1 - r->used;
  memcpy(r->text + r->used, text, length);
  r->used += length;
  r->text[r->used] = 0;
}

static void SayText(Report* r, const char* text) { Say(r, text, strlen(text)); }

static void SayLine(Report* r, unsigned line) {
  char digits[12];
  int n = 0;
  SayText(r, "line ");
  do digits[n++] = (char)('0' + line % 10);
  while ((line /= 10) != 0);
  while (n > 0) Say(r, &digits[--n], 1);
  SayText(r, ": ");
}

static void SayKey(Report* r, int key) {
  SayText(r, "key \"");
  SayText(r, SetupKitTextKeyName(key));
  SayText(r, "\": ");
}

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

/* The key of [p, end); -1 when there is none of that name. */
static int FindKey(const char* p, const char* end) {
  const char* name = KeyNames;
  int key;
  for (key = 0; key < SetupKitTextCount; ++key, name += strlen(name) + 1)
    if (strlen(name) == (size_t)(end - p) && memcmp(name, p, (size_t)(end - p)) == 0) return key;
  return -1;
}

/* Names the first placeholder the text and the English text do not share, or a printf-like
 * "%s" that would show as it is; 0 when there is none. */
static int SayPlaceholders(Report* r, const char* text, int key, const char* const* reference) {
  unsigned want, have = SetupKitTextPlaceholders(text);
  char name[3] = {'%', '0', 0};
  const char* p;
  int n;
  for (p = text; *p; ++p) {
    char c = p[1];
    if (*p != '%') continue;
    if (c == '0' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      name[1] = c;
      SayKey(r, key);
      SayText(r, "the text holds ");
      SayText(r, name);
      SayText(r,
              ", which is no placeholder here; the engine puts in %1 to %9, and %% is a "
              "percent sign");
      return 1;
    }
    if (c) ++p;
  }
  if (!reference || (want = SetupKitTextPlaceholders(reference[key])) == have) return 0;
  for (n = 1; n <= 9 && ((want ^ have) & (1u << n)) == 0; ++n) {
  }
  name[1] = (char)('0' + n);
  SayKey(r, key);
  SayText(r, want & (1u << n) ? "the text lacks " : "the text holds ");
  SayText(r, name);
  SayText(r, want & (1u << n) ? ", which stands for what the engine puts in there; keep it"
                              : ", which this text has no value for; remove it");
  return 1;
}

/* One "Key=text" line of [p, end) into staged (the later line, or one of the run's language
 * over one for every language, wins). Returns 0 with the problem in r. */
static int ReadLine(Report* r, const char* p, const char* end, const char* const* reference,
                    int counts, int rankOfLine, char** staged, int* rank) {
  const char* equals = (const char*)memchr(p, '=', (size_t)(end - p));
  const char* keyEnd;
  const char* problem = SkpDocumentProblem(p, (size_t)(end - p));
  int key;
  char* text;
  if (problem) {
    SayText(r, problem);
    SayText(r, "; save the file as UTF-8 text, a text on one line (\\n for a line break)");
    return 0;
  }
  if (!equals) {
    SayText(r, "no '='; write Key=text");
    return 0;
  }
  for (keyEnd = equals; keyEnd > p && IsBlank(keyEnd[-1]);) --keyEnd;
  key = FindKey(p, keyEnd);
  if (key < 0) {
    SayText(r, "unknown key \"");
    Say(r, p, (size_t)(keyEnd - p) > 60 ? 60 : (size_t)(keyEnd - p));
    SayText(r, "\"; the keys are those of the install engine's documentation");
    return 0;
  }
  text = SkpUnescapeText(equals + 1, end);
  if (!text) {
    SayText(r, "out of memory");
    return 0;
  }
  if (strlen(text) > SETUPKIT_TEXT_LIMIT) {
    SayKey(r, key);
    SayText(r, "the text is longer than 1024 bytes; shorten it");
  } else if (!SayPlaceholders(r, text, key, reference)) {
    if (counts && staged && rankOfLine >= rank[key]) {
      free(staged[key]);
      staged[key] = text;
      rank[key] = rankOfLine;
    } else {
      free(text);
    }
    return 1;
  }
  free(text);
  return 0;
}

/* A "[code]" line: the section it opens (-1 for "[*]"); -2 with the problem in r. */
static int ReadSection(Report* r, const char* start, const char* lineEnd) {
  const char* close = (const char*)memchr(start, ']', (size_t)(lineEnd - start));
  size_t length = close ? (size_t)(close - start - 1) : 0;
  if (close && length == 1 && start[1] == '*') return -1;
  if (close) {
    int section = SetupKitLanguageFromCode(start + 1, length);
    if (section >= 0) return section;
  }
  SayText(r, "unknown language ");
  Say(r, start, (size_t)(lineEnd - start) > 20 ? 20 : (size_t)(lineEnd - start));
  SayText(r,
          "; give [en], [de], [fr], [es], [it], [pt-BR], [pl], [ru], [ja], [zh-CN], [ko] or [*]");
  return -2;
}

int SetupKitReadTexts(const char* file, size_t size, int language, const char* const* reference,
                      char** texts, char* error, size_t capacity) {
  Report r;
  char* staged[SetupKitTextCount] = {0};
  int rank[SetupKitTextCount] = {0};
  const char* p = file;
  const char* end = file + size;
  int section = -1, ok = 1, key;
  unsigned line = 0;
  r.text = error, r.capacity = capacity, r.used = 0;
  if (capacity) error[0] = 0;
  if (size > SETUPKIT_TEXTS_FILE_LIMIT) {
    SayText(&r, "the file is larger than 256 KB; it holds more than the engine's texts");
    return 0;
  }
  if (size >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  while (ok && p < end) {
    const char* lineEnd = (const char*)memchr(p, '\n', (size_t)(end - p));
    const char* next = lineEnd ? lineEnd + 1 : end;
    const char* start;
    if (!lineEnd) lineEnd = end;
    if (lineEnd > p && lineEnd[-1] == '\r') --lineEnd;
    ++line;
    for (start = p; start < lineEnd && IsBlank(*start);) ++start;
    if (start < lineEnd && *start != '#') {
      SayLine(&r, line);
      if (*start == '[')
        ok = (section = ReadSection(&r, start, lineEnd)) != -2;
      else
        ok = ReadLine(&r, start, lineEnd, reference, section < 0 || section == language,
                      section < 0 ? 1 : 2, texts ? staged : 0, rank);
      if (ok && r.capacity) r.used = 0, r.text[0] = 0;
    }
    p = next;
  }
  for (key = 0; key < SetupKitTextCount; ++key) {
    if (ok && staged[key]) {
      free(texts[key]);
      texts[key] = staged[key];
    } else {
      free(staged[key]);
    }
  }
  return ok;
}

/* Appends "<code> <key> <text>\n", the text escaped as a texts file escapes it, to out (grown);
 * 0 when memory ran out. */
static int Store(char** out, size_t* used, size_t* capacity, const char* code, int key,
                 const char* text) {
  size_t need = strlen(code) + 8 + 2 * strlen(text) + 2;
  char* at;
  if (*used + need > *capacity) {
    size_t grown = (*capacity + need) * 2;
    char* bigger = (char*)realloc(*out, grown);
    if (!bigger) return 0;
    *out = bigger;
    *capacity = grown;
  }
  at = *out + *used;
  at += sprintf(at, "%s %d ", code, key);
  for (; *text; ++text) {
    if (*text == '\n' || *text == '\\') *at++ = '\\';
    *at++ = (char)(*text == '\n' ? 'n' : *text);
  }
  *at++ = '\n';
  *at = 0;
  *used = (size_t)(at - *out);
  return 1;
}

static void FreeAll(char** texts) {
  int key;
  for (key = 0; key < SetupKitTextCount; ++key) free(texts[key]), texts[key] = 0;
}

char* SetupKitStoreTexts(const char* file, size_t size, char* error, size_t capacity) {
  char* common[SetupKitTextCount] = {0};
  char* own[SetupKitTextCount] = {0};
  size_t used = 0, room = 64;
  char* out = (char*)malloc(room);
  int language, key, ok = out != 0;
  if (capacity) error[0] = 0;
  if (ok && !SetupKitReadTexts(file, size, -1, SetupKitTextsEnglish, common, error, capacity))
    ok = 0;
  if (ok) used = (size_t)sprintf(out, "%s %d\n", SETUPKIT_STORED_TEXTS_HEAD, SetupKitTextsListMark);
  for (key = 0; ok && key < SetupKitTextCount; ++key)
    if (common[key]) ok = Store(&out, &used, &room, "*", key, common[key]);
  /* Each language's own texts, where they differ from those for every language. */
  for (language = 0; ok && language < SETUPKIT_LANGUAGE_COUNT; ++language) {
    ok = SetupKitReadTexts(file, size, language, 0, own, error, capacity);
    for (key = 0; ok && key < SetupKitTextCount; ++key)
      if (own[key] && (!common[key] || strcmp(own[key], common[key]) != 0))
        ok = Store(&out, &used, &room, SetupKitLanguageCode(language), key, own[key]);
    FreeAll(own);
  }
  FreeAll(common);
  if (ok) return out;
  if (capacity && !error[0]) snprintf(error, capacity, "out of memory");
  free(out);
  return 0;
}
