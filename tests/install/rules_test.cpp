// The install engine's pure parts on the host: the command tail, the version order, the folders
// an install must refuse, the scope a run trusts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engines/install/rules.h"
#include "engines/install/switches.h"
#include "engines/install/texts.h"

namespace {

// Runs tables of inputs through functions that take strings and flags and give back a value or
// fill a buffer, so the scope, elevation and folder rules are checked without touching a registry,
// an account or a disk. The parser fills one InstallSwitches from a command tail; the relaunch
// cases then build a second tail and parse that again, which ties the writer to the reader. The
// scope cases go from the package's scope and the switch to the hives to look in, and from there
// to whether the run must start again elevated. Tests share no state, so their order does not
// matter.
struct TailCase {
  const char* tail;
  bool ok;
  int silent, progress, noRestart, downgrade, help, log;
  const char* logPath;
  const char* folder;
  const char* errorPart;  // a piece of the error text, for the failing cases
};

// An empty fixture that only gives the parameterised cases a suite. The plain TEST(Switches, ...)
// cases do not use it: they register as Switches, while these register as Tails/Switches, so a
// test filter has to name both.
class Switches : public ::testing::TestWithParam<TailCase> {};

TEST_P(Switches, ParseAsDeploymentToolsPassThem) {
  const TailCase& c = GetParam();
  InstallSwitches s;
  // The test sets nothing in s beforehand, so the fields of switches that the tail does not
  // mention must come out of the parse defined as well.
  int ok = ParseInstallSwitches(c.tail, &s);
  EXPECT_EQ(ok, c.ok ? 1 : 0) << s.Error;
  // The fields are checked after a failed parse too: "/S /Q" returns 0 and still has to leave
  // Silent at 1.
  EXPECT_EQ(s.Silent, c.silent);
  EXPECT_EQ(s.ProgressOnly, c.progress);
  EXPECT_EQ(s.NoRestart, c.noRestart);
  EXPECT_EQ(s.AllowDowngrade, c.downgrade);
  EXPECT_EQ(s.Help, c.help);
  EXPECT_EQ(s.Log, c.log);
  EXPECT_STREQ(s.LogPath, c.logPath);
  EXPECT_STREQ(s.Folder, c.folder);
  if (c.ok) {
    EXPECT_STREQ(s.Error, "");
  } else {
    // An empty errorPart would be found in any text, so a failing case has to give a real piece of
    // the message to prove something.
    EXPECT_NE(std::string(s.Error).find(c.errorPart), std::string::npos) << s.Error;
    EXPECT_NE(std::string(s.Error).find("/?"), std::string::npos) << "names the fix: " << s.Error;
  }
}

// The values are positional: tail, ok, silent, progress, noRestart, downgrade, help, log, log
// path, folder, error part. The six numbers are plain ints, so a field added among them shifts the
// rest without a compile error. In "/D=C:\A /S" silent stays 0, because /S is part of the folder
// there.
INSTANTIATE_TEST_SUITE_P(
    Tails, Switches,
    ::testing::Values(
        TailCase{"", true, 0, 0, 0, 0, 0, 0, "", "", ""},
        TailCase{"   \t ", true, 0, 0, 0, 0, 0, 0, "", "", ""},
        TailCase{"/S", true, 1, 0, 0, 0, 0, 0, "", "", ""},
        TailCase{"/s /norestart", true, 1, 0, 1, 0, 0, 0, "", "", ""},
        TailCase{"/P /ALLOWDOWNGRADE", true, 0, 1, 0, 1, 0, 0, "", "", ""},
        TailCase{"/?", true, 0, 0, 0, 0, 1, 0, "", "", ""},
        TailCase{"/LOG", true, 0, 0, 0, 0, 0, 1, "", "", ""},
        TailCase{"/LOG=C:\\logs\\a.log /S", true, 1, 0, 0, 0, 0, 1, "C:\\logs\\a.log", "", ""},
        TailCase{"/log=\"C:\\my logs\\a.log\"", true, 0, 0, 0, 0, 0, 1, "C:\\my logs\\a.log", "",
                 ""},
        TailCase{"/DIR=\"C:\\Program Files\\App\" /S", true, 1, 0, 0, 0, 0, 0, "",
                 "C:\\Program Files\\App", ""},
        TailCase{"/dir=C:\\App", true, 0, 0, 0, 0, 0, 0, "", "C:\\App", ""},
        // /D= takes the rest of the line, spaces and all, without quotes; blanks at its end go.
        TailCase{"/S /D=C:\\Program Files\\My App  ", true, 1, 0, 0, 0, 0, 0, "",
                 "C:\\Program Files\\My App", ""},
        TailCase{"/D=C:\\A /S", true, 0, 0, 0, 0, 0, 0, "", "C:\\A /S", ""},
        TailCase{"/S /Q", false, 1, 0, 0, 0, 0, 0, "", "", "unknown switch /Q"},
        TailCase{"/SILENT", false, 0, 0, 0, 0, 0, 0, "", "", "unknown switch /SILENT"},
        TailCase{"/S=1", false, 0, 0, 0, 0, 0, 0, "", "", "unknown switch /S=1"},
        TailCase{"install", false, 0, 0, 0, 0, 0, 0, "", "", "not a switch: install"},
        TailCase{"/D=", false, 0, 0, 0, 0, 0, 0, "", "", "/D= needs a folder"},
        TailCase{"/DIR=\"\"", false, 0, 0, 0, 0, 0, 0, "", "", "/DIR= needs a folder"},
        TailCase{"/DIR", false, 0, 0, 0, 0, 0, 0, "", "", "unknown switch /DIR"},
        // After a fault the rest is still read, so that the error reaches the log, silently;
        // the first fault is the one named.
        TailCase{"/Q /S /X /LOG=C:\\a.log", false, 1, 0, 0, 0, 0, 1, "C:\\a.log", "",
                 "unknown switch /Q;"}));

struct LangCase {
  const char* tail;
  int language;       // -1: none chosen
  const char* error;  // a piece of the error, null when the tail is sound
};

// The whole code must match, in upper or lower case: "PT-br" gives LanguagePtBr, but "pt" alone is
// an error and not the nearest language. A refused value leaves Language at -1.
TEST(Switches, LangNamesOneOfTheLanguages) {
  for (const LangCase& c : {
           LangCase{"/S", -1, nullptr},
           LangCase{"/LANG=de /S", LanguageDe, nullptr},
           LangCase{"/lang=PT-br", LanguagePtBr, nullptr},
           LangCase{"/LANG=zh-CN", LanguageZhCn, nullptr},
           LangCase{"/LANG=pt", -1, "/LANG=pt"},
           LangCase{"/LANG=", -1, "give /LANG= en, de"},
           LangCase{"/LANG", -1, "unknown switch /LANG"},
       }) {
    InstallSwitches s;
    // The error column also carries the expected result: null means the parse returns 1, a text
    // means it returns 0.
    EXPECT_EQ(ParseInstallSwitches(c.tail, &s), c.error ? 0 : 1) << c.tail;
    EXPECT_EQ(s.Language, c.language) << c.tail;
    if (c.error) {
      EXPECT_NE(std::string(s.Error).find(c.error), std::string::npos) << s.Error;
    }
  }
}

TEST(Switches, TheTasksSwitches) {
  InstallSwitches s;
  ASSERT_EQ(ParseInstallSwitches("/S /nodesktop /Repair /COMPONENTS=docs,tools", &s), 1) << s.Error;
  EXPECT_EQ(s.NoDesktop, 1);
  EXPECT_EQ(s.Repair, 1);
  EXPECT_EQ(s.HasComponents, 1);
  EXPECT_STREQ(s.Components, "docs,tools");
  // An empty list chooses no component but the required ones: given, not absent.
  ASSERT_EQ(ParseInstallSwitches("/COMPONENTS=", &s), 1) << s.Error;
  EXPECT_EQ(s.HasComponents, 1);
  // The same s still held "docs,tools" from the parse before, so the empty text shows that a
  // second parse replaces the old list.
  EXPECT_STREQ(s.Components, "");
  // A switch that takes no value is refused when it is given one, as with /S=1.
  EXPECT_EQ(ParseInstallSwitches("/NODESKTOP=1", &s), 0);
}

TEST(Switches, TooLongAFolderIsRefusedNotCut) {
  // The folder is "C:\" and then as many letters as the capacity, three characters over it, so the
  // case holds whatever the capacity is set to.
  std::string tail = "/D=C:\\" + std::string(INSTALL_SWITCH_PATH_CAPACITY, 'a');
  InstallSwitches s;
  EXPECT_EQ(ParseInstallSwitches(tail.c_str(), &s), 0);
  // Nothing of the long path may remain: its first part would be a valid path to some other
  // folder.
  EXPECT_STREQ(s.Folder, "");
  EXPECT_NE(std::string(s.Error).find("too long"), std::string::npos);
}

// The scope a user or a deployment tool asks for, the switch that closes programs, and the
// mark of a run started again; the last of /CURRENTUSER and /ALLUSERS counts, so that a tail
// started again can put its own after the caller's.
TEST(Switches, ScopeCloseAndRelaunchedMark) {
  struct Case {
    const char* tail;
    InstallScope scope;
    // folderAt is the index in the tail where /D= begins, or -1 without one. In "/S /D=C:\A
    // /ALLUSERS" the slash of /D= is character 3, and the scope stays unset because /ALLUSERS
    // belongs to the folder's text.
    int close, relaunched, folderAt;
  };
  for (const Case& c :
       {Case{"/S", ScopeUnset, 0, 0, -1}, Case{"/currentuser /S", ScopeUser, 0, 0, -1},
        Case{"/ALLUSERS /CLOSEAPPLICATIONS", ScopeMachine, 1, 0, -1},
        Case{"/ALLUSERS /CURRENTUSER", ScopeUser, 0, 0, -1},
        Case{"/CURRENTUSER /RELAUNCHED /ALLUSERS", ScopeMachine, 0, 1, -1},
        Case{"/S /D=C:\\A /ALLUSERS", ScopeUnset, 0, 0, 3}}) {
    SCOPED_TRACE(c.tail);
    InstallSwitches s;
    // An ASSERT ends the whole test and not just this turn of the loop, so the cases after a
    // failing one do not run.
    ASSERT_EQ(ParseInstallSwitches(c.tail, &s), 1) << s.Error;
    EXPECT_EQ(s.Scope, c.scope);
    EXPECT_EQ(s.CloseApplications, c.close);
    EXPECT_EQ(s.Relaunched, c.relaunched);
    EXPECT_EQ(s.FolderSwitchAt, c.folderAt);
  }
}

// The tail of the installer started again: the caller's switches kept, the scope chosen and the
// mark before a /D= that must stay last.
TEST(Switches, RelaunchTailKeepsTheCallersSwitchesAndDEndsIt) {
  struct Case {
    const char* tail;
    InstallScope scope;
    const char* expected;
  };
  // A scope switch that already says the right thing is not repeated: "/S /ALLUSERS" gains only
  // the mark. One that says the other scope stays, and the new one goes after it, where it wins as
  // the last. Blanks before /D= and an empty tail leave no stray space at the front.
  for (const Case& c : {
           Case{"", ScopeMachine, "/ALLUSERS /RELAUNCHED"},
           Case{"/S /LOG=\"C:\\a b.log\"", ScopeMachine,
                "/S /LOG=\"C:\\a b.log\" /ALLUSERS /RELAUNCHED"},
           Case{"/S /CURRENTUSER /D=C:\\My App", ScopeMachine,
                "/S /CURRENTUSER /ALLUSERS /RELAUNCHED /D=C:\\My App"},
           Case{"  /D=C:\\A", ScopeUser, "/CURRENTUSER /RELAUNCHED /D=C:\\A"},
           Case{"/S /ALLUSERS", ScopeMachine, "/S /ALLUSERS /RELAUNCHED"},
       }) {
    SCOPED_TRACE(c.tail);
    InstallSwitches parsed, again;
    ASSERT_EQ(ParseInstallSwitches(c.tail, &parsed), 1) << parsed.Error;
    char out[200];
    ASSERT_EQ(RelaunchTail(c.tail, c.scope, out, sizeof out), 1);
    EXPECT_STREQ(out, c.expected);
    // What the second run reads: the scope chosen, the mark, the folder.
    ASSERT_EQ(ParseInstallSwitches(out, &again), 1) << again.Error;
    EXPECT_EQ(again.Scope, c.scope);
    EXPECT_EQ(again.Relaunched, 1);
    EXPECT_EQ(again.Log, parsed.Log);
    EXPECT_STREQ(again.Folder, parsed.Folder);
  }
  // This tail is 8 + 150 + 4 = 162 characters, more than the 160 of the buffer even before the
  // scope and the mark add 22.
  const std::string tail = "/LOG=C:\\" + std::string(150, 'a') + ".log";
  char small[160];
  EXPECT_EQ(RelaunchTail(tail.c_str(), ScopeMachine, small, sizeof small), 0) << "refused, not cut";
}

// Which hives a run trusts for the installed scope, and what it takes when none holds the id.
TEST(Scope, PlanLooksOnlyWhereTheRunMayTrust) {
  struct Case {
    const char* label;
    InstallScope package, asked;
    int elevated;
    // The order counts: it is the order in which the hives are looked in.
    std::vector<InstallScope> places;
    InstallScope fallback;
    const char* problem;
  };
  for (const Case& c : {
           Case{"user package", ScopeUser, ScopeUnset, 0, {ScopeUser}, ScopeUser, nullptr},
           Case{"machine package",
                ScopeMachine,
                ScopeUnset,
                1,
                {ScopeMachine},
                ScopeMachine,
                nullptr},
           Case{"machine package, /ALLUSERS",
                ScopeMachine,
                ScopeMachine,
                1,
                {ScopeMachine},
                ScopeMachine,
                nullptr},
           Case{"user package, /ALLUSERS",
                ScopeUser,
                ScopeMachine,
                0,
                {ScopeUser},
                ScopeUser,
                "current user only"},
           Case{"machine package, /CURRENTUSER",
                ScopeMachine,
                ScopeUser,
                1,
                {ScopeMachine},
                ScopeMachine,
                "all users only"},
           // Both: the switch decides and only its own hive is read.
           Case{"both, /CURRENTUSER", ScopeBoth, ScopeUser, 1, {ScopeUser}, ScopeUser, nullptr},
           Case{"both, /ALLUSERS",
                ScopeBoth,
                ScopeMachine,
                0,
                {ScopeMachine},
                ScopeMachine,
                nullptr},
           // No choice: an install there decides, the run's own kind first; none is a user
           // install.
           Case{"both, unelevated",
                ScopeBoth,
                ScopeUnset,
                0,
                {ScopeUser, ScopeMachine},
                ScopeUser,
                nullptr},
           Case{"both, elevated",
                ScopeBoth,
                ScopeUnset,
                1,
                {ScopeMachine, ScopeUser},
                ScopeUser,
                nullptr},
       }) {
    SCOPED_TRACE(c.label);
    ScopePlan plan = PlanScope(c.package, c.asked, c.elevated);
    // Only the first PlaceCount entries of Places are compared, for their number as well as their
    // order.
    EXPECT_EQ(std::vector<InstallScope>(plan.Places, plan.Places + plan.PlaceCount), c.places);
    EXPECT_EQ(plan.Fallback, c.fallback);
    // A null Problem is turned into an empty text first, since a std::string must not be built
    // from a null pointer. The case then fails instead of crashing.
    if (c.problem)
      EXPECT_NE(std::string(plan.Problem ? plan.Problem : "").find(c.problem), std::string::npos);
    else
      EXPECT_EQ(plan.Problem, nullptr) << plan.Problem;
  }
  // An empty text means the user scope, but an unknown word gives ScopeUnset and does not fall
  // back to that default.
  EXPECT_EQ(ScopeFromText(""), ScopeUser);
  EXPECT_EQ(ScopeFromText("both"), ScopeBoth);
  EXPECT_EQ(ScopeFromText("machine"), ScopeMachine);
  EXPECT_EQ(ScopeFromText("everyone"), ScopeUnset);
}

// The relaunched mark is what prevents an endless chain: a machine install without rights starts
// again once, and if the second run still lacks them the step is ElevationMissing. A user install
// needs no elevation whatever the flags say.
TEST(Scope, OnlyAnUnelevatedMachineInstallStartsAgainAndOnlyOnce) {
  struct Case {
    InstallScope scope;
    int elevated, relaunched;
    ElevationStep step;
  };
  for (const Case& c :
       {Case{ScopeUser, 0, 0, ElevationNotNeeded}, Case{ScopeUser, 1, 0, ElevationNotNeeded},
        Case{ScopeUser, 0, 1, ElevationNotNeeded}, Case{ScopeMachine, 1, 0, ElevationNotNeeded},
        Case{ScopeMachine, 1, 1, ElevationNotNeeded}, Case{ScopeMachine, 0, 0, ElevationRelaunch},
        Case{ScopeMachine, 0, 1, ElevationMissing}}) {
    SCOPED_TRACE(testing::Message()
                 << c.scope << " elevated " << c.elevated << " relaunched " << c.relaunched);
    EXPECT_EQ(ElevationFor(c.scope, c.elevated, c.relaunched), c.step);
  }
}

TEST(Programs, NamesReadAsASentenceAndAreCutAtANamesEnd) {
  struct Case {
    std::vector<const char*> names;
    size_t capacity;
    const char* expected;
  };
  // With 14 characters, "Alpha, Beta" would fit, but "Alpha, Beta, ..." needs 17 with its end, so
  // the list stops after Alpha, which needs 11. A single name that does not fit gives an empty
  // text, not a piece of the name.
  for (const Case& c :
       {Case{{"Example App"}, 100, "Example App"},
        Case{{"Example App", "Notepad"}, 100, "Example App and Notepad"},
        Case{{"A", "B", "C"}, 100, "A, B and C"},
        Case{{"Alpha", "Beta", "Gamma"}, 14, "Alpha, ..."}, Case{{"Alpha"}, 4, ""}}) {
    char out[100];
    // The function is told the case's capacity, not the buffer's real size, so no case may give
    // more than 100.
    ProgramNamesText(c.names.data(), c.names.size(), out, c.capacity);
    EXPECT_STREQ(out, c.expected);
  }
}

struct VersionCase {
  const char* left;
  const char* right;
  int order;
};

class Versions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(Versions, CompareAsPeopleReadThem) {
  const VersionCase& c = GetParam();
  // Only the sign of the result counts, so the comparison may return any negative or positive
  // number.
  auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  EXPECT_EQ(sign(CompareVersions(c.left, c.right)), c.order) << c.left << " vs " << c.right;
  // Each pair is also compared the other way round, so a pair is listed once and a one-sided rule
  // still shows.
  EXPECT_EQ(sign(CompareVersions(c.right, c.left)), -c.order) << c.right << " vs " << c.left;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, Versions,
    ::testing::Values(VersionCase{"1.0", "1.0", 0}, VersionCase{"1.0", "2.0", -1},
                      VersionCase{"1.10", "1.9", 1}, VersionCase{"2", "2.0.0", 0},
                      VersionCase{"2.0.1", "2.0", 1}, VersionCase{"1.02", "1.2", 0},
                      VersionCase{"10.0", "9.99", 1}, VersionCase{"1.0b", "1.0a", 1},
                      VersionCase{"", "0", 0}, VersionCase{"", "0.1", -1}));

struct FolderCase {
  const wchar_t* folder;
  FolderVerdict verdict;
};

class Folders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(Folders, RefuseWhatNoInstallMayTake) {
  // The members are set by position: the Windows folder, the user's profile, then the folder that
  // holds the profiles. The last two share the verdict FolderProfile.
  ForbiddenFolders forbidden = {L"C:\\Windows", L"C:\\Users\\ann", L"C:\\Users"};
  EXPECT_EQ(CheckInstallFolder(GetParam().folder, &forbidden), GetParam().verdict);
}

// Only the forbidden folder itself is refused, whatever its case or closing backslash; folders
// below it are accepted. A network share's root counts as a drive root. "C:App" is not absolute,
// since Windows reads it from the drive's current folder. A ".." is refused, not resolved:
// C:\Apps\..\Windows would otherwise reach C:\Windows under another spelling.
INSTANTIATE_TEST_SUITE_P(
    Paths, Folders,
    ::testing::Values(
        FolderCase{L"C:\\Program Files\\App", FolderAccepted},
        FolderCase{L"d:\\Apps\\App\\", FolderAccepted},
        FolderCase{L"\\\\server\\share\\App", FolderAccepted},
        FolderCase{L"C:\\Users\\ann\\AppData\\Local\\Programs\\App", FolderAccepted},
        FolderCase{L"C:\\Windows\\App", FolderAccepted}, FolderCase{L"C:\\", FolderDriveRoot},
        FolderCase{L"C:", FolderDriveRoot}, FolderCase{L"e:\\\\", FolderDriveRoot},
        FolderCase{L"\\\\server\\share", FolderDriveRoot},
        FolderCase{L"\\\\server\\share\\", FolderDriveRoot},
        FolderCase{L"c:\\windows", FolderWindows}, FolderCase{L"C:\\WINDOWS\\", FolderWindows},
        FolderCase{L"C:\\Users\\Ann", FolderProfile}, FolderCase{L"C:\\Users", FolderProfile},
        FolderCase{L"App", FolderNotAbsolute}, FolderCase{L"\\App", FolderNotAbsolute},
        FolderCase{L"C:App", FolderNotAbsolute}, FolderCase{L"C:\\A|B", FolderBadName},
        FolderCase{L"C:\\Apps\\..\\Windows", FolderBadName},
        FolderCase{L"C:\\Apps\\.", FolderBadName}));

TEST(Folders, ProductNamesBecomeOneFolderName) {
  wchar_t name[64];
  // Each character that a file name cannot hold becomes one underscore, and the dot and blank at
  // the end go, since Windows drops them from names itself. A name with nothing left, such as
  // "...", becomes "Product".
  ProductFolderName(L"My: App/2 *beta*. ", name, 64);
  EXPECT_STREQ(name, L"My_ App_2 _beta_");
  ProductFolderName(L"...", name, 64);
  EXPECT_STREQ(name, L"Product");
  ProductFolderName(L"Приложение 日本", name, 64);
  EXPECT_STREQ(name, L"Приложение 日本");
  // The capacity counts the closing zero: 4 leaves room for three letters.
  ProductFolderName(L"abcdef", name, 4);
  EXPECT_STREQ(name, L"abc");
}

// A per-user install run as SYSTEM (a management agent's default) would install into SYSTEM's
// own profile: it is refused with the cause and both fixes; every other account and scope runs.
TEST(Scope, APerUserInstallRefusesToRunAsSystem) {
  const std::string refused =
      "scope user run as SYSTEM: deploy it in the user's context or build it with --scope machine";
  struct {
    int machine;
    const wchar_t* sid;
    std::string problem;
  } cases[] = {
      {0, L"S-1-5-18", refused},
      {1, L"S-1-5-18", ""},
      {0, L"S-1-5-21-1004336348-1177238915-682003330-1001", ""},
      {0, L"S-1-5-19", ""},  // LOCAL SERVICE has a profile of its own
      {0, L"S-1-5-180", ""},
      {0, nullptr, ""},
  };
  // An empty text means the run may go on. The SID is compared whole: S-1-5-180 begins like
  // SYSTEM's S-1-5-18 and is still let through, and so is an account whose SID is null.
  for (const auto& c : cases) EXPECT_EQ(ScopeRunProblem(c.machine, c.sid), c.problem);
}

}  // namespace
