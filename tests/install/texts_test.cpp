// The engine's texts in every language, the choice of a language, placeholders filled in, and an
// author's override file.
#include "engines/install/texts.h"

#include <gtest/gtest.h>
#include <setupkit/install_record.h>
#include <setupkit/lzma_alone.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The mnemonics a text marks ("&&" is a plain ampersand).
int Mnemonics(const char* text) {
  // The scan takes pairs from the left: "Save && &Quit" counts 1, since the first two ampersands
  // are skipped together and only the one before Q is left, and "&&&N" also counts 1.
  int n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p != '&') continue;
    // Looking one character ahead stays inside the text, because at the last character p[1] is the
    // terminating zero. An ampersand at the very end therefore counts as a mnemonic.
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
    const char* code = SetupKitLanguageCode(language);
    Texts texts;
    // InitTexts runs anew for each language and FreeTexts ends the turn, so nothing carries over
    // from one language to the next.
    ASSERT_EQ(InitTexts(&texts, static_cast<TextLanguage>(language)), 1) << code;
    EXPECT_EQ(texts.Language, language);
    for (int key = 0; key < TextKeyCount; ++key) {
      const char* english = SetupKitTextsEnglish[key];
      const char* text = GetText(&texts, static_cast<TextKey>(key));
      ASSERT_NE(text, nullptr) << code << " has no " << SetupKitTextKeyName(key);
      // The packed English must equal the array in the program, because that array is the
      // yardstick for every other language below.
      if (language == LanguageEn) {
        EXPECT_STREQ(text, english) << "the packed English";
      }
      // An empty text is not null, so the check above would let it through.
      EXPECT_NE(text[0], 0) << code << " " << SetupKitTextKeyName(key);
      EXPECT_EQ(SetupKitTextPlaceholders(text), SetupKitTextPlaceholders(english))
          << code << " " << SetupKitTextKeyName(key) << ": " << text;
      // Only the number is compared, not the letter: "次へ(&N) >" and "&Next >" both count 1, and
      // "&Weiter >" may choose its own key.
      EXPECT_EQ(Mnemonics(text), Mnemonics(english))
          << code << " " << SetupKitTextKeyName(key) << ": " << text;
      // The rule an author's texts are held to (no "%s", a length the engine takes) holds for
      // the tables too.
      std::string line = std::string(SetupKitTextKeyName(key)) + "=";
      // Puts the text back into the form of an author's file, where a line break is written as \n
      // and a backslash is doubled. Left as it is, a text of two lines would be read as two
      // entries, the second without its key.
      for (const char* p = text; *p; ++p)
        line += *p == '\n' ? "\\n" : *p == '\\' ? "\\\\" : std::string(1, *p);
      char error[200];
      EXPECT_EQ(SetupKitReadTexts(line.data(), line.size(), language, SetupKitTextsEnglish, nullptr,
                                  error, sizeof error),
                1)
          << code << " " << error;
    }
    FreeTexts(&texts);
  }
}

// The packed tables come in the order of the languages: each language's Cancel button.
TEST(Texts, EachLanguageGetsItsOwnTable) {
  // Indexed by TextLanguage, so the order here must be the order of that enum. A missing entry
  // would be null and fail the comparison. Two swapped tables could pass the test above, which
  // compares only placeholders and mnemonic counts with the English; the exact words here tell
  // them apart.
  const char* cancel[LanguageCount] = {"Cancel",     "Abbrechen", "Annuler", "Cancelar",
                                       "Annulla",    "Cancelar",  "Anuluj",  "Отмена",
                                       "キャンセル", "取消",      "취소"};
  // A second key is needed because "Cancelar" stands in the list above at both 3 and 5; here those
  // two differ, "&Siguiente >" and "&Avançar >".
  const char* next[LanguageCount] = {"&Next >",    "&Weiter >",    "&Suivant >", "&Siguiente >",
                                     "&Avanti >",  "&Avançar >",   "&Dalej >",   "&Далее >",
                                     "次へ(&N) >", "下一步(&N) >", "다음(&N) >"};
  // A task's line on the ready page, one of the keys added after the first ones.
  const char* component[LanguageCount] = {
      "Install %1",  "%1 installieren", "Installer %1",  "Instalar %1",           "Installa %1",
      "Instalar %1", "Zainstaluj %1",   "Установить %1", "%1 をインストールする", "安装 %1",
      "%1 설치"};
  for (int language = 0; language < LanguageCount; ++language) {
    Texts texts;
    ASSERT_EQ(InitTexts(&texts, static_cast<TextLanguage>(language)), 1);
    EXPECT_STREQ(GetText(&texts, TextButtonCancel), cancel[language]);
    EXPECT_STREQ(GetText(&texts, TextButtonNext), next[language]);
    EXPECT_STREQ(GetText(&texts, TextReadyComponent), component[language]);
    FreeTexts(&texts);
  }
}

