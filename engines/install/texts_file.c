/* An author's override file for the engine's texts (ReadTextOverrides in texts.h). */
#include <stdlib.h>
#include <string.h>

#include "engines/install/texts.h"

#define SETUP_TEXT_NAME(name, english) #name,
static const char* const KeyNames[TextKeyCount] = {SETUP_TEXTS(SETUP_TEXT_NAME)};
#undef SETUP_TEXT_NAME

const char* TextKeyName(int key) { return key >= 0 && key < TextKeyCount ? KeyNames[key] : 0; }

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

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

/* The key of [p, end), blanks around it dropped; -1 when there is none of that name. */
static int FindKey(const char* p, const char* end) {
  int key;
  for (key = 0; key < TextKeyCount; ++key) {
    const char* name = TextKeyName(key);
    if (strlen(name) == (size_t)(end - p) && memcmp(name, p, (size_t)(end - p)) == 0) return key;
  }
  return -1;
}

/* The text of [p, end) with "\n" made a line break and "\\" a backslash; on the heap. */
static char* Unescape(const char* p, const char* end) {
  char* result = (char*)malloc((size_t)(end - p) + 1);
  char* out = result;
  if (!result) return 0;
  for (; p < end; ++p) {
    if (*p == '\\' && p + 1 < end && (p[1] == 'n' || p[1] == '\\')) {
      *out++ = p[1] == 'n' ? '\n' : '\\';
      ++p;
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
  return result;
}

/* Names the first placeholder the text and the English text do not share; 0 when none. */
static int SayPlaceholders(Report* r, const char* text, int key) {
  unsigned want = TextPlaceholders(TextsEn[key]);
  unsigned have = TextPlaceholders(text);
  char name[3] = {'%', '0', 0};
  int n;
  if (want == have) return 0;
  for (n = 1; n <= 9 && ((want ^ have) & (1u << n)) == 0; ++n) {
  }
  name[1] = (char)('0' + n);
  SayText(r, "key \"");
  SayText(r, TextKeyName(key));
  SayText(r, want & (1u << n) ? "\": the text lacks " : "\": the text holds ");
  SayText(r, name);
  SayText(r, want & (1u << n) ? ", which stands for what the engine puts in there; keep it"
                              : ", which this text has no value for; remove it");
  return 1;
}

/* One "Key=text" line of [p, end) into staged (the later line, or one of the run's language
 * over one for every language, wins). Returns 0 with the problem in r. */
static int ReadLine(Report* r, const char* p, const char* end, int section, int language,
                    char** staged, int* rank) {
  const char* equals = memchr(p, '=', (size_t)(end - p));
  const char* keyEnd;
  int key, lineRank = section < 0 ? 1 : 2;
  char* text;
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
  text = Unescape(equals + 1, end);
  if (!text) {
    SayText(r, "out of memory");
    return 0;
  }
  if (SayPlaceholders(r, text, key)) {
    free(text);
    return 0;
  }
  if ((section < 0 || section == language) && lineRank >= rank[key]) {
    free(staged[key]);
    staged[key] = text;
    rank[key] = lineRank;
  } else {
    free(text);
  }
  return 1;
}

int ReadTextOverrides(Texts* texts, const char* file, size_t size, char* error, size_t capacity) {
  Report r = {error, capacity, 0};
  char* staged[TextKeyCount] = {0};
  int rank[TextKeyCount] = {0};
  const char* p = file;
  const char* end = file + size;
  int section = -1, ok = 1, key;
  unsigned line = 0;
  if (capacity) error[0] = 0;
  if (size >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  while (ok && p < end) {
    const char* lineEnd = memchr(p, '\n', (size_t)(end - p));
    const char* next = lineEnd ? lineEnd + 1 : end;
    const char* start;
    if (!lineEnd) lineEnd = end;
    if (lineEnd > p && lineEnd[-1] == '\r') --lineEnd;
    ++line;
    for (start = p; start < lineEnd && IsBlank(*start);) ++start;
    if (start == lineEnd || *start == '#') {
      /* blank or a comment */
    } else if (*start == '[') {
      const char* close = memchr(start, ']', (size_t)(lineEnd - start));
      size_t length = close ? (size_t)(close - start - 1) : 0;
      section = length == 1 && start[1] == '*' ? -1 : LanguageFromCode(start + 1, length);
      if (!close || (section < 0 && !(length == 1 && start[1] == '*'))) {
        SayLine(&r, line);
        SayText(&r, "unknown language ");
        Say(&r, start, (size_t)(lineEnd - start) > 20 ? 20 : (size_t)(lineEnd - start));
        SayText(&r,
                "; give [en], [de], [fr], [es], [it], [pt-BR], [pl], [ru], [ja], [zh-CN], "
                "[ko] or [*]");
        ok = 0;
      }
    } else {
      SayLine(&r, line);
      ok = ReadLine(&r, start, lineEnd, section, (int)texts->Language, staged, rank);
      if (ok && r.capacity) r.used = 0, r.text[0] = 0;
    }
    p = next;
  }
  for (key = 0; key < TextKeyCount; ++key) {
    if (ok && staged[key]) {
      free(texts->Override[key]);
      texts->Override[key] = staged[key];
    } else {
      free(staged[key]);
    }
  }
  return ok;
}
