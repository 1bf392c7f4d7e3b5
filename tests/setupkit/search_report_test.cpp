// inspect on signed layouts: the certificate table, where the searched bytes end, the bytes
// after the trailer, and the trailer out of reach. The packages are packed behind a stub with
// a PE header and given a table the way a signing tool appends one.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "bootstrap/core/trailer.h"
#include "tests/support/certificate_table.h"
#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tools/package/package_writer.h"

namespace {

void Append(Bytes* file, size_t count) { file->insert(file->end(), count, 0x5A); }

struct Layout {
  Bytes file;
  long trailerOffset = 0;
};

struct ReportCase {
  const char* name;
  std::function<void(Layout*)> change;  // applied to the packed file
  int status;
  bool tableNamed;  // certificate_table is not null
  bool tableEndsFile;
  long searchEndFromEnd;           // file size minus search_end, when the trailer is found
  std::vector<std::string> texts;  // in the text report, or in the message for status 2
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class InspectSearch : public testing::TestWithParam<ReportCase> {
 protected:
  void SetUp() override { RequireToolUnderTest(); }
  Layout Packed() {
    Bytes stub = MinimalPeHeader();
    stub.resize(1000, 0);
    setupkit::PackOptions options;
    options.stubPath = dir_.Write("stub.exe", stub);
    options.enginePath = dir_.Write("engine.dll", BuildPeImage());
    options.dataPath = dir_.Write("data.bin", Filler(1001, 40));
    options.outputPath = dir_.Path("packed.exe");
    options.check = false;  // a header alone, no whole program
    setupkit::Outcome outcome = setupkit::Pack(options, nullptr);
    EXPECT_TRUE(outcome.ok()) << outcome.error;
    Layout layout;
    layout.file = ReadFileBytes(options.outputPath);
    layout.trailerOffset = static_cast<long>(layout.file.size() - kTrailerSize);
    return layout;
  }
  ScratchDir dir_;
};

TEST_P(InspectSearch, ReportsTheWindowAndWhatLiesOutOfReach) {
  const ReportCase& c = GetParam();
  Layout layout = Packed();
  c.change(&layout);
  std::string path = dir_.Write("case.exe", layout.file);
  ToolRun text = RunSetupkit({"inspect", path});
  ToolRun json = RunSetupkit({"inspect", path, "--json"});
  EXPECT_EQ(text.status, c.status) << text.out << text.err;
  EXPECT_EQ(json.status, c.status);
  for (const std::string& part : c.texts)
    EXPECT_TRUE(Contains(c.status == 2 ? text.err : text.out, part)) << part << "\n"
                                                                     << text.out << text.err;
  if (c.status == 2) return;

  nlohmann::json report = nlohmann::json::parse(json.out);
  long size = static_cast<long>(layout.file.size());
  EXPECT_EQ(report["trailer_offset"], layout.trailerOffset);
  EXPECT_EQ(report["search_end"], size - c.searchEndFromEnd);
  EXPECT_EQ(report["bytes_after_trailer"],
            size - c.searchEndFromEnd - layout.trailerOffset - kTrailerSize);
  ASSERT_EQ(report["certificate_table"].is_null(), !c.tableNamed) << json.out;
  if (c.tableNamed) {
    uint32_t tableOffset = 0;
    uint32_t tableSize = 0;
    GetCertificateEntry(layout.file, &tableOffset, &tableSize);
    EXPECT_EQ(report["certificate_table"]["offset"], tableOffset);
    EXPECT_EQ(report["certificate_table"]["size"], tableSize);
    EXPECT_EQ(report["certificate_table"]["ends_at_end"], c.tableEndsFile);
  }
}

// A table of size bytes at the end, after the signing tool's padding.
std::function<void(Layout*)> Signed(size_t size, size_t appendedBefore = 0,
                                    size_t appendedAfter = 0) {
  return [=](Layout* layout) {
    Append(&layout->file, appendedBefore);
    AppendCertificateTable(&layout->file, Filler(size, 9));
    Append(&layout->file, appendedAfter);
  };
}

const long kSmallTable = 1456;

INSTANTIATE_TEST_SUITE_P(
    Cases, InspectSearch,
    testing::Values(
        ReportCase{
            "Unsigned",
            [](Layout*) {},
            0,
            false,
            false,
            0,
            {"certificate table:   none", "the last 20480 of the file", "bytes after trailer: 0"}},
        // bytes_after_trailer is the signing tool's padding here.
        ReportCase{"SignedOnce",
                   Signed(kSmallTable),
                   0,
                   true,
                   true,
                   kSmallTable,
                   {"ends at the end of the file", "the 20480 before the certificate table"}},
        ReportCase{"TableLargerThanTheWindow",
                   Signed(25984),
                   0,
                   true,
                   true,
                   25984,
                   {"size 25984, ends at the end of the file"}},
        ReportCase{"BytesAppendedAfterSigning",
                   Signed(kSmallTable, 0, 100),
                   0,
                   true,
                   false,
                   0,
                   {"100 bytes follow it", "the last 20480 of the file"}},
        ReportCase{"ForgedPastTheEnd",
                   [](Layout* l) {
                     SetCertificateEntry(&l->file, static_cast<uint32_t>(l->file.size() + 8), 8);
                   },
                   0,
                   true,
                   false,
                   0,
                   {"reaches past the end of the file"}},
        ReportCase{"AppendedThenOutOfReach",
                   [](Layout* l) { Append(&l->file, 30000); },
                   2,
                   false,
                   false,
                   0,
                   {"a well-formed trailer lies at offset", "9528 bytes out of reach",
                    "likely cause: bytes appended after the package"}},
        ReportCase{"SignedThenChanged",
                   Signed(kSmallTable, 0, 30000),
                   2,
                   true,
                   false,
                   0,
                   {"out of reach",
                    "likely cause: a signed package changed afterwards (30000 bytes follow"}},
        ReportCase{"AppendedThenSigned",
                   Signed(kSmallTable, 30000, 0),
                   2,
                   true,
                   true,
                   0,
                   {"out of reach",
                    "before the certificate table; likely cause: bytes appended after the "
                    "package before it was signed"}},
        ReportCase{"TableOverTheTrailer",
                   [](Layout* l) {
                     uint32_t size = static_cast<uint32_t>(l->file.size());
                     SetCertificateEntry(&l->file, size - 4, 4);
                   },
                   2,
                   false,
                   false,
                   0,
                   {"the 20480 bytes before its certificate table"}}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

}  // namespace