// C linkage keeps the surrounding unnamed namespace out of the symbol names, so these declare the
// data linked into the program and define nothing here.
extern "C" const unsigned char PackedTexts[];
extern "C" const size_t PackedTextsSize, PackedTextsExpanded;

TEST(PackedTexts, ADamagedOrCutStreamIsRefused) {
  // A copy, since the packed data is constant and each case below changes or shortens its own
  // stream.
  std::vector<unsigned char> stream(PackedTexts, PackedTexts + PackedTextsSize);
  char* out = nullptr;
  size_t size = 0;
  // The whole stream must expand first, or the refusals below would prove nothing. The limit is
  // exactly the expanded size, which shows that the limit itself is still allowed.
  ASSERT_EQ(SetupKitExpandLzmaAlone(stream.data(), stream.size(), PackedTextsExpanded, &out, &size),
            1);
  EXPECT_EQ(size, PackedTextsExpanded);
  // The expanded buffer comes from the C heap and belongs to the caller.
  free(out);
  struct Damage {
    const char* name;
    size_t cut;     // bytes cut off the end
    size_t limit;   // the most the caller takes
    int sizeDelta;  // added to the header's expanded size
  };
  // "no header" leaves 12 bytes, one short of the 13 that the 5 bytes of properties and the 8 of
  // the size take. "over the limit" is an intact stream with one byte too little allowed. "longer
  // than its data" raises the limit by the same 10 bytes as the header's size, so the limit cannot
  // be the reason for the refusal: the data has to run out first.
  for (const Damage& d : {Damage{"cut", 40, PackedTextsExpanded, 0},
                          Damage{"no header", stream.size() - 12, PackedTextsExpanded, 0},
                          Damage{"over the limit", 0, PackedTextsExpanded - 1, 0},
                          Damage{"longer than its data", 0, PackedTextsExpanded + 10, 10}}) {
    std::vector<unsigned char> damaged(stream.begin(), stream.end() - static_cast<long>(d.cut));
    if (d.sizeDelta)  // the size after the 5 bytes of properties, little-endian
      for (int b = 0; b < 8; ++b)
        damaged[5 + b] = static_cast<unsigned char>((PackedTextsExpanded + d.sizeDelta) >> (8 * b));
    // Starts as a pointer that is not null and must not be used, so the null check below proves
    // that a refusal clears it.
    out = reinterpret_cast<char*>(1);
    EXPECT_EQ(SetupKitExpandLzmaAlone(damaged.data(), damaged.size(), d.limit, &out, &size), 0)
        << d.name;
    EXPECT_EQ(out, nullptr) << d.name;
  }
}

TEST(Texts, KeysAreNamedOnce) {
  // Each pair is compared once, as b starts after a. An author's file names its texts by these
  // names, so two keys sharing one could not be told apart there.
  for (int a = 0; a < TextKeyCount; ++a)
    for (int b = a + 1; b < TextKeyCount; ++b)
      EXPECT_STRNE(SetupKitTextKeyName(a), SetupKitTextKeyName(b));
  // The first number past the end and the first before the start both give null, so a caller can
  // walk the names until null.
  EXPECT_EQ(SetupKitTextKeyName(TextKeyCount), nullptr);
  EXPECT_EQ(SetupKitTextKeyName(-1), nullptr);
}

