// The install record: every field through its text and back, the records older engines wrote,
// and what is no record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "setupkit/install_record.h"

namespace {

TEST(Record, RoundTripsEveryField) {
  SetupKitRecordFile files[2] = {};
  files[0].Path = "bin\\app.exe";
  files[0].Size = 12345678901ull;
  files[0].ModifiedTime = 133000000000000000ull;
  for (int i = 0; i < 32; ++i) files[0].Sha256[i] = static_cast<unsigned char>(i * 7);
  files[1].Path = "данные\\zażółć 日本.txt";
  files[1].Size = 0;
  const char* dirs[] = {"bin", "данные"};
  const char* links[] = {"C:\\Start\\App.lnk"};
  SetupKitInstallRecord in = {};
  in.Id = "app";
  in.Product = "App";
  in.Version = "2.0";
  in.Publisher = "Maker";
  in.Scope = "machine";
  in.Arch = "x64";
  in.Folder = "C:\\Program Files\\App";
  in.Run = "bin\\app.exe";
  in.CreatedFolder = 3;  // the folder and two above it
  in.FileCount = 2;
  in.Files = files;
  in.DirCount = 2;
  in.Dirs = dirs;
  in.ShortcutCount = 1;
  in.Shortcuts = links;
  const char* paths[] = {"C:\\Program Files\\App\\bin"};
  const char* associations[] = {".txt=App.Text", ".log=App.Log"};
  const char* protocols[] = {"app"};
  in.PathCount = 1;
  in.Paths = paths;
  in.AssociationCount = 2;
  in.Associations = associations;
  in.ProtocolCount = 1;
  in.Protocols = protocols;
  in.HasDesktop = 1;
  in.Desktop = 0;
  in.Components = "docs,tools";
  size_t size = 0;
  char* text = SetupKitFormatInstallRecord(&in, &size);
  ASSERT_NE(text, nullptr);
  SetupKitInstallRecord out;
  ASSERT_EQ(SetupKitParseInstallRecord(text, size, &out), 1) << text;
  free(text);
  EXPECT_STREQ(out.Id, "app");
  EXPECT_STREQ(out.Product, "App");
  EXPECT_STREQ(out.Version, "2.0");
  EXPECT_STREQ(out.Publisher, "Maker");
  EXPECT_STREQ(out.Scope, "machine");
  EXPECT_STREQ(out.Arch, "x64");
  EXPECT_STREQ(out.Folder, "C:\\Program Files\\App");
  EXPECT_STREQ(out.Run, "bin\\app.exe");
  EXPECT_EQ(out.CreatedFolder, 3);
  ASSERT_EQ(out.FileCount, 2u);
  EXPECT_STREQ(out.Files[0].Path, "bin\\app.exe");
  EXPECT_EQ(out.Files[0].Size, 12345678901ull);
  EXPECT_EQ(memcmp(out.Files[0].Sha256, files[0].Sha256, 32), 0);
  EXPECT_EQ(out.Files[0].ModifiedTime, 133000000000000000ull);
  EXPECT_STREQ(out.Files[1].Path, "данные\\zażółć 日本.txt");
  EXPECT_EQ(out.Files[1].ModifiedTime, 0u);
  ASSERT_EQ(out.DirCount, 2u);
  EXPECT_STREQ(out.Dirs[1], "данные");
  ASSERT_EQ(out.ShortcutCount, 1u);
  EXPECT_STREQ(out.Shortcuts[0], "C:\\Start\\App.lnk");
  ASSERT_EQ(out.PathCount, 1u);
  EXPECT_STREQ(out.Paths[0], "C:\\Program Files\\App\\bin");
  ASSERT_EQ(out.AssociationCount, 2u);
  EXPECT_STREQ(out.Associations[1], ".log=App.Log");
  ASSERT_EQ(out.ProtocolCount, 1u);
  EXPECT_STREQ(out.Protocols[0], "app");
  EXPECT_EQ(out.HasDesktop, 1);
  EXPECT_EQ(out.Desktop, 0);
  EXPECT_STREQ(out.Components, "docs,tools");
  SetupKitFreeInstallRecord(&out);
}

// A record written before the files' times were kept reads with no time, and so does a file
// line without its time line.
TEST(Record, ARecordWithoutTimesStillReads) {
  const std::string digest(64, 'a');
  const std::string text = "setupkit-install-record 1\nid=a\nfolder=C:\\A\nfile=" + digest +
                           " 3 a.txt\nfile=" + digest + " 4 b.txt\ntime=42\n";
  SetupKitInstallRecord r;
  ASSERT_EQ(SetupKitParseInstallRecord(text.data(), text.size(), &r), 1);
  ASSERT_EQ(r.FileCount, 2u);
  EXPECT_EQ(r.Files[0].ModifiedTime, 0u);
  EXPECT_EQ(r.Files[1].ModifiedTime, 42u);
  SetupKitFreeInstallRecord(&r);
}

// A record of an engine before the tasks: no task lines, no choices; it reads as one that made
// none, so that an upgrade from it takes the defaults.
TEST(Record, AnOlderRecordHasNoTasks) {
  const char text[] = "setupkit-install-record 1\nid=a\nfolder=C:\\A\nshortcut=C:\\S\\A.lnk\n";
  SetupKitInstallRecord r;
  ASSERT_EQ(SetupKitParseInstallRecord(text, strlen(text), &r), 1);
  EXPECT_EQ(r.PathCount + r.AssociationCount + r.ProtocolCount, 0u);
  EXPECT_EQ(r.HasDesktop, 0);
  EXPECT_EQ(r.Components, nullptr);
  SetupKitFreeInstallRecord(&r);
}

TEST(Record, RefusesWhatIsNoRecord) {
  const std::string digest(64, 'a');
  const char* texts[] = {
      "",
      "setupkit-install-record 2\nid=a\nfolder=C:\\A\n",  // a version this one does not read
      "setupkit-install-record 1\nfolder=C:\\A\n",        // no id
      "setupkit-install-record 1\nid=a\n",                // no folder
      "setupkit-install-record 1\nid=a\nfolder=C:\\A\nno equals sign\n",
  };
  for (const char* text : texts) {
    SetupKitInstallRecord r;
    EXPECT_EQ(SetupKitParseInstallRecord(text, strlen(text), &r), 0) << text;
  }
  const std::string badFiles[] = {
      "file=" + digest.substr(0, 63) + " 1 a.txt",          // a digest too short
      "file=" + digest + " x a.txt",                        // no size
      "file=" + digest + " 1 ",                             // no path
      "file=" + digest + " 99999999999999999999999 a.txt",  // a size past 64 bits
      "file=" + std::string(63, 'a') + "g 1 a.txt",         // not hex
      "time=133000000000000000",                            // a time of no file
      "file=" + digest + " 1 a.txt\ntime=13300x",           // a time that is no number
  };
  for (const std::string& line : badFiles) {
    std::string text = "setupkit-install-record 1\nid=a\nfolder=C:\\A\n" + line + "\n";
    SetupKitInstallRecord r;
    EXPECT_EQ(SetupKitParseInstallRecord(text.data(), text.size(), &r), 0) << line;
  }
  // A zero byte inside a line would cut a path short: refused.
  std::string cut = "setupkit-install-record 1\nid=a\nfolder=C:\\A\nfile=" + digest + " 1 a";
  cut += '\0';
  cut += "b\n";
  SetupKitInstallRecord r;
  EXPECT_EQ(SetupKitParseInstallRecord(cut.data(), cut.size(), &r), 0);
}

}  // namespace
