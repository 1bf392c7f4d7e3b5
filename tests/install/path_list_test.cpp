// The Path variable's list as the engine edits it: an entry added and removed again gives back
// the list it was, unit for unit, whatever its separators; the entry is found in any case.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "engines/install/path_list.h"

namespace {

int SameIgnoringCase(const wchar_t* a, size_t na, const wchar_t* b, size_t nb) {
  if (na != nb) return 0;
  for (size_t i = 0; i < na; ++i)
    if (std::towupper(a[i]) != std::towupper(b[i])) return 0;
  return 1;
}

std::wstring Add(const std::wstring& list, const std::wstring& entry) {
  std::wstring out(list.size() + entry.size() + 2, L'?');
  out.resize(AddPathEntry(list.data(), list.size(), entry.c_str(), out.data()));
  return out;
}

// The list without the last entry that is entry; the list itself when there is none.
std::wstring Remove(const std::wstring& list, const std::wstring& entry) {
  size_t start = 0, length = 0;
  if (!FindPathEntry(list.data(), list.size(), entry.c_str(), SameIgnoringCase, &start, &length))
    return list;
  std::wstring out(list.size(), L'?');
  out.resize(RemovePathEntry(list.data(), list.size(), start, length, out.data()));
  return out;
}

TEST(PathList, AddedThenRemovedGivesTheListBack) {
  struct Case {
    const wchar_t* list;
    const wchar_t* added;  // the list with C:\App\bin added
  } cases[] = {
      {L"", L"C:\\App\\bin"},
      {L"C:\\a", L"C:\\a;C:\\App\\bin"},
      {L"C:\\a;", L"C:\\a;C:\\App\\bin;"},
      {L"C:\\a;;%SystemRoot%\\system32", L"C:\\a;;%SystemRoot%\\system32;C:\\App\\bin"},
      {L";", L";C:\\App\\bin;"},
      {L"C:\\a;;", L"C:\\a;;C:\\App\\bin;"},
  };
  for (const Case& c : cases) {
    std::wstring added = Add(c.list, L"C:\\App\\bin");
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(Remove(added, L"C:\\App\\bin"), c.list) << added.size();
  }
}

TEST(PathList, RemovesTheEntryAloneWhereverItStands) {
  struct Case {
    const wchar_t* list;
    const wchar_t* left;
  } cases[] = {
      // Entries added after it by others stay, and so does everything around it.
      {L"C:\\a;C:\\App\\bin;C:\\later", L"C:\\a;C:\\later"},
      {L"c:\\app\\BIN\\;C:\\a", L"C:\\a"},  // any case, a closing backslash
      {L"C:\\App\\bin", L""},
      // Only the whole entry: a folder below it or with a longer name is another's.
      {L"C:\\App\\bin\\tools;C:\\App\\binary", L"C:\\App\\bin\\tools;C:\\App\\binary"},
      // Twice: the last one goes, the one at its end, which the install added.
      {L"C:\\App\\bin;C:\\a;C:\\App\\bin", L"C:\\App\\bin;C:\\a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Remove(c.list, L"C:\\App\\bin"), c.left);
}

TEST(PathList, FindsNoEmptyOrPartialEntry) {
  size_t start = 0, length = 0;
  std::wstring list = L";;C:\\App;";
  EXPECT_FALSE(
      FindPathEntry(list.data(), list.size(), L"C:\\App\\bin", SameIgnoringCase, &start, &length));
  EXPECT_TRUE(
      FindPathEntry(list.data(), list.size(), L"C:\\APP", SameIgnoringCase, &start, &length));
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(length, 6u);
}

}  // namespace
