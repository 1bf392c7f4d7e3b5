// The engine's texts in every language, the choice of a language, placeholders filled in, and an
// author's override file.
#include "engines/install/texts.h"

#include <gtest/gtest.h>
#include <setupkit/lzma_alone.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The mnemonics a text marks ("&&" is a plain ampersand).
int Mnemonics(const char* text) {
  int n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p != '&') continue;
    if (p[1] == '&')
      ++p;
    else
      ++n;
  }
  return n;
}

// A translation that drops a placeholder loses the product's name or a path; one that adds one
// shows nothing there; one without its mnemonic cannot be reached by the keyboard. Read as the
// engine reads them, from the packed tables.
TEST(Texts, EveryLanguageHasEveryKeyWithTheEnglishPlaceholdersAndMnemonics) {
  for (int language = 0; language < LanguageCount; ++language) {
    const char* code = LanguageCode(static_cast<TextLanguage>(language));
    Texts texts;
    ASSERT_EQ(InitTexts(&texts, static_cast<TextLanguage>(language)), 1) << code;
    EXPECT_EQ(texts.Language, language);
    for (int key = 0; key < TextKeyCount; ++key) {
      const char* english = TextsEn[key];
      const char* text = GetText(&texts, static_cast<TextKey>(key));
      ASSERT_NE(text, nullptr) << code << " has no " << TextKeyName(key);
      if (language == LanguageEn) {
        EXPECT_STREQ(text, english) << "the packed English";
      }
      EXPECT_NE(text[0], 0) << code << " " << TextKeyName(key);
      EXPECT_EQ(TextPlaceholders(text), TextPlaceholders(english))
          << code << " " << TextKeyName(key) << ": " << text;
      EXPECT_EQ(Mnemonics(text), Mnemonics(english))
          << code << " " << TextKeyName(key) << ": " << text;
    }
    FreeTexts(&texts);
  }
}

// The packed tables come in the order of the languages: each language's Cancel button.
TEST(Texts, EachLanguageGetsItsOwnTable) {
  const char* cancel[LanguageCount] = {"Cancel",     "Abbrechen", "Annuler", "Cancelar",
                                       "Annulla",    "Cancelar",  "Anuluj",  "Отмена",
                                       "キャンセル", "取消",      "취소"};
  const char* next[LanguageCount] = {"&Next >",    "&Weiter >",    "&Suivant >", "&Siguiente >",
                                     "&Avanti >",  "&Avançar >",   "&Dalej >",   "&Далее >",
                                     "次へ(&N) >", "下一步(&N) >", "다음(&N) >"};
  for (int language = 0; language < LanguageCount; ++language) {
    Texts texts;
    ASSERT_EQ(InitTexts(&texts, static_cast<TextLanguage>(language)), 1);
    EXPECT_STREQ(GetText(&texts, TextButtonCancel), cancel[language]);
    EXPECT_STREQ(GetText(&texts, TextButtonNext), next[language]);
    FreeTexts(&texts);
  }
}

extern "C" const unsigned char PackedTexts[];
extern "C" const size_t PackedTextsSize, PackedTextsExpanded;

TEST(PackedTexts, ADamagedOrCutStreamIsRefused) {
  std::vector<unsigned char> stream(PackedTexts, PackedTexts + PackedTextsSize);
  char* out = nullptr;
  size_t size = 0;
  ASSERT_EQ(SetupKitExpandLzmaAlone(stream.data(), stream.size(), PackedTextsExpanded, &out, &size),
            1);
  EXPECT_EQ(size, PackedTextsExpanded);
  free(out);
  struct Damage {
    const char* name;
    size_t cut;     // bytes cut off the end
    size_t limit;   // the most the caller takes
    int sizeDelta;  // added to the header's expanded size
  };
  for (const Damage& d : {Damage{"cut", 40, PackedTextsExpanded, 0},
                          Damage{"no header", stream.size() - 12, PackedTextsExpanded, 0},
                          Damage{"over the limit", 0, PackedTextsExpanded - 1, 0},
                          Damage{"longer than its data", 0, PackedTextsExpanded + 10, 10}}) {
    std::vector<unsigned char> damaged(stream.begin(), stream.end() - static_cast<long>(d.cut));
    if (d.sizeDelta)  // the size after the 5 bytes of properties, little-endian
      for (int b = 0; b < 8; ++b)
        damaged[5 + b] = static_cast<unsigned char>((PackedTextsExpanded + d.sizeDelta) >> (8 * b));
    out = reinterpret_cast<char*>(1);
    EXPECT_EQ(SetupKitExpandLzmaAlone(damaged.data(), damaged.size(), d.limit, &out, &size), 0)
        << d.name;
    EXPECT_EQ(out, nullptr) << d.name;
  }
}

