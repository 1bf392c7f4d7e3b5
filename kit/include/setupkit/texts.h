/* The install engine's texts for users: the one list of their keys, each with its English
 * text, that the engine's tables follow and that `setupkit pack --texts` checks an author's file
 * against; and the reader of that file, the same for pack (which refuses a bad file) and for the
 * engine (which applies it over the run's language). Each text is UTF-8; %1 to %9 stand for
 * what the engine puts in (the product, a version, a path), "%%" for a percent sign. Pure C,
 * the same on every system. */
#ifndef SETUPKIT_TEXTS_H
#define SETUPKIT_TEXTS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The keys, each with its English text. */
#define SETUPKIT_TEXTS(X)                                                                         \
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
  X(ReadyComponent, "Install %1")                                                                 \
  X(ReadyPath, "Add %1 to the Path variable")                                                     \
  X(ReadyAssociate, "Open %1 files with %2")                                                      \
  X(ReadyProtocol, "Open %1: links with %2")                                                      \
  X(ReadyDesktop, "Create the shortcut %1 on the desktop")                                        \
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
  X(TaskPathSeparator,                                                                            \
    "The folder %1 holds a semicolon (;), which the Path variable cannot hold. Choose another "   \
    "folder.")                                                                                    \
  X(TaskPathCannot,                                                                               \
    "Setup cannot change the Path variable. Check it in the system settings, or run Setup as a "  \
    "user who may change it.")                                                                    \
  X(TaskRegistryCannot,                                                                           \
    "Setup cannot write the registry key %1. Run Setup as a user who may change it.")             \
  X(TaskDesktopFolder, "Setup cannot find the desktop folder for the shortcut.")                  \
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

#define SETUPKIT_TEXT_KEY(name, english) SetupKitText##name,
typedef enum SetupKitTextKey {
  SETUPKIT_TEXTS(SETUPKIT_TEXT_KEY) SetupKitTextCount
} SetupKitTextKey;
#undef SETUPKIT_TEXT_KEY

/* The English texts, indexed by SetupKitTextKey. */
extern const char* const SetupKitTextsEnglish[SetupKitTextCount];

/* The key's name ("ButtonNext"), as a texts file writes it; null past the last key. */
const char* SetupKitTextKeyName(int key);

/* The languages the engine speaks, by their codes for /LANG= and a texts file's sections, in
 * this order: "en", "de", "fr", "es", "it", "pt-BR", "pl", "ru", "ja", "zh-CN", "ko". */
#define SETUPKIT_LANGUAGE_COUNT 11
const char* SetupKitLanguageCode(int language);
/* The language of a code, letters in any case ("PT-br"); -1 when there is none of that code. */
int SetupKitLanguageFromCode(const char* code, size_t length);

/* The placeholders a text holds, as bits (1 << n for %n). */
unsigned SetupKitTextPlaceholders(const char* text);

/* Bytes of one text of a texts file, and of the whole file. */
#define SETUPKIT_TEXT_LIMIT 1024
#define SETUPKIT_TEXTS_FILE_LIMIT (256u << 10)

/* Reads an author's texts file (UTF-8, a BOM allowed): lines "Key=text", where "\n" in the text
 * stands for a line break and "\\" for a backslash; blank lines and lines that begin with '#'
 * are skipped; a line "[code]" makes the lines after it count for that language alone, "[*]"
 * for every language again; a language's own line wins over one for every language, a later
 * line over an earlier one. Every line is checked, whatever its section: valid UTF-8 without
 * control characters but tabs, a known key, at most SETUPKIT_TEXT_LIMIT bytes, no printf-like
 * "%s", and, with reference (texts by key with the English placeholders: SetupKitTextsEnglish,
 * or a table that keeps them), the reference's placeholders, no more and no fewer. For each
 * key a line gives for language (-1: only the lines for every language count), texts[key]
 * gets the text on the heap, the one there before freed (texts may be null to check alone).
 * Returns 1, or 0 with the first problem in error, naming the line, the key and the fix (as
 * "line 4: unknown key \"Buton\"; ..."), and then texts is as it was. */
int SetupKitReadTexts(const char* file, size_t size, int language, const char* const* reference,
                      char** texts, char* error, size_t capacity);

/* The file in the form a payload stores it (SKP_FIELD_TEXTS, docs/payload.md): a first line
 * SETUPKIT_STORED_TEXTS_HEAD " <SetupKitTextsListMark>", then a line "<code> <key> <text>" for
 * each text that counts, the key by its number, "*" for every language, those lines first; the
 * text escaped as the file escapes it. On the heap (free with free()); null with the problem in
 * error, as SetupKitReadTexts names it (the placeholders held against the English texts). */
#define SETUPKIT_STORED_TEXTS_HEAD "setupkit-texts"
char* SetupKitStoreTexts(const char* file, size_t size, char* error, size_t capacity);

/* A number of the list of keys, of their names and their order: the stored texts name keys by
 * number, and an engine applies only those stored for its own list. */
#define SETUPKIT_TEXT_WEIGHT(name, english) +(int)sizeof(#name) * (SetupKitText##name + 1)
enum { SetupKitTextsListMark = 0 SETUPKIT_TEXTS(SETUPKIT_TEXT_WEIGHT) };
#undef SETUPKIT_TEXT_WEIGHT

/* The stored form's rule, which the payload's reader applies: 0 when stored is of the form, else
 * a short English reason. */
const char* SetupKitStoredTextsProblem(const char* stored, size_t length);

/* The stored texts that count for language into texts[key], each on the heap, the one there
 * before freed. Returns 1; -1 when they were stored for another list of keys (an engine of
 * another version), 0 when memory ran out, and then texts is as it was. */
int SetupKitApplyStoredTexts(const char* stored, size_t length, int language, char** texts);

#ifdef __cplusplus
}
#endif

#endif
