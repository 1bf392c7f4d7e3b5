#include "engines/install/texts.h"

#include <setupkit/lzma_alone.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

/* The other languages, packed (pack_texts.py): each key's text and a 0 byte, language by
 * language in the order of TextLanguage from German on. */
extern const unsigned char PackedTexts[];
extern const size_t PackedTextsSize, PackedTextsExpanded;

/* The languages are the kit's, in its order. */
typedef char LanguagesAreTheKits[LanguageCount == SETUPKIT_LANGUAGE_COUNT ? 1 : -1];

TextLanguage LanguageFromLangId(unsigned short langId) {
  switch (langId & 0x3FF) {
    case 0x07:
      return LanguageDe;
    case 0x0C:
      return LanguageFr;
    case 0x0A:
      return LanguageEs;
    case 0x10:
      return LanguageIt;
    case 0x16:
      return LanguagePtBr;
    case 0x15:
      return LanguagePl;
    case 0x19:
      return LanguageRu;
    case 0x11:
      return LanguageJa;
    case 0x04:
      return LanguageZhCn;
    case 0x12:
      return LanguageKo;
    default:
      return LanguageEn;
  }
}

#ifdef _WIN32
TextLanguage UserTextLanguage(void) { return LanguageFromLangId(GetUserDefaultUILanguage()); }
#endif

int InitTexts(Texts* texts, TextLanguage language) {
  size_t size, skip, key;
  const char* p;
  memset(texts, 0, sizeof *texts);
  if (!SetupKitExpandLzmaAlone(PackedTexts, PackedTextsSize, PackedTextsExpanded, &texts->Unpacked,
                               &size)) {
    /* Only memory runs out here: empty texts rather than none. */
    for (key = 0; key < TextKeyCount; ++key) texts->Table[key] = "";
    return 0;
  }
  /* The build made the stream: it holds every key of every language, English first. */
  p = texts->Unpacked;
  for (skip = (size_t)language * TextKeyCount; skip > 0; --skip) p += strlen(p) + 1;
  for (key = 0; key < TextKeyCount; ++key) {
    texts->Table[key] = p;
    p += strlen(p) + 1;
  }
  texts->Language = language;
  return 1;
}

void FreeTexts(Texts* texts) {
  int key;
  free(texts->Unpacked);
  texts->Unpacked = 0;
  for (key = 0; key < TextKeyCount; ++key) {
    free(texts->Override[key]);
    texts->Override[key] = 0;
  }
}

const char* GetText(const Texts* texts, TextKey key) {
  const char* text = texts->Override[key];
  return text ? text : texts->Table[key];
}

int ApplyAuthorsTexts(Texts* texts, const char* stored, size_t length) {
  return SetupKitApplyStoredTexts(stored, length, (int)texts->Language, texts->Override) == 1;
}

/* A stored line's escapes are "\\" and "\n": "\|" is no line's, and stands for a line break. */
char* TextsRecordLine(const char* stored) {
  size_t breaks = 0;
  const char* p;
  char* line;
  char* out;
  for (p = stored; *p; ++p) breaks += *p == '\n';
  line = (char*)malloc(strlen(stored) + breaks + 1);
  if (!line) return 0;
  for (p = stored, out = line; *p; ++p) {
    if (*p == '\n') *out++ = '\\';
    *out++ = (char)(*p == '\n' ? '|' : *p);
  }
  *out = 0;
  return line;
}

int ApplyRecordTexts(Texts* texts, const char* line) {
  char* stored = line ? (char*)malloc(strlen(line) + 1) : 0;
  char* out = stored;
  const char* p;
  int ok;
  if (!stored) return line ? 0 : -1;
  for (p = line; *p; ++p) {
    if (*p == '\\' && (p[1] == '|' || p[1] == '\\' || p[1] == 'n')) {
      /* an escape of the text kept whole, or the break between two lines */
      if (p[1] == '|') {
        *out++ = '\n';
      } else {
        *out++ = *p;
        *out++ = p[1];
      }
      ++p;
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
  ok = ApplyAuthorsTexts(texts, stored, (size_t)(out - stored));
  free(stored);
  return ok;
}

char* FormatText(const char* text, const char* const* args, size_t count) {
  size_t size = 1;
  const char* p;
  char* result;
  char* out;
  /* Twice over the text: once to measure, once to write, so that nothing is cut. */
  for (p = text; *p; ++p) {
    if (*p == '%' && p[1] >= '1' && p[1] <= '9') {
      size_t n = (size_t)(p[1] - '1');
      if (n < count && args[n]) size += strlen(args[n]);
      ++p;
    } else {
      if (*p == '%' && p[1] == '%') ++p;
      ++size;
    }
  }
  result = (char*)malloc(size);
  if (!result) return 0;
  for (p = text, out = result; *p; ++p) {
    if (*p == '%' && p[1] >= '1' && p[1] <= '9') {
      size_t n = (size_t)(p[1] - '1');
      if (n < count && args[n]) {
        size_t length = strlen(args[n]);
        memcpy(out, args[n], length);
        out += length;
      }
      ++p;
    } else {
      if (*p == '%' && p[1] == '%') ++p;
      *out++ = *p;
    }
  }
  *out = 0;
  return result;
}
