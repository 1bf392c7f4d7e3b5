/* The engine's texts for users (pages, buttons, boxes) in every language it speaks; the log stays
 * English. Each text is UTF-8 and has a key; %1 to %9 stand for what the engine puts in (the
 * product, a version, a path), "%%" for a percent sign. Every language has every key, with the
 * English text's placeholders, no more and no fewer (tests/install/texts_test.cpp holds that).
 * Pure code but for UserTextLanguage, so that the host tests run it. */
#ifndef SETUP_INSTALL_TEXTS_H
#define SETUP_INSTALL_TEXTS_H

#include <setupkit/texts.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The keys, each with its English text, are the kit's (setupkit/texts.h): pack checks an
 * author's texts file against the same list. */
#define SETUP_TEXT_KEY(name, english) Text##name = SetupKitText##name,
typedef enum TextKey { SETUPKIT_TEXTS(SETUP_TEXT_KEY) TextKeyCount = SetupKitTextCount } TextKey;
#undef SETUP_TEXT_KEY

/* The languages, in the order of the kit's codes (SetupKitLanguageCode). */
typedef enum TextLanguage {
  LanguageEn,
  LanguageDe,
  LanguageFr,
  LanguageEs,
  LanguageIt,
  LanguagePtBr,
  LanguagePl,
  LanguageRu,
  LanguageJa,
  LanguageZhCn,
  LanguageKo,
  LanguageCount
} TextLanguage;

/* One language's texts, indexed by TextKey; the English ones are SetupKitTextsEnglish. The other
 * languages' texts/<code>.c are packed with English into one .lzma stream at build time
 * (pack_texts.py), which InitTexts expands. */
typedef const char* const LanguageTable[TextKeyCount];

/* The language for a Windows language id (GetUserDefaultUILanguage): by its primary language,
 * any Portuguese as pt-BR, any Chinese as zh-CN; English for the others. */
TextLanguage LanguageFromLangId(unsigned short langId);
#ifdef _WIN32
/* The user's UI language. */
TextLanguage UserTextLanguage(void);
#endif

/* The texts of one run: a language, and an author's overrides over it. */
typedef struct Texts {
  TextLanguage Language;
  const char* Table[TextKeyCount]; /* the language's texts */
  char* Unpacked;                  /* the expanded tables the texts point into, or null */
  char* Override[TextKeyCount];    /* on the heap; null where the table's text holds */
} Texts;

/* Sets up the texts of language. Returns 1; 0 when the packed tables cannot be expanded (no
 * memory), and then the texts are English. */
int InitTexts(Texts* texts, TextLanguage language);
void FreeTexts(Texts* texts);
/* The text of key, never null. */
const char* GetText(const Texts* texts, TextKey key);

/* Applies an author's texts as the payload stores them (SetupKitApplyStoredTexts) over the
 * texts' language: 1, or 0 when none is kept (memory ran out, or they are another engine's). */
int ApplyAuthorsTexts(Texts* texts, const char* stored, size_t length);

/* The author's stored texts as the install record's texts= line keeps them, on one line; on the
 * heap, null when memory ran out. ApplyRecordTexts applies such a line: 1, 0 when none is kept
 * (as ApplyAuthorsTexts), -1 for a record without texts. */
char* TextsRecordLine(const char* stored);
int ApplyRecordTexts(Texts* texts, const char* line);

/* The text with %1... replaced by args[0]..., "%%" by "%"; a placeholder past count is left out.
 * On the heap (free with free()); null when memory ran out. */
char* FormatText(const char* text, const char* const* args, size_t count);

#ifdef __cplusplus
}
#endif

#endif
