// The install record's two homes through the kit's one reader: an uninstaller's data region, or
// the file beside an uninstaller whose data region is the mark that names its id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bootstrap/core/trailer.h"
#include "setupkit/install_record.h"
#include "tests/support/test_files.h"

namespace {

// A package whose data region is data exactly: stub filler, data, trailer.
Bytes PackageOf(const std::string& data) {
  Bytes b(kScanSize + data.size() + kTrailerSize, 0x4D);
  std::copy(data.begin(), data.end(), b.begin() + kScanSize);
  PackageTrailer trailer = {16, kScanSize, 0, 0, {}};
  FormatTrailer(&trailer, &b[kScanSize + data.size()]);
  return b;
}

std::string RecordOf(const std::string& id) {
  return std::string(SetupKitInstallRecordMagic) + "id=" + id +
         "\nfolder=C:\\Apps\\Example\nfile=" + std::string(64, 'a') + " 5 bin\\app.exe\n";
}

std::string Mark(const std::string& id) {
  size_t size = 0;
  char* text = SetupKitFormatUninstallerMark(id.c_str(), &size);
  std::string mark(text, size);
  std::free(text);
  return mark;
}

TEST(KitRecord, IsTakenFromBesideTheUninstallerOnlyWhenItNamesItsId) {
  struct Case {
    const char* label;
    std::string data;    // the package's data region
    bool hasBeside;      // a file lies beside it
    std::string beside;  // its text
    SetupKitRecordStatus status;
  };
  const std::string own = RecordOf("Example");
  const std::vector<Case> cases = {
      {"its own record", Mark("Example"), true, own, SetupKitRecordRead},
      {"another id's", Mark("Example"), true, RecordOf("Other"), SetupKitRecordDamaged},
      {"an id the mark's begins with", Mark("Example"), true, RecordOf("Exam"),
       SetupKitRecordDamaged},
      {"an id that begins with the mark's", Mark("Exam"), true, own, SetupKitRecordDamaged},
      {"a malformed record", Mark("Example"), true, "setupkit-install-record 1\nid=Example\n",
       SetupKitRecordDamaged},
      {"no file beside", Mark("Example"), false, "", SetupKitRecordDamaged},
      {"the record in the data region", own, true, "ignored", SetupKitRecordRead},
      {"a payload", "SKPayld\x1a and more", true, own, SetupKitNoRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFile file(PackageOf(c.data));
    SetupKitPackage package;
    ASSERT_EQ(SetupKitOpenPackage(file.path().c_str(), &package), 1);
    SetupKitInstallRecord record;
    EXPECT_EQ(SetupKitReadRecordBeside(&package, c.hasBeside ? c.beside.data() : nullptr,
                                       c.beside.size(), &record),
              c.status);
    if (c.status == SetupKitRecordRead) {
      EXPECT_EQ(std::string(record.Id), "Example");
      EXPECT_EQ(record.FileCount, 1u);
      SetupKitFreeInstallRecord(&record);
    } else {
      EXPECT_EQ(record.Storage, nullptr) << "nothing is kept of a record refused";
    }
    SetupKitClosePackage(&package);
  }
}

// The data region alone: the mark says that the record lies beside.
TEST(KitRecord, TheDataRegionOfAMarkedUninstallerSaysTheRecordIsBeside) {
  ScratchFile file(PackageOf(Mark("Example")));
  SetupKitPackage package;
  ASSERT_EQ(SetupKitOpenPackage(file.path().c_str(), &package), 1);
  SetupKitInstallRecord record;
  EXPECT_EQ(SetupKitReadInstallRecord(&package, &record), SetupKitRecordBeside);
  SetupKitClosePackage(&package);
}

}  // namespace