TEST(Languages, CodesNameTheirLanguageInAnyCase) {
  for (int language = 0; language < LanguageCount; ++language) {
    std::string code = SetupKitLanguageCode(language);
    EXPECT_EQ(SetupKitLanguageFromCode(code.data(), code.size()), language) << code;
    // Capitals by ASCII alone, 32 below the small letter: "de" becomes "DE", while a hyphen and
    // letters already capital stay as they are.
    for (char& c : code) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    EXPECT_EQ(SetupKitLanguageFromCode(code.data(), code.size()), language) << code;
  }
  // A code has to match whole: neither a beginning such as "pt" or "d" nor a longer "eng" is taken
  // for a language near it, and an unknown code gives -1 rather than English.
  for (const char* unknown : {"", "pt", "zh", "zh-TW", "eng", "d", "sv"})
    EXPECT_EQ(SetupKitLanguageFromCode(unknown, std::string(unknown).size()), -1) << unknown;
}

struct LangIdCase {
  unsigned short id;
  TextLanguage language;
};

// In a Windows language identifier the low 10 bits are the primary language and the rest the
// region: 0x0409 and 0x0809 both leave 0x009, English. So 0x0816, Portugal, gets the Brazilian
// texts and 0x0404, Taiwan, the simplified Chinese ones, although the code "zh-TW" is refused
// above. A language without a table, such as 0x041D, and 0 fall back to English.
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
  // "%%1" is read from the left, so the pair becomes one percent sign and the 1 is plain text. A
  // percent sign with neither a digit nor another one after it stays, and a number beyond the
  // arguments gives nothing. The last case has "%2" inside an argument: what was filled in is not
  // searched again, so a path with a percent sign comes out whole.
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
    // The result is the caller's own heap string.
    free(result);
  }
}

// A case with an error never reads key and text, so those pass TextKeyCount and null. With a good
// file, a null text means that only the taking of the override is checked.
struct OverrideCase {
  const char* name;
  TextLanguage language;
  std::string file;
  const char* error;  // part of the problem, null when the file is read
  TextKey key;        // what is checked after a good file
  const char* text;
};

class Overrides : public testing::TestWithParam<OverrideCase> {};

// Read as pack reads the author's file and stores it, applied as the engine applies it.
TEST_P(Overrides, ReadTheAuthorsFileOrNameTheLineAndTheKey) {
  const OverrideCase& c = GetParam();
  Texts texts;
  // Not empty at the start, so the comparison with "" below shows that success clears the message.
  char error[200] = "unset";
  InitTexts(&texts, c.language);
  // Storing is told no language: it checks every section of the file, and the language chosen
  // above matters only when the texts are applied.
  char* stored = SetupKitStoreTexts(c.file.data(), c.file.size(), error, sizeof error);
  if (c.error) {
    EXPECT_EQ(stored, nullptr);
    EXPECT_NE(std::string(error).find(c.error), std::string::npos) << error;
  } else {
    ASSERT_NE(stored, nullptr) << error;
    EXPECT_STREQ(error, "");
    // What the kit stores has to pass the check its own reader makes of a payload.
    EXPECT_EQ(SetupKitStoredTextsProblem(stored, strlen(stored)), nullptr) << stored;
    EXPECT_EQ(ApplyAuthorsTexts(&texts, stored, strlen(stored)), 1) << stored;
    if (c.text)
      EXPECT_STREQ(GetText(&texts, c.key), c.text);
    else
      EXPECT_NE(texts.Override[c.key], nullptr) << "the text is taken";
  }
  // Null after a refused file, which free ignores.
  free(stored);
  FreeTexts(&texts);
}

