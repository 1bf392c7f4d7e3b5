/* The engine's texts for users (pages, buttons, boxes) in every language it speaks; the log stays
 * English. Each text is UTF-8 and has a key; %1 to %9 stand for what the engine puts in (the
 * product, a version, a path), "%%" for a percent sign. Every language has every key, with the
 * English text's placeholders, no more and no fewer (tests/install/texts_test.cpp holds that).
 * Pure code but for UserTextLanguage, so that the host tests run it. */
#ifndef SETUP_INSTALL_TEXTS_H
#define SETUP_INSTALL_TEXTS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The keys, each with its English text. */
#define SETUP_TEXTS(X)                                                                            \
  X(ButtonNext, "&Next >")                                                                        \
  X(ButtonBack, "< &Back")                                                                        \
  X(ButtonInstall, "&Install")                                                                    \
  X(ButtonFinish, "&Finish")                                                                      \
  X(ButtonClose, "&Close")                                                                        \
  X(ButtonCancel, "Cancel")                                                                       \
  X(ButtonBrowse, "B&rowse...")                                                                   \
  X(WindowTitle, "%1 %2 Setup")                                                                   \
  X(WelcomeTitle, "Welcome to %1 Setup")                                                          \
  X(WelcomeText,                                                                                  \
    "Setup will install %1 %2 on your computer.\n\nClose other programs before you "              \
    "continue.")                                                                                  \
  X(WelcomePublisher, "Publisher: %1")                                                            \
  X(LicenseTitle, "License Agreement")                                                            \
  X(LicenseText,                                                                                  \
    "Please read the following license agreement. You must accept it to install "                 \
    "%1.")                                                                                        \
  X(LicenseAccept, "I &accept the agreement")                                                     \
  X(LicenseDecline, "I &do not accept the agreement")                                             \
  X(FolderTitle, "Install Folder")                                                                \
  X(FolderText, "Setup will install %1 %2 into this folder.")                                     \
  X(FolderUpgrade, "The version installed there is replaced.")                                    \
  X(FolderLabel, "&Folder:")                                                                      \
  X(BrowseTitle, "Choose the folder for %1. Setup adds a folder named %2 to the one you choose.") \
  X(SpaceNeeded, "Space needed: %1")                                                              \
  X(SpaceFree, "Space free: %1")                                                                  \
  X(SizeKB, "%1 KB")                                                                              \
  X(SizeMB, "%1 MB")                                                                              \
  X(SizeGB, "%1 GB")                                                                              \
  X(ComponentsTitle, "Select Components")                                                         \
  X(ComponentsText, "Select the components to install; clear those you do not want.")             \
  X(ComponentRequired, "%1 (required)")                                                           \
  X(ScopeText, "Install %1 for:")                                                                 \
  X(ScopeMe, "Me &only")                                                                          \
  X(ScopeEveryone, "&Everyone who uses this computer (needs administrator rights)")               \
  X(ReadyTitle, "Ready to Install")                                                               \
  X(ReadyText,                                                                                    \
    "Setup is ready to install %1 %2. Choose Install to begin, or Back to change a "              \
    "choice.")                                                                                    \
  X(ReadyFolder, "Install folder:")                                                               \
  X(ReadyComponents, "Components:")                                                               \
  X(ReadyTasks, "Additional tasks:")                                                              \
  X(TaskDesktop, "Create a &desktop shortcut")                                                    \
  X(ProgressText, "Installing %1 %2...")                                                          \
  X(ProgressPercent, "%1%% complete")                                                             \
  X(ProgressFile, "Extracting: %1")                                                               \
  X(CancelQuestion, "Cancel the installation?")                                                   \
  X(DoneInstalled, "%1 %2 is installed.")                                                         \
  X(DoneLaunch, "&Launch %1")                                                                     \
  X(DoneReadme, "&View the Readme file")                                                          \
  X(DoneCancelled, "The installation was cancelled. Nothing was changed.")                        \
  X(DoneFailed, "Setup failed: %1\n\nNothing was changed.")                                       \
  X(MaintenanceTitle, "Repair or Uninstall")                                                      \
  X(MaintenanceText, "%1 %2 is already installed on this computer. What do you want to do?")      \
  X(MaintenanceRepair, "&Repair: restore missing or damaged files")                               \
  X(MaintenanceModify, "&Modify: add or remove components")                                       \
  X(MaintenanceUninstall, "&Uninstall: remove %1 from this computer")                             \
  X(UninstallQuestion, "Remove %1 %2 from this computer?")                                        \
  X(UninstallProgress, "Removing %1...")                                                          \
  X(UninstallDone, "%1 was removed.")                                                             \
  X(UninstallKept, "These files were changed since the installation and were kept:\n%1")          \
  X(UninstallKeptMore, "and %1 more")                                                             \
  X(SeeLog, "The log lists every step: %1")                                                       \
  X(SetupFailed, "Setup failed: %1")                                                              \
  X(FolderUnusable, "This folder cannot be used: %1")                                             \
  X(FolderNotAbsolute, "Give a full path, such as C:\\Programs\\Name.")                           \
  X(FolderDriveRoot, "It is the root of a drive. Choose a folder inside it.")                     \
  X(FolderWindows, "It is the Windows folder. Choose another folder.")                            \
  X(FolderProfile, "It is a user's profile folder. Choose a folder inside it.")                   \
  X(FolderBadName, "Its name holds a character Windows does not allow in names.")                 \
  X(FolderOtherProduct,                                                                           \
    "It holds %1, another product. Uninstall it first, or choose another folder.")                \
  X(FolderNone, "No folder is given.")                                                            \
  X(FileInUse,                                                                                    \
    "The file %1 is in use by another program.\n\nClose that program and choose "                 \
    "Retry, or choose Cancel to stop the installation.")                                          \
  X(ProgramRunning,                                                                               \
    "%1 is running.\n\nClose %1 and choose Retry, or choose Cancel to stop the "                  \
    "installation.")                                                                              \
  X(Downgrade, "A newer version, %1, is installed. Uninstall it first to install %2.")            \
  X(AnotherInstall,                                                                               \
    "Another installation of %1 is running. Wait for it to end, then run Setup "                  \
    "again.")                                                                                     \
  X(NotEnoughSpace,                                                                               \
    "There is not enough free space: %1 needed, %2 free. Free some space or "                     \
    "choose another folder.")                                                                     \
  X(PackageDamaged, "This setup program is damaged. Download it again.")                          \
  X(PackageUnreadable,                                                                            \
    "Setup cannot read its own file %1. Copy it to a folder on this computer "                    \
    "and run it from there.")                                                                     \
  X(CannotCreateFolder, "Setup cannot create the folder %1. Choose a folder you may write to.")   \
  X(CannotRegister,                                                                               \
    "Setup cannot add %1 to the list of installed programs. Run Setup as an "                     \
    "administrator.")                                                                             \
  X(OutOfMemory, "There is not enough memory. Close other programs and run Setup again.")         \
  X(SetupCaption, "Setup")                                                                        \
  X(PackageNotSelf, "The package %1 is not this setup program. Run the setup program itself.")    \
  X(UninstallTempFull,                                                                            \
    "The uninstaller cannot be copied into the temporary folder. Free some space there and try "  \
    "again.")                                                                                     \
  X(CannotCreateShortcut, "Setup cannot create the shortcut %1 in the Start menu.")               \
  X(CannotWriteFiles, "Setup cannot write the files: %1\n\nIs the disk full?")                    \
  X(FileInUseRunAgain,                                                                            \
    "The file %1 is in use by another program. Close that program and run Setup again.")          \
  X(CannotPlaceFile,                                                                              \
    "Setup cannot put %1 into place. Check the permissions of the install folder.")               \
  X(UninstallerDamaged, "The uninstaller %1 is damaged. Delete the folder by hand.")              \
  X(CommandLineError, "The command line is not understood: %1\n\nRun %2 /? to see the switches.") \
  X(UsageTitle, "Usage: %1 [switches]")                                                           \
  X(UsageSilent, "silent: no window at all")                                                      \
  X(UsageProgress, "the progress window only, no questions")                                      \
  X(UsageDir, "install into this folder")                                                         \
  X(UsageD, "the same; last on the line, spaces allowed, no quotes")                              \
  X(UsageLog, "write a log (/LOG alone: into the temporary folder)")                              \
  X(UsageDowngrade, "install over a newer version")                                               \
  X(UsageNoRestart, "accepted; this setup never restarts Windows")                                \
  X(UsageLang, "the language of the windows: en, de, fr, es, it, pt-BR, pl, ru, ja, zh-CN, ko")   \
  X(UsageComponents, "install these components")                                                  \
  X(UsageRepair, "repair the installed version: put back its files")                              \
  X(UsageNoDesktop, "no desktop shortcut")                                                        \
  X(UsageCurrentUser, "install for you alone, where the setup lets you choose")                   \
  X(UsageAllUsers, "install for everyone on this computer (asks for administrator rights)")       \
  X(UsageCloseApplications,                                                                       \
    "close the programs that hold files to replace, start them again after")                      \
  X(UsageHelp, "this text")                                                                       \
  X(UsageResult,                                                                                  \
    "Setup exits with its result: 0 installed, 1602 cancelled,\n1603 failed, 1618 another "       \
    "installation is running,\n1638 a newer version is installed.")

