/* What an engine needs of the install engine's texts (setupkit/texts.h): the languages' codes
 * and the texts a payload stores. The file an author writes is pack's (texts_file.c), the English
 * texts texts_english.c: their strings stay out of an engine. */
#include "setupkit/texts.h"

#include <stdlib.h>
#include <string.h>

#include "kit/payload/payload_format.h"
#include "kit/texts_internal.h"

static const char* const Codes[SETUPKIT_LANGUAGE_COUNT] = {"en", "de", "fr", "es",    "it", "pt-BR",
                                                           "pl", "ru", "ja", "zh-CN", "ko"};

const char* SetupKitLanguageCode(int language) {
  return language >= 0 && language < SETUPKIT_LANGUAGE_COUNT ? Codes[language] : 0;
}

static char Lower(char c) { return (char)(c >= 'A' && c <= 'Z' ? c + 32 : c); }

int SetupKitLanguageFromCode(const char* code, size_t length) {
  int language;
  for (language = 0; language < SETUPKIT_LANGUAGE_COUNT; ++language) {
    const char* known = Codes[language];
    size_t i;
    if (strlen(known) != length) continue;
    for (i = 0; i < length && Lower(code[i]) == Lower(known[i]); ++i) {
    }
    if (i == length) return language;
  }
  return -1;
}

unsigned SetupKitTextPlaceholders(const char* text) {
  unsigned found = 0;
  for (; *text; ++text) {
    if (*text != '%') continue;
    if (text[1] >= '1' && text[1] <= '9') found |= 1u << (text[1] - '0');
    if (text[1]) ++text; /* "%%" and "%n" are read whole */
  }
  return found;
}

char* SkpUnescapeText(const char* p, const char* end) {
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

/* One stored line of [p, end): its language (-1 for every one) and key, *text past the space
 * after them. 0 when it is not of the form. */
static int StoredLine(const char* p, const char* end, int* language, unsigned* key,
                      const char** text) {
  const char* space = (const char*)memchr(p, ' ', (size_t)(end - p));
  if (!space) return 0;
  *language = space - p == 1 && *p == '*' ? -1 : SetupKitLanguageFromCode(p, (size_t)(space - p));
  if (*language == -1 && !(space - p == 1 && *p == '*')) return 0;
  for (*key = 0, p = space + 1; p < end && *p >= '0' && *p <= '9' && *key < 10000; ++p)
    *key = *key * 10 + (unsigned)(*p - '0');
  if (p == space + 1 || p == end || *p != ' ') return 0;
  *text = p + 1;
  return 1;
}

/* The stored texts' mark, or -1 when the first line is not "setupkit-texts <mark>"; *body past
 * that line. */
static long StoredMark(const char* stored, size_t length, const char** body) {
  static const char kHead[] = SETUPKIT_STORED_TEXTS_HEAD " ";
  const char* p = stored + sizeof kHead - 1;
  const char* end = stored + length;
  long mark = 0;
  if (length < sizeof kHead || memcmp(stored, kHead, sizeof kHead - 1) != 0) return -1;
  for (; p < end && *p >= '0' && *p <= '9' && mark < 100000000; ++p) mark = mark * 10 + (*p - '0');
  if (p == stored + sizeof kHead - 1 || (p < end && *p != '\n')) return -1;
  *body = p < end ? p + 1 : p;
  return mark;
}

const char* SetupKitStoredTextsProblem(const char* stored, size_t length) {
  const char* end = stored + length;
  const char* p;
  if (StoredMark(stored, length, &p) < 0)
    return "it does not begin with " SETUPKIT_STORED_TEXTS_HEAD;
  while (p < end) {
    const char* lineEnd = (const char*)memchr(p, '\n', (size_t)(end - p));
    const char* text;
    const char* problem;
    int language;
    unsigned key;
    if (!lineEnd) lineEnd = end;
    if (!StoredLine(p, lineEnd, &language, &key, &text))
      return "a line is not \"<language> <key> <text>\"";
    problem = SkpDocumentProblem(text, (size_t)(lineEnd - text));
    if (problem) return problem;
    if ((size_t)(lineEnd - text) > (size_t)2 * SETUPKIT_TEXT_LIMIT)
      return "a text is longer than the engine takes";
    p = lineEnd + 1;
  }
  return 0;
}

int SetupKitApplyStoredTexts(const char* stored, size_t length, int language, char** texts) {
  /* The last line that counts for each key: lines for every language come first, so a
   * language's own line, after them, wins. */
  const char* from[SetupKitTextCount] = {0};
  const char* to[SetupKitTextCount] = {0};
  char* staged[SetupKitTextCount] = {0};
  const char* end = stored + length;
  const char* p;
  int ok = 1, key;
  if (StoredMark(stored, length, &p) != SetupKitTextsListMark) return length ? -1 : 1;
  for (; p < end; ++p) {
    const char* lineEnd = (const char*)memchr(p, '\n', (size_t)(end - p));
    const char* text;
    int lineLanguage;
    unsigned lineKey;
    if (!lineEnd) lineEnd = end;
    if (StoredLine(p, lineEnd, &lineLanguage, &lineKey, &text) && lineKey < SetupKitTextCount &&
        (lineLanguage == -1 || lineLanguage == language)) {
      from[lineKey] = text;
      to[lineKey] = lineEnd;
    }
    p = lineEnd;
  }
  for (key = 0; ok && key < SetupKitTextCount; ++key)
    if (from[key]) ok = (staged[key] = SkpUnescapeText(from[key], to[key])) != 0;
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
