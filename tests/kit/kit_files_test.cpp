// The kit's file services for engines on Windows: the \\?\ form, the folder maker, a file's
// digest and the package copy, on real files.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bootstrap/core/trailer.h"
#include "setupkit/files.h"
#include "tests/support/test_files.h"

namespace {

std::wstring Taken(wchar_t* text) {
  std::wstring result = text ? text : L"(null)";
  free(text);
  return result;
}

std::wstring ScratchFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + L"kit-files-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

void WriteFileW(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

std::string ReadFileW(const std::wstring& path) {
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  char buffer[256];
  DWORD got = 0;
  if (h == INVALID_HANDLE_VALUE) return "(missing)";
  ReadFile(h, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(h);
  return std::string(buffer, got);
}

TEST(KitFiles, GivesEveryFullPathItsLongForm) {
  struct {
    const wchar_t* path;
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\Program Files\\A", L"\\\\?\\C:\\Program Files\\A"},
      {L"\\\\server\\share\\A", L"\\\\?\\UNC\\server\\share\\A"},
      {L"\\\\?\\C:\\A", L"\\\\?\\C:\\A"},
      {L"\\\\?\\UNC\\server\\share\\A", L"\\\\?\\UNC\\server\\share\\A"},
  };
  for (const auto& c : cases) EXPECT_EQ(Taken(SetupKitLongPathW(c.path)), c.expected);
}

// Each folder made is listed in the form given, highest first; one already there is not; a
// file where a folder should be stops the making.
TEST(KitFiles, MakesMissingFoldersAndListsThem) {
  std::wstring root = ScratchFolder();
  struct {
    std::wstring path;
    std::vector<std::wstring> made;
    int ok;
  } cases[] = {
      {root + L"\\a\\b\\c", {root + L"\\a", root + L"\\a\\b", root + L"\\a\\b\\c"}, 1},
      {root + L"\\a\\b\\d\\", {root + L"\\a\\b\\d"}, 1},
      {L"\\\\?\\" + root + L"\\e\\f",
       {L"\\\\?\\" + root + L"\\e", L"\\\\?\\" + root + L"\\e\\f"},
       1},
      {root + L"\\a", {}, 1},
      {root + L"\\file\\g", {}, 0},
  };
  HANDLE planted = CreateFileW((root + L"\\file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(planted, INVALID_HANDLE_VALUE);
  CloseHandle(planted);
  for (const auto& c : cases) {
    wchar_t* made[8] = {};
    size_t count = 0;
    EXPECT_EQ(SetupKitMakeFoldersW(c.path.c_str(), made, &count, 8), c.ok);
    std::vector<std::wstring> got;
    for (size_t i = 0; i < count; ++i) got.push_back(Taken(made[i]));
    EXPECT_EQ(got, c.made);
  }
  DeleteFileW((root + L"\\file").c_str());
  for (const wchar_t* folder : {L"\\a\\b\\c", L"\\a\\b\\d", L"\\a\\b", L"\\a", L"\\e\\f", L"\\e"})
    RemoveDirectoryW((root + folder).c_str());
  RemoveDirectoryW(root.c_str());
}

// A file made new never opens what stands at its name; an entry is removed as itself, a
// read-only file and an empty folder included, a folder with something in it kept.
TEST(KitFiles, CreatesNewAndRemovesEntriesAsThemselves) {
  std::wstring root = ScratchFolder();
  std::wstring taken = root + L"\\taken.txt", fresh = root + L"\\fresh.txt";
  WriteFileW(taken, "someone's");
  HANDLE h = SetupKitCreateNewFileW(taken.c_str(), GENERIC_WRITE, 0, nullptr, 0);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadFileW(taken), "someone's");

  h = SetupKitCreateNewFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetupKitHandleIsAtW(h, root.c_str(), L"FRESH.TXT"), 1) << "letters in any case";
  EXPECT_EQ(SetupKitHandleIsAtW(h, root.c_str(), L"taken.txt"), 0);
  EXPECT_EQ(SetupKitHandleIsAtW(h, (root + L"\\sub").c_str(), L"fresh.txt"), 0);
  // The folder's final path asked once serves as the folder itself.
  wchar_t* top = SetupKitFolderFinalPathW(root.c_str());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(SetupKitHandleIsUnderW(h, top, L"FRESH.TXT"), 1);
  EXPECT_EQ(SetupKitHandleIsUnderW(h, top, L"taken.txt"), 0);
  EXPECT_EQ(SetupKitHandleIsUnderW(h, nullptr, L"fresh.txt"), 0);
  free(top);
  EXPECT_EQ(SetupKitFolderFinalPathW((root + L"\\missing").c_str()), nullptr);
  CloseHandle(h);

  SetFileAttributesW(taken.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(SetupKitRemoveEntryW(taken.c_str()), 1);
  EXPECT_EQ(GetFileAttributesW(taken.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(SetupKitRemoveEntryW(taken.c_str()), 1) << "nothing there";

  std::wstring folder = root + L"\\folder";
  EXPECT_EQ(SetupKitCreateNewFolderW(folder.c_str(), nullptr), 1);
  EXPECT_EQ(SetupKitCreateNewFolderW(folder.c_str(), nullptr), 0) << "made already";
  MoveFileW(fresh.c_str(), (folder + L"\\fresh.txt").c_str());
  EXPECT_EQ(SetupKitRemoveEntryW(folder.c_str()), 0) << "not empty";
  EXPECT_EQ(SetupKitRemoveEntryW((folder + L"\\fresh.txt").c_str()), 1);
  EXPECT_EQ(SetupKitRemoveEntryW(folder.c_str()), 1);
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  RemoveDirectoryW(root.c_str());
}

// The copy keeps the source's stub and engine, holds the new data as its whole region and no
// stored name, and is found as every package is.
TEST(KitFiles, APackageCopyHoldsTheNewDataAndNoStoredName) {
  Bytes source(6000, 0x4D);
  source.resize(6300, 0xE5);
  const char* oldData = "old data";
  source.insert(source.end(), oldData, oldData + 8);
  uint32_t nameOffset = static_cast<uint32_t>(source.size());
  source.insert(source.end(), {'s', '.', 'e', 'x', 'e', 0});
  source.resize(kScanSize, 0);
  PackageTrailer trailer = {6000, 6300, 0x1234, nameOffset, {}};
  unsigned char stored[kTrailerSize];
  FormatTrailer(&trailer, stored);
  source.insert(source.end(), stored, stored + kTrailerSize);
  ScratchFile file(source);
  SetupKitPackage package;
  ASSERT_EQ(SetupKitOpenPackage(file.path().c_str(), &package), 1);

  std::string data(kScanSize, 'r');
  std::wstring copy = ScratchFolder() + L"\\copy.exe";
  char why[128] = "";
  ASSERT_EQ(
      SetupKitWritePackageCopyW(&package, copy.c_str(), data.data(), data.size(), why, sizeof why),
      1)
      << why;
  SetupKitClosePackage(&package);
  unsigned char digest[32] = {};
  EXPECT_EQ(SetupKitFileSha256W(copy.c_str(), digest), 1);

  SetupKitPackage copied;
  ASSERT_EQ(SetupKitOpenPackageW(copy.c_str(), &copied), 1);
  EXPECT_EQ(copied.EngineOffset, 6000u);
  EXPECT_EQ(copied.DataOffset, 6300u);
  EXPECT_EQ(copied.EngineField2, 0x1234u);
  EXPECT_EQ(copied.HasStoredName, 0);
  ASSERT_EQ(copied.DataSize, data.size());
  std::string read(data.size(), 0);
  EXPECT_EQ(SetupKitReadData(&copied, 0, &read[0], read.size()), data.size());
  EXPECT_EQ(read, data);
  SetupKitClosePackage(&copied);
  DeleteFileW(copy.c_str());
  RemoveDirectoryW(copy.substr(0, copy.rfind(L'\\')).c_str());
}

}  // namespace
#endif