#define SETUP_TEXT_KEY(name, english) Text##name,
typedef enum TextKey { SETUP_TEXTS(SETUP_TEXT_KEY) TextKeyCount } TextKey;
#undef SETUP_TEXT_KEY

/* The languages, each named by its code for /LANG= and a --texts file's sections. */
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

/* One language's texts, indexed by TextKey. English is texts/en.c; the other languages'
 * texts/<code>.c are packed into one .lzma stream at build time (pack_texts.py), which
 * InitTexts expands. */
typedef const char* const LanguageTable[TextKeyCount];
extern const LanguageTable TextsEn;

/* The key's name ("ButtonNext"), as a --texts file writes it; null past the last key. */
const char* TextKeyName(int key);
/* The language's code: "en", "de", "fr", "es", "it", "pt-BR", "pl", "ru", "ja", "zh-CN", "ko". */
const char* LanguageCode(TextLanguage language);
/* The language of a code, letters in any case ("PT-br"); -1 when the engine has none. */
int LanguageFromCode(const char* code, size_t length);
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

/* Reads an author's override file (UTF-8, a BOM allowed): lines "Key=text", where "\n" in the
 * text stands for a line break and "\\" for a backslash; blank lines and lines that begin with
 * '#' are skipped; a line "[code]" makes the lines after it count for that language alone, "[*]"
 * for every language again. A text must hold the English text's placeholders, no more and no
 * fewer. Returns 1, or 0 with the first problem in error, naming the line and the key (as
 * "line 4: unknown key \"Buton\""), and then no override is kept. */
int ReadTextOverrides(Texts* texts, const char* file, size_t size, char* error, size_t capacity);

/* The placeholders a text holds, as bits (1 << n for %n). */
unsigned TextPlaceholders(const char* text);

/* The text with %1... replaced by args[0]..., "%%" by "%"; a placeholder past count is left out.
 * On the heap (free with free()); null when memory ran out. */
char* FormatText(const char* text, const char* const* args, size_t count);

#ifdef __cplusplus
}
#endif

#endif