TEST(Texts, KeysAreNamedOnce) {
  for (int a = 0; a < TextKeyCount; ++a)
    for (int b = a + 1; b < TextKeyCount; ++b) EXPECT_STRNE(TextKeyName(a), TextKeyName(b));
  EXPECT_EQ(TextKeyName(TextKeyCount), nullptr);
  EXPECT_EQ(TextKeyName(-1), nullptr);
}

TEST(Languages, CodesNameTheirLanguageInAnyCase) {
  for (int language = 0; language < LanguageCount; ++language) {
    std::string code = LanguageCode(static_cast<TextLanguage>(language));
    EXPECT_EQ(LanguageFromCode(code.data(), code.size()), language) << code;
    for (char& c : code) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    EXPECT_EQ(LanguageFromCode(code.data(), code.size()), language) << code;
  }
  for (const char* unknown : {"", "pt", "zh", "zh-TW", "eng", "d", "sv"})
    EXPECT_EQ(LanguageFromCode(unknown, std::string(unknown).size()), -1) << unknown;
}

struct LangIdCase {
  unsigned short id;
  TextLanguage language;
};

TEST(Languages, TheUsersUiLanguageByItsPrimaryLanguage) {
  for (const LangIdCase& c : {
           LangIdCase{0x0409, LanguageEn},
           LangIdCase{0x0809, LanguageEn},
           LangIdCase{0x0407, LanguageDe},
           LangIdCase{0x0807, LanguageDe},
           LangIdCase{0x040C, LanguageFr},
           LangIdCase{0x0C0A, LanguageEs},
           LangIdCase{0x0410, LanguageIt},
           LangIdCase{0x0416, LanguagePtBr},
           LangIdCase{0x0816, LanguagePtBr},
           LangIdCase{0x0415, LanguagePl},
           LangIdCase{0x0419, LanguageRu},
           LangIdCase{0x0411, LanguageJa},
           LangIdCase{0x0804, LanguageZhCn},
           LangIdCase{0x0404, LanguageZhCn},
           LangIdCase{0x0412, LanguageKo},
           LangIdCase{0x041D, LanguageEn},
           LangIdCase{0x0000, LanguageEn},
       })
    EXPECT_EQ(LanguageFromLangId(c.id), c.language) << std::hex << c.id;
}

struct FormatCase {
  const char* text;
  std::vector<const char*> args;
  const char* result;
};

TEST(FormatText, FillsThePlaceholdersWhereverTheyStand) {
  for (const FormatCase& c : {
           FormatCase{"%1 %2 Setup", {"Acme", "2.0"}, "Acme 2.0 Setup"},
           FormatCase{"%2 vor %1", {"a", "b"}, "b vor a"},
           FormatCase{"%1 und %1", {"x"}, "x und x"},
           FormatCase{"%1%% complete", {"40"}, "40% complete"},
           FormatCase{"%%1 stays", {"x"}, "%1 stays"},
           FormatCase{"50 % done %", {}, "50 % done %"},
           FormatCase{"%3 missing", {"a"}, " missing"},
           FormatCase{"%1", {"C:\\\xE3\x82\xA2\\%2"}, "C:\\\xE3\x82\xA2\\%2"},
       }) {
    char* result = FormatText(c.text, c.args.data(), c.args.size());
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, c.result) << c.text;
    free(result);
  }
}

struct OverrideCase {
  const char* name;
  TextLanguage language;
  std::string file;
  const char* error;  // part of the problem, null when the file is read
  TextKey key;        // what is checked after a good file
  const char* text;
};