// Spaces around a key are dropped but one after the '=' belongs to the text, hence " &Start %1
// now". An unknown escape such as \x keeps its backslash. The run's own section beats [*] even
// when [*] comes later, while within one section the later line wins. Blank lines count in the
// line numbers. 1024 bytes are taken and 1025 refused. The literals with \xFC and \x01 are split
// because the letter after them would be read as another hex digit. The names become test names,
// so they hold no spaces.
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
                     "line 2: unknown key", TextKeyCount, nullptr},
        OverrideCase{"NotUtf8", LanguageEn,
                     "ButtonNext=ok\nButtonBack=Zur\xFC"
                     "ck\n",
                     "line 2: the text is not valid UTF-8", TextKeyCount, nullptr},
        OverrideCase{"ControlCharacter", LanguageEn,
                     "ButtonBack=a\x01"
                     "b\n",
                     "line 1: the text holds a control character", TextKeyCount, nullptr},
        OverrideCase{"TabIsFine", LanguageEn, "ButtonBack=a\tb\n", nullptr, TextButtonBack, "a\tb"},
        OverrideCase{"LongestText", LanguageEn, "ButtonBack=" + std::string(1024, 'x'), nullptr,
                     TextButtonBack, nullptr},
        OverrideCase{"TooLong", LanguageEn, "ButtonBack=" + std::string(1025, 'x'),
                     "line 1: key \"ButtonBack\": the text is longer than 1024 bytes", TextKeyCount,
                     nullptr},
        OverrideCase{"PrintfPlaceholder", LanguageEn, "SetupFailed=Failed: %s %1",
                     "line 1: key \"SetupFailed\": the text holds %s, which is no placeholder",
                     TextKeyCount, nullptr},
        OverrideCase{"PercentSignsStay", LanguageEn, "ProgressPercent=%1 %% done, 100 % sure",
                     nullptr, TextProgressPercent, "%1 %% done, 100 % sure"},
        OverrideCase{"SectionWithoutClose", LanguageEn, "[de\n", "line 1: unknown language [de",
                     TextKeyCount, nullptr}),
    [](const testing::TestParamInfo<OverrideCase>& info) { return info.param.name; });

// The reader's verdict and the engine's result are separate columns because they can disagree: a
// stored text may be well formed and still not apply, or the other way round.
struct StoredCase {
  const char* name;
  std::string stored;
  const char* problem;  // part of the reader's reason, null when the form is right
  int applied;          // what applying it for German gives
  const char* cancel;   // the German Cancel button after it
};

// The form the payload stores, as the kit's reader checks it and the engine applies it: a
// payload made by hand is refused at its reader, and texts stored for another engine's keys,
// whose numbers name other texts, are left out whole.
TEST(StoredTexts, TheReaderChecksTheFormAndTheEngineTakesOnlyItsOwnKeys) {
  // The first line carries the mark of the list of keys, and the lines after it name a text by
  // number, as in "de", the number, then the text. The numbers mean something only with the same
  // list, which the mark is there to show.
  const std::string head = std::string(SETUPKIT_STORED_TEXTS_HEAD) + " " +
                           std::to_string(static_cast<int>(SetupKitTextsListMark)) + "\n";
  const std::string cancel = std::to_string(static_cast<int>(TextButtonCancel));
  // Another list's mark gives -1 although the form is right, and the table's "Abbrechen" stays.
  // Under the right mark the result is 1 even when a line is passed over, be it for another
  // language, for key 9999 or for lack of a number. The control character is refused by the reader
  // alone: applying takes it, so the check has to come before.
  for (const StoredCase& c : {
           StoredCase{"every language, then German",
                      head + "* " + cancel + " No\nde " + cancel + " Nein\\ndanke", nullptr, 1,
                      "Nein\ndanke"},
           StoredCase{"another language's line", head + "fr " + cancel + " Non", nullptr, 1,
                      "Abbrechen"},
           StoredCase{"a key past the list", head + "* 9999 x", nullptr, 1, "Abbrechen"},
           StoredCase{"another list of keys", "setupkit-texts 1\n* " + cancel + " No", nullptr, -1,
                      "Abbrechen"},
           StoredCase{"no head", "* " + cancel + " No", "does not begin with", -1, "Abbrechen"},
           StoredCase{"no key", head + "de Nein", "is not", 1, "Abbrechen"},
           StoredCase{"unknown language", head + "xx " + cancel + " No", "is not", 1, "Abbrechen"},
           StoredCase{"a control character", head + "de " + cancel + " N\x01", "control", 1,
                      "N\x01"},
       }) {
    EXPECT_EQ(SetupKitStoredTextsProblem(c.stored.data(), c.stored.size()) == nullptr,
              c.problem == nullptr)
        << c.name;
    if (c.problem) {
      const char* problem = SetupKitStoredTextsProblem(c.stored.data(), c.stored.size());
      EXPECT_NE(std::string(problem ? problem : "").find(c.problem), std::string::npos) << c.name;
    }
    Texts texts;
    InitTexts(&texts, LanguageDe);
    EXPECT_EQ(
        SetupKitApplyStoredTexts(c.stored.data(), c.stored.size(), LanguageDe, texts.Override),
        c.applied)
        << c.name;
    EXPECT_STREQ(GetText(&texts, TextButtonCancel), c.cancel) << c.name;
    FreeTexts(&texts);
  }
}

