// A scripted stand-in for the platform functions, for host and Wine unit tests of the run.
// Windows paths map to flat files in a sandbox directory, every call is logged in order, and
// each service can be told to fail.
#ifndef SETUP_TESTS_FAKE_PLATFORM_H
#define SETUP_TESTS_FAKE_PLATFORM_H

#include <functional>
#include <set>
#include <string>
#include <vector>

struct FakeSystem {
  std::string sandbox = ".";

  std::string modulePath = "C:\\Disk1\\setup.exe";
  bool moduleQueryCut = false;  // the path does not fit the query
  // The exact narrow short forms of the program's path and the temporary directory; empty:
  // there is none that is exact and fits.
  std::string shortModulePath;
  std::string shortTempPath;

  std::string tempPath = "C:\\TEMP\\";
  std::string windowsDirectory = "C:\\WINDOWS";
  unsigned tempPathResult = 0;  // 0: the natural length; otherwise returned instead
  std::string tempFileName = "c:\\stp1A2B.tmp";

  std::set<std::string> unopenable;  // Windows paths whose fopen and creation fail
  // Entries that PlatformRemoveEntry cannot open as themselves (on Wine, a link of the Unix
  // side), so they stay; and names where the file made turns out to be a reparse point or to
  // have more than one link.
  std::set<std::string> keptEntries;
  std::set<std::string> linkedWhenMade;
  std::set<std::string> writesFail;  // Windows paths whose writes fail, as on a full disk
  bool callocFails = false;          // the next calloc in the core returns null
  bool guardFails = false;
  bool guardEndless = false;  // reads through the guard never reach an end
  std::function<void(const std::string& hostPath)> beforeGuard;  // runs just before the guard

  int deletesInUse = 0;      // the next deletes that fail as in use; -1: every one
  bool deleteFails = false;  // deletes fail for good

  bool loadFails = false;
  long loadError = 126;
  bool hasSetup = true;
  // The engine exports "SetupKitResult" (it reported through the kit), which returns this.
  bool reportsResult = false;
  int reportedResult = 0;

  // Observed.
  std::vector<std::string> calls;  // every platform call, in order
  std::vector<std::string> boxes;  // texts of the error boxes, in order
  std::string engineAtLoad;        // the engine file's bytes when it was loaded
  int openStreams = 0;             // streams opened through the platform and not yet closed
};

FakeSystem& Fake();
// Starts a new script with files under sandbox.
void ResetFake(const std::string& sandbox);
// The host file that stands for a Windows path.
std::string HostPath(const std::string& windowsPath);
// The calls logged with the given prefix, in order ("Load", "Delete", "Box", ...).
std::vector<std::string> CallsNamed(const std::string& prefix);

#endif