class Overrides : public testing::TestWithParam<OverrideCase> {};

TEST_P(Overrides, ReadTheAuthorsFileOrNameTheLineAndTheKey) {
  const OverrideCase& c = GetParam();
  Texts texts;
  char error[200] = "unset";
  InitTexts(&texts, c.language);
  const int ok = ReadTextOverrides(&texts, c.file.data(), c.file.size(), error, sizeof error);
  if (c.error) {
    EXPECT_EQ(ok, 0);
    EXPECT_NE(std::string(error).find(c.error), std::string::npos) << error;
    for (int key = 0; key < TextKeyCount; ++key)
      EXPECT_EQ(texts.Override[key], nullptr) << "nothing kept from a refused file";
  } else {
    EXPECT_EQ(ok, 1) << error;
    EXPECT_STREQ(error, "");
    EXPECT_STREQ(GetText(&texts, c.key), c.text);
  }
  FreeTexts(&texts);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Overrides,
    testing::Values(
        OverrideCase{"Plain", LanguageEn, "ButtonInstall=&Go\n", nullptr, TextButtonInstall, "&Go"},
        OverrideCase{"NoOverrideKeepsTheTable", LanguageDe, "ButtonInstall=&Go\n", nullptr,
                     TextButtonCancel, "Abbrechen"},
        OverrideCase{"BomCrLfCommentsAndBlanks", LanguageEn,
                     "\xEF\xBB\xBF# texts\r\n\r\n  DoneLaunch = &Start %1 now\r\n", nullptr,
                     TextDoneLaunch, " &Start %1 now"},
        OverrideCase{"EscapedLineBreakAndBackslash", LanguageEn,
                     "UninstallDone=%1 is gone.\\n\\nSee C:\\\\Logs\\x", nullptr, TextUninstallDone,
                     "%1 is gone.\n\nSee C:\\Logs\\x"},
        OverrideCase{"LaterLineWins", LanguageEn, "ButtonBack=a\nButtonBack=b\n", nullptr,
                     TextButtonBack, "b"},
        OverrideCase{"SectionOfTheRunsLanguage", LanguageDe,
                     "[de]\nButtonCancel=Lieber nicht\n[*]\nButtonCancel=No\n", nullptr,
                     TextButtonCancel, "Lieber nicht"},
        OverrideCase{"SectionOfAnotherLanguageIsSkipped", LanguageEn,
                     "[pt-br]\nButtonCancel=Cancelar\n", nullptr, TextButtonCancel, "Cancel"},
        OverrideCase{"EmptyFile", LanguageEn, "", nullptr, TextButtonNext, "&Next >"},
        OverrideCase{"UnknownKey", LanguageEn, "ButtonNext=>\n\nButonBack=<\n",
                     "line 3: unknown key \"ButonBack\"", TextKeyCount, nullptr},
        OverrideCase{"MissingPlaceholder", LanguageEn, "Downgrade=A newer version is installed.",
                     "line 1: key \"Downgrade\": the text lacks %1", TextKeyCount, nullptr},
        OverrideCase{"ExtraPlaceholder", LanguageEn, "ButtonCancel=Stop %1",
                     "line 1: key \"ButtonCancel\": the text holds %1", TextKeyCount, nullptr},
        OverrideCase{"BadTextInASkippedSectionIsStillFound", LanguageEn,
                     "[ja]\nSetupFailed=failed\n", "line 2: key \"SetupFailed\"", TextKeyCount,
                     nullptr},
        OverrideCase{"NoEquals", LanguageEn, "ButtonNext\n", "line 1: no '='", TextKeyCount,
                     nullptr},
        OverrideCase{"UnknownLanguage", LanguageEn, "[xx]\n", "line 1: unknown language [xx]",
                     TextKeyCount, nullptr},
        OverrideCase{"ErrorAfterGoodLinesKeepsNone", LanguageEn, "ButtonNext=n\nNope=x\n",
                     "line 2: unknown key", TextKeyCount, nullptr}),
    [](const testing::TestParamInfo<OverrideCase>& info) { return info.param.name; });

}  // namespace