// The uninstaller's texts come from the install record, one line there: the stored texts come
// back whole, backslashes and escaped line breaks in the texts as they were.
TEST(StoredTexts, SurviveTheInstallRecordsLine) {
  // As the file holds it, the German Cancel is Nein\ndanke \\| and reads as two lines ending in a
  // backslash and a bar. Backslashes stand beside bars and at the very end of a text, where one
  // level of escaping is most easily taken for another.
  const std::string file =
      "ButtonCancel=Stop \\\\ now\n[de]\nButtonCancel=Nein\\ndanke \\\\|\nButtonBack=|\\\\\n";
  char error[200];
  char* stored = SetupKitStoreTexts(file.data(), file.size(), error, sizeof error);
  ASSERT_NE(stored, nullptr) << error;
  char* line = TextsRecordLine(stored);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::string(line).find('\n'), std::string::npos) << line;
  // Through the record's text and back, as the uninstaller reads it.
  SetupKitInstallRecord in = {};
  // Only these three fields are set, the rest stay zero. They point to literals and to line, so
  // this record is never passed to SetupKitFreeInstallRecord, and line must outlive the
  // formatting.
  in.Id = "app";
  in.Folder = "C:\\App";
  in.Texts = line;
  size_t size = 0;
  char* record = SetupKitFormatInstallRecord(&in, &size);
  ASSERT_NE(record, nullptr);
  SetupKitInstallRecord out;
  ASSERT_EQ(SetupKitParseInstallRecord(record, size, &out), 1) << record;
  EXPECT_STREQ(out.Texts, line);
  // The first element names its type so that the list's type can be deduced; the second is then
  // converted to it. The file sets the Back button only under [de], so English keeps the table's
  // "< &Back".
  for (const auto& [language, cancel, back] :
       {std::tuple<TextLanguage, const char*, const char*>{LanguageEn, "Stop \\ now", "< &Back"},
        {LanguageDe, "Nein\ndanke \\|", "|\\"}}) {
    // One set is filled straight from the stored texts and one through the record, and both must
    // show the same Cancel button.
    Texts fromFile, fromRecord;
    InitTexts(&fromFile, language);
    InitTexts(&fromRecord, language);
    EXPECT_EQ(ApplyAuthorsTexts(&fromFile, stored, strlen(stored)), 1);
    EXPECT_EQ(ApplyRecordTexts(&fromRecord, out.Texts), 1) << out.Texts;
    EXPECT_STREQ(GetText(&fromRecord, TextButtonCancel), cancel);
    EXPECT_STREQ(GetText(&fromFile, TextButtonCancel), cancel);
    EXPECT_STREQ(GetText(&fromRecord, TextButtonBack), back);
    FreeTexts(&fromFile);
    FreeTexts(&fromRecord);
  }
  Texts none;
  InitTexts(&none, LanguageEn);
  // No texts at all gives -1, the same answer as a foreign list of keys, and not the 1 of texts
  // applied.
  EXPECT_EQ(ApplyRecordTexts(&none, nullptr), -1) << "a record without texts";
  FreeTexts(&none);
  // Comes after the last use of out.Texts, which the parsed record owns.
  SetupKitFreeInstallRecord(&out);
  free(record);
  free(line);
  free(stored);
}

}  // namespace
