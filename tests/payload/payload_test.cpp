// The writer and the kit's reader together: trees packed and unpacked exactly, in any script
// and past Windows' old path limit, the same bytes whatever the thread count, and the
// reader's callbacks, sink and memory limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kit/payload/payload_format.h"
#include "setupkit/texts.h"
#include "tests/payload/payload_fixture.h"
#include "tests/support/bitmap_builder.h"
#include "tools/host/folder_listing.h"
#include "tools/package/package_writer.h"

namespace fs = std::filesystem;

namespace {

// Packs scratch trees into memory, opens the bytes with the kit's reader and compares what comes
// out with what went in. The usual path runs from a ScratchTree through PackTree into a
// MemorySource, from there through OpenMemory to a handle, and by extraction into a second
// ScratchTree. The source is declared before the handle, so it outlives the handle that was given
// its address. Collected and Watch keep the state of the sink and of the callbacks, which reach it
// through a context pointer. The last test goes through a package file on disk instead.
struct TreeCase {
  const char* name;
  std::vector<std::pair<std::string, Bytes>> files;
  // Folders to make besides those the files' paths imply, so that empty ones are covered.
  std::vector<std::string> folders;
  uint32_t blockSize;
};

// Each folder adds 39 letters, a digit and a slash, so the path has 8 * 41 + 8 = 336 characters.
std::string LongPath() {
  // Past 260 characters: eight folders of 40 characters.
  std::string path;
  for (int i = 0; i < 8; ++i)
    path += std::string(39, static_cast<char>('a' + i)) + std::to_string(i) + "/";
  return path + "deep.txt";
}

std::vector<TreeCase> TreeCases() {
  // In files_across_block_edges the sizes set where the edges fall. 2.dll covers bytes 5000 to
  // 9095 and so crosses the edge at 8192 though it is just one block long; 3.txt is the single
  // byte at 9096; 4.txt crosses three more edges and ends at 21386, inside the sixth block.
  return {
      {"empty_tree", {}, {}, 4096},
      {"empty_files_and_folders", {{"a.txt", {}}, {"b/c.txt", {}}}, {"d/e", "f"}, 4096},
      {"one_file_over_many_blocks", {{"big.txt", TextBytes(300000, 1)}}, {}, 16384},
      {"incompressible_blocks_stored",
       {{"noise.bin", NoiseBytes(50000, 2)}, {"t.txt", TextBytes(7000, 3)}},
       {},
       8192},
      {"files_across_block_edges",
       {{"1.dll", NoiseBytes(5000, 4)},
        {"2.dll", TextBytes(4096, 5)},
        {"3.txt", TextBytes(1, 6)},
        {"4.txt", TextBytes(12289, 7)}},
       {},
       4096},
      {"scripts",
       {{"Кириллица/файл.txt", TextBytes(3000, 8)},
        {"Zażółć gęślą jaźń/łódź.txt", TextBytes(2000, 9)},
        {"中文目录/文件名.txt", TextBytes(1000, 10)},
        {"日本語/ファイル.dat", NoiseBytes(500, 11)}},
       {"Ελληνικά"},
       4096},
      {"long_path", {{LongPath(), TextBytes(5000, 12)}}, {}, 4096},
  };
}

// The fixture holds nothing: each case builds its own trees, so the cases can run in any order.
class PayloadRoundTrip : public ::testing::TestWithParam<TreeCase> {};

TEST_P(PayloadRoundTrip, ExtractsEveryFileExactly) {
  const TreeCase& c = GetParam();
  ScratchTree tree;
  for (const auto& [path, bytes] : c.files) tree.AddFile(path, bytes);
  for (const std::string& folder : c.folders) tree.AddFolder(folder);
  setupkit::PayloadOptions options;
  options.blockSize = c.blockSize;
  MemorySource source{PackTree(tree.root(), options)};
  SetupKitPayloadError error;
  SetupKitPayloadStatus status;
  PayloadHandle payload = OpenMemory(&source, &status, &error);
  ASSERT_EQ(status, SetupKitPayloadOk) << error.Message;
  const SetupKitPayloadInfo* info = SetupKitPayloadGetInfo(payload.get());
  // Folders are not counted here, so the empty tree must give 0.
  EXPECT_EQ(info->FileCount, c.files.size());

  ScratchTree out;
  ASSERT_EQ(SetupKitExtractPayload(payload.get(), out.rootText().c_str(), nullptr, &error),
            SetupKitPayloadOk)
      << error.Message;
  // Both sides are read back from disk in the same way, so paths in any script are compared in one
  // form.
  EXPECT_EQ(FilesUnder(out.root()), FilesUnder(tree.root()));
  // An empty folder has no file for the comparison above to notice, so folders are looked for by
  // themselves.
  for (const std::string& folder : c.folders)
    EXPECT_TRUE(fs::is_directory(out.At(folder))) << folder;
  EXPECT_EQ(source.outOfBounds, 0);
}

// The case's name becomes part of the test's name, where googletest takes letters, digits and
// underscores, so a new case must be named that way too.
INSTANTIATE_TEST_SUITE_P(Trees, PayloadRoundTrip, ::testing::ValuesIn(TreeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Payload, SameBytesWhateverTheThreadCount) {
  ScratchTree tree;
  // Sizes run from 9000 to 17547, each more than one block, so the files' edges fall at different
  // places in the blocks. Together they are 159282 bytes, or 20 blocks, which leaves work even for
  // 16 threads.
  for (int i = 0; i < 12; ++i)
    tree.AddFile("f" + std::to_string(i) + (i % 2 ? ".txt" : ".bin"), TextBytes(9000 + i * 777, i));
  setupkit::PayloadOptions options;
  options.blockSize = 8192;
  options.threads = 1;
  Bytes one = PackTree(tree.root(), options);
  for (unsigned threads : {2u, 5u, 16u}) {
    options.threads = threads;
    EXPECT_EQ(PackTree(tree.root(), options), one) << threads << " threads";
  }
  // And extracting on one thread or many gives the same files.
  for (unsigned threads : {1u, 7u}) {
    MemorySource source{one};
    PayloadHandle payload = OpenMemory(&source);
    ASSERT_TRUE(payload);
    ScratchTree out;
    SetupKitExtractOptions extract;
    // Fills in the defaults, so it must run before Threads is set.
    SetupKitInitExtractOptions(&extract);
    extract.Threads = threads;
    ASSERT_EQ(SetupKitExtractPayload(payload.get(), out.rootText().c_str(), &extract, nullptr),
              SetupKitPayloadOk);
    EXPECT_EQ(FilesUnder(out.root()), FilesUnder(tree.root()));
  }
}

TEST(Payload, FixedTimeGivesTheSamePackageForTouchedFiles) {
  ScratchTree tree;
  tree.AddFile("a.txt", TextBytes(100, 1));
  setupkit::TreeOptions fixed;
  fixed.fixedTime = 1700000000;
  Bytes before = PackTree(tree.root(), {}, fixed);
  // Moves the file's time back by 30 hours and leaves its bytes alone; a time taken from disk
  // would make the second package differ.
  fs::last_write_time(tree.At("a.txt"),
                      fs::last_write_time(tree.At("a.txt")) - std::chrono::hours(30));
  EXPECT_EQ(PackTree(tree.root(), {}, fixed), before);
  MemorySource source{before};
  PayloadHandle payload = OpenMemory(&source);
  ASSERT_TRUE(payload);
  // The tree has no folder, so entry 0 is the file. The fixed time is given in Unix seconds and
  // stored as a Windows file time.
  EXPECT_EQ(SetupKitPayloadGetEntry(payload.get(), 0)->ModifiedTime,
            setupkit::UnixToFileTime(1700000000));
}

TEST(Payload, BothEncodersGiveStreamsTheKitReads) {
  ScratchTree tree;
  tree.AddFile("a.txt", TextBytes(40000, 1));
  tree.AddFile("b.bin", NoiseBytes(3000, 2));
  for (setupkit::LzmaEncoder encoder :
       {setupkit::LzmaEncoder::kLiblzma, setupkit::LzmaEncoder::kReference}) {
    // An encoder that this build does not have is passed over, so the test then covers the other
    // one alone.
    if (!setupkit::HasEncoder(encoder)) continue;
    setupkit::PayloadOptions options;
    options.encoder = encoder;
    // The 43000 bytes take three blocks, so each encoder's output is read across block edges too.
    options.blockSize = 16384;
    MemorySource source{PackTree(tree.root(), options)};
    PayloadHandle payload = OpenMemory(&source);
    ASSERT_TRUE(payload);
    ScratchTree out;
    ASSERT_EQ(SetupKitExtractPayload(payload.get(), out.rootText().c_str(), nullptr, nullptr),
              SetupKitPayloadOk);
    EXPECT_EQ(FilesUnder(out.root()), FilesUnder(tree.root()));
  }
}

TEST(Payload, ProductFieldsAndEntriesComeBack) {
  // The head line is made from the kit's constants and so follows them if they change. The \n
  // between records is a real line break, while \\n in the last text is a backslash and an n,
  // which keeps that record on one line.
  const std::string kStoredTexts = std::string(SETUPKIT_STORED_TEXTS_HEAD) + " " +
                                   std::to_string(static_cast<int>(SetupKitTextsListMark)) +
                                   "\n* 0 &Go\nde 0 &Los\\nnun";
  ScratchTree tree;
  tree.AddFile("bin/app.exe", TextBytes(500, 1));
  tree.AddFolder("data");
  setupkit::PayloadOptions options;
  // The values go by position, so their order must match the members of PayloadFields; a member
  // added in the middle shifts those after it.
  options.fields = {"Zażółć",
                    "1.2.3",
                    "Maker",
                    "{id}",
                    "user",
                    "x86",
                    "bin\\app.exe",
                    {"App=bin\\app.exe", "Тест=bin\\app.exe"},
                    "{\\rtf1 Terms\\par}\r\n\tZażółć",
                    "data\\readme.txt",
                    {"bin", "."},
                    {".txt=Example.Text=Text file=bin\\app.exe"},
                    {"example=bin\\app.exe"},
                    {"App=bin\\app.exe"},
                    {"docs=Documentation=data=optional"},
                    kStoredTexts,
                    bitmap::File(3, 5, 24),
                    bitmap::File(2, 2, 8, 0, 0xFFFFFF, true)};
  MemorySource source{PackTree(tree.root(), options)};
  PayloadHandle payload = OpenMemory(&source);
  ASSERT_TRUE(payload);
  const SetupKitPayloadInfo* info = SetupKitPayloadGetInfo(payload.get());
  EXPECT_STREQ(info->Product, "Zażółć");
  EXPECT_STREQ(info->ProductVersion, "1.2.3");
  EXPECT_STREQ(info->Publisher, "Maker");
  EXPECT_STREQ(info->Id, "{id}");
  EXPECT_STREQ(info->Scope, "user");
  EXPECT_STREQ(info->Arch, "x86");
  EXPECT_STREQ(info->Run, "bin\\app.exe");
  // The count is asserted before an element is read, here and for the lists below, so a short list
  // ends the test instead of being read past its end.
  ASSERT_EQ(info->ShortcutCount, 2u);
  EXPECT_STREQ(info->Shortcuts[1], "Тест=bin\\app.exe");
  EXPECT_STREQ(info->License, "{\\rtf1 Terms\\par}\r\n\tZażółć");
  EXPECT_STREQ(info->Readme, "data\\readme.txt");
  // The tasks' lists, each in its own order, none mixed with the shortcuts.
  ASSERT_EQ(info->PathCount, 2u);
  EXPECT_STREQ(info->Paths[1], ".");
  ASSERT_EQ(info->AssociationCount, 1u);
  EXPECT_STREQ(info->Associations[0], ".txt=Example.Text=Text file=bin\\app.exe");
  ASSERT_EQ(info->ProtocolCount, 1u);
  EXPECT_STREQ(info->Protocols[0], "example=bin\\app.exe");
  ASSERT_EQ(info->DesktopShortcutCount, 1u);
  EXPECT_STREQ(info->DesktopShortcuts[0], "App=bin\\app.exe");
  ASSERT_EQ(info->ComponentCount, 1u);
  EXPECT_STREQ(info->Components[0], "docs=Documentation=data=optional");
  EXPECT_EQ(info->Texts, kStoredTexts);
  // The pictures, zero bytes and all, as Windows draws them: past the file's own header.
  EXPECT_EQ(info->WizardImage.Width, 3);
  EXPECT_EQ(info->WizardImage.Height, 5);
  ASSERT_NE(info->WizardImage.Bitmap, nullptr);
  // A row of three 24-bit pixels is 9 bytes, padded to 12 as bitmaps require, so five rows make
  // 60. The length is given because a zero byte among the pixels would otherwise end the string.
  EXPECT_EQ(std::string(static_cast<const char*>(info->WizardImage.Pixels), 5 * 12),
            options.fields.wizardImage.substr(bitmap::kInfoEnd));
  EXPECT_EQ(info->HeaderImage.Height, 2);
  // An 8-bit picture has a palette between its 40-byte header and its pixels: 256 colours of 4
  // bytes, so the pixels start 1064 bytes in.
  EXPECT_EQ(static_cast<const char*>(info->HeaderImage.Pixels) -
                static_cast<const char*>(info->HeaderImage.Bitmap),
            40 + 256 * 4);
  EXPECT_EQ(info->Kind, SETUPKIT_PAYLOAD_KIND_FILES);
  // Three, though one file and one folder were added: the file's parent "bin" gets an entry of its
  // own.
  ASSERT_EQ(info->EntryCount, 3u);
  // Folders first, then files in the order of their bytes.
  EXPECT_STREQ(SetupKitPayloadGetEntry(payload.get(), 0)->Path, "bin");
  EXPECT_STREQ(SetupKitPayloadGetEntry(payload.get(), 1)->Path, "data");
  EXPECT_STREQ(SetupKitPayloadGetEntry(payload.get(), 2)->Path, "bin/app.exe");
  // The index equal to the count is the first one past the table, and gives null.
  EXPECT_EQ(SetupKitPayloadGetEntry(payload.get(), 3), nullptr);
}

// A task field that would nest a registry key or leave the Classes key is refused by the reader
// too, whatever wrote the payload: pack's rule is the reader's.
TEST(Payload, TaskFieldsThatCouldLeaveTheirKeyAreRefused) {
  ScratchTree tree;
  tree.AddFile("bin/app.exe", TextBytes(10, 1));
  struct Case {
    const char* label;
    // A pointer to the member, so one loop can put the text into whichever list the case is about.
    std::vector<std::string> setupkit::PayloadFields::*list;
    std::string text;
    // A part of the message that names the field or value refused, so a case cannot pass because
    // something else was found wrong.
    const char* says;
  } cases[] = {
      {"ProgId with a backslash", &setupkit::PayloadFields::associations,
       ".txt=Bad\\Key=Text=bin\\app.exe", "the associate field: the ProgId"},
      {"extension that is a parent key", &setupkit::PayloadFields::associations,
       "..=Good.Id=Text=bin\\app.exe", "the extension"},
      {"protocol of two keys", &setupkit::PayloadFields::protocols, "a\\b=bin\\app.exe",
       "the protocol field"},
      {"program outside the folder", &setupkit::PayloadFields::protocols, "ok=..\\app.exe",
       "the protocol field"},
      {"path outside the folder", &setupkit::PayloadFields::paths, "..", "the path field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // New options for each case, so the payload holds just the one bad entry.
    setupkit::PayloadOptions options;
    (options.fields.*c.list).push_back(c.text);
    // Packing lets the bad field through here, which is what brings it before the reader's own
    // check.
    MemorySource source{PackTree(tree.root(), options)};
    SetupKitPayloadError error;
    SetupKitPayloadStatus status;
    PayloadHandle payload = OpenMemory(&source, &status, &error);
    EXPECT_EQ(status, SetupKitPayloadDamaged);
    EXPECT_NE(std::string(error.Message).find(c.says), std::string::npos) << error.Message;
  }
}

// Texts that are not in the form pack stores are refused by the reader, before an engine reads
// them.
TEST(Payload, TextsNotInTheStoredFormAreRefused) {
  ScratchTree tree;
  tree.AddFile("a.txt", TextBytes(10, 1));
  // The first text has no head line; the second starts with a line like one, but has an x where
  // the stored form has a number.
  for (const char* texts : {"ButtonNext=&Go", "setupkit-texts 1\n* x &Go"}) {
    setupkit::PayloadOptions options;
    options.fields.texts = texts;
    MemorySource source{PackTree(tree.root(), options)};
    SetupKitPayloadError error;
    SetupKitPayloadStatus status;
    PayloadHandle payload = OpenMemory(&source, &status, &error);
    EXPECT_EQ(status, SetupKitPayloadDamaged) << texts;
    EXPECT_NE(std::string(error.Message).find("the texts field"), std::string::npos)
        << error.Message;
  }
}

TEST(Payload, TheTableHoldsFoldersThenFilesByPath) {
  // Works on bare entries with no files on disk, as the order depends on the path and the
  // directory flag.
  std::vector<setupkit::TreeEntry> entries(6);
  const char* paths[] = {"z/b.txt", "a.dll", "y/a.txt", "dir", "c.DLL", "b.txt"};
  for (size_t i = 0; i < entries.size(); ++i) entries[i].path = paths[i];
  entries[3].directory = true;
  // Sorts in place. c.DLL lands between b.txt and y/a.txt, so the extension does not count here as
  // it does for the order of the bytes.
  setupkit::OrderForPayload(&entries);
  std::vector<std::string> order;
  for (const auto& entry : entries) order.push_back(entry.path);
  EXPECT_EQ(order,
            (std::vector<std::string>{"dir", "a.dll", "b.txt", "c.DLL", "y/a.txt", "z/b.txt"}));
}

struct Collected {
  Bytes bytes;
  int stopAfter = -1;  // calls before the sink says stop; -1 never
  // Static, so that it can be passed as a plain callback, with the object itself coming in as
  // context.
  static int Take(void* context, const void* data, size_t size) {
    Collected* c = static_cast<Collected*>(context);
    // Tested before the bytes are taken: with stopAfter at 1 the first call stores its piece and
    // lowers it to 0, and the second stores nothing and returns 0. At -1 neither test applies.
    if (c->stopAfter == 0) return 0;
    if (c->stopAfter > 0) --c->stopAfter;
    c->bytes.insert(c->bytes.end(), static_cast<const uint8_t*>(data),
                    static_cast<const uint8_t*>(data) + size);
    return 1;
  }
};

TEST(Payload, OneFileIntoASink) {
  ScratchTree tree;
  // The file lies at bytes 5000 to 24999 of the stream, so it starts and ends inside blocks it
  // shares with its neighbours, whose bytes must not reach the sink.
  Bytes middle = TextBytes(20000, 3);
  tree.AddFile("a.txt", TextBytes(5000, 1));
  tree.AddFile("b.txt", middle);
  tree.AddFile("c.txt", TextBytes(5000, 2));
  setupkit::PayloadOptions options;
  options.blockSize = 4096;
  MemorySource source{PackTree(tree.root(), options)};
  PayloadHandle payload = OpenMemory(&source);
  ASSERT_TRUE(payload);
  Collected collected;
  SetupKitPayloadError error;
  // With no folders in the tree the files are entries 0 to 2, so 1 is b.txt.
  ASSERT_EQ(SetupKitExtractEntry(payload.get(), 1, Collected::Take, &collected, &error),
            SetupKitPayloadOk)
      << error.Message;
  EXPECT_EQ(collected.bytes, middle);
  Collected stopping;
  // Stopping after one piece works as a test because 20000 bytes in blocks of 4096 come in more
  // than one call. The sink's 0 must then be reported as the sink's failure.
  stopping.stopAfter = 1;
  EXPECT_EQ(SetupKitExtractEntry(payload.get(), 1, Collected::Take, &stopping, &error),
            SetupKitPayloadSinkFailed);
  // Entry 3 is one past the last.
  EXPECT_EQ(SetupKitExtractEntry(payload.get(), 3, Collected::Take, &collected, &error),
            SetupKitPayloadBadArgument);
}

struct Watch {
  // Entry indexes in the order the files were placed.
  std::vector<int32_t> placed;
  int cancelAfter = -1;  // cancel once this many files are placed
  // The call also comes with a negative entry when it reports no placed file, and those calls are
  // ignored along with the byte counts.
  static void Progress(void* context, uint64_t, uint64_t, int32_t entry) {
    if (entry >= 0) static_cast<Watch*>(context)->placed.push_back(entry);
  }
  static int Cancel(void* context) {
    Watch* w = static_cast<Watch*>(context);
    // Once the count is reached the answer stays yes, however often it is asked; a negative
    // cancelAfter never cancels.
    return w->cancelAfter >= 0 && static_cast<int>(w->placed.size()) >= w->cancelAfter;
  }
};

TEST(Payload, CancelLeavesThePlacedFilesAndNoPartOfTheNext) {
  ScratchTree tree;
  // The second file ends at byte 20000, inside the block that runs from 16384 to 20479, so the
  // start of the third file is already unpacked when the cancel comes. That is what makes a
  // leftover part possible.
  for (int i = 0; i < 4; ++i) tree.AddFile("f" + std::to_string(i) + ".txt", TextBytes(10000, i));
  setupkit::PayloadOptions options;
  options.blockSize = 4096;
  MemorySource source{PackTree(tree.root(), options)};
  PayloadHandle payload = OpenMemory(&source);
  ASSERT_TRUE(payload);
  Watch watch;
  watch.cancelAfter = 2;
  SetupKitExtractOptions extract;
  SetupKitInitExtractOptions(&extract);
  extract.Progress = Watch::Progress;
  extract.Cancel = Watch::Cancel;
  // Both callbacks get this one object: Progress records the files and Cancel counts them.
  extract.Context = &watch;
  ScratchTree out;
  EXPECT_EQ(SetupKitExtractPayload(payload.get(), out.rootText().c_str(), &extract, nullptr),
            SetupKitPayloadCanceled);
  // Exactly two, so the cancel has to be noticed before a third file is placed.
  ASSERT_EQ(watch.placed.size(), 2u);
  auto files = FilesUnder(out.root());
  ASSERT_EQ(files.size(), 2u);  // the two placed, no temporary file
  // Pairs the listing with the order of placing, which agree for f0.txt and f1.txt.
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(files[i].first, SetupKitPayloadGetEntry(payload.get(), watch.placed[i])->Path);
}

TEST(Payload, AMemoryLimitBelowOneDecoderRefusesBeforeWriting) {
  ScratchTree tree;
  tree.AddFile("a.txt", TextBytes(30000, 1));
  setupkit::PayloadOptions options;
  options.blockSize = 16384;
  MemorySource source{PackTree(tree.root(), options)};
  PayloadHandle payload = OpenMemory(&source);
  ASSERT_TRUE(payload);
  uint64_t need = SetupKitPayloadDecoderMemory(payload.get(), 1);
  // More than the one block of 16384 bytes, which also makes the limit set below too small.
  EXPECT_GT(need, 16384u);
  // Each thread more needs what the header states for one.
  EXPECT_EQ(SetupKitPayloadDecoderMemory(payload.get(), 2) - need,
            LeGet64(source.bytes.data() + SKP_AT_DECODER_MEMORY));
  SetupKitExtractOptions extract;
  SetupKitInitExtractOptions(&extract);
  // Equal to the block size and thus below the need just measured, so not even one decoder fits.
  extract.MemoryLimit = 16384;
  SetupKitPayloadError error;
  // A name that is not created here, unlike a ScratchTree's folder, so finding nothing there
  // afterwards shows that the refusal came before the target was made.
  fs::path target = fs::u8path(UniqueName("never-made"));
  EXPECT_EQ(SetupKitExtractPayload(payload.get(), target.u8string().c_str(), &extract, &error),
            SetupKitPayloadNoMemory);
  EXPECT_NE(std::strstr(error.Message, "allow more memory"), nullptr) << error.Message;
  EXPECT_FALSE(fs::exists(target));
}

TEST(Payload, ReplacesAFileAlreadyInPlace) {
  ScratchTree tree;
  tree.AddFile("a.txt", TextBytes(3000, 1));
  MemorySource source{PackTree(tree.root())};
  PayloadHandle payload = OpenMemory(&source);
  ASSERT_TRUE(payload);
  ScratchTree out;
  // With null options the reader replaces a file that is in the way, the opposite of the in-place
  // extraction tested below.
  out.AddFile("a.txt", BytesOf("old"));
  ASSERT_EQ(SetupKitExtractPayload(payload.get(), out.rootText().c_str(), nullptr, nullptr),
            SetupKitPayloadOk);
  // The whole listing is compared, so a temporary file left beside the new one would fail the
  // test.
  EXPECT_EQ(FilesUnder(out.root()), FilesUnder(tree.root()));
}

// In place: each file written at its name, created new, so a name already taken stops the
// extraction with the file there untouched; a file the caller skips is not written at all.
// The payload the Skip callback below looks into.
const SetupKitPayload* openForSkip = nullptr;

TEST(Payload, InPlaceNeverReplacesAndASkippedFileIsNotWritten) {
  ScratchTree tree;
  tree.AddFile("a.txt", TextBytes(3000, 1));
  tree.AddFile("b/c.txt", TextBytes(9000, 2));
  tree.AddFile("d.txt", TextBytes(5000, 3));
  setupkit::PayloadOptions options;
  options.blockSize = 4096;
  MemorySource source{PackTree(tree.root(), options)};
  PayloadHandle payload = OpenMemory(&source);
  ASSERT_TRUE(payload);
  SetupKitExtractOptions extract;
  SetupKitInitExtractOptions(&extract);
  // The same options serve the three blocks below. The last block adds Skip and Context, so it has
  // to stay last, or the others would leave a file out as well.
  extract.Flags = SETUPKIT_EXTRACT_IN_PLACE;
  SetupKitPayloadError error;
  {
    ScratchTree out;
    ASSERT_EQ(SetupKitExtractPayload(payload.get(), out.rootText().c_str(), &extract, &error),
              SetupKitPayloadOk)
        << error.Message;
    EXPECT_EQ(FilesUnder(out.root()), FilesUnder(tree.root()));
  }
  {
    ScratchTree out;
    // Takes the second file's name in advance, so the extraction has to stop partway.
    out.AddFile("b/c.txt", BytesOf("taken"));
    EXPECT_EQ(SetupKitExtractPayload(payload.get(), out.rootText().c_str(), &extract, &error),
              SetupKitPayloadCannotWrite);
    EXPECT_NE(std::strstr(error.Message, "c.txt"), nullptr) << error.Message;
    // The old bytes must still be there: the file may be neither replaced nor emptied.
    EXPECT_EQ(ReadFileBytes(out.At("b/c.txt").string()), BytesOf("taken"));
  }
  {
    ScratchTree out;
    // Context is a pointer to non-const data, hence the cast; the callback just reads the string.
    extract.Context = const_cast<char*>("b/c.txt");
    // The lambda can capture nothing, and context already carries the path, so the payload comes
    // from openForSkip. The std::string makes this a comparison of characters, not of pointers.
    extract.Skip = [](void* context, uint32_t entry) {
      return static_cast<int>(SetupKitPayloadGetEntry(openForSkip, entry)->Path ==
                              std::string(static_cast<const char*>(context)));
    };
    // Has to be set before the extraction, which calls Skip.
    openForSkip = payload.get();
    ASSERT_EQ(SetupKitExtractPayload(payload.get(), out.rootText().c_str(), &extract, &error),
              SetupKitPayloadOk)
        << error.Message;
    auto expected = FilesUnder(tree.root());
    // The expected listing is the tree's without the skipped file, so the test also shows that the
    // files around it are still written.
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const auto& file) { return file.first == "b/c.txt"; }),
                   expected.end());
    EXPECT_EQ(FilesUnder(out.root()), expected);
  }
}

}  // namespace

namespace {

// The engine's way in: the package opened by the kit, its payload read from the data region
// only, with a stored name between the data and the trailer.
TEST(Payload, OpensThroughTheKitsPackageHandle) {
  ScratchTree tree;
  tree.AddFile("app/readme.txt", TextBytes(9000, 1));
  setupkit::PayloadOptions options;
  options.blockSize = 4096;
  // Pack takes its parts by path, so the payload goes to a file first.
  ScratchFile payload(PackTree(tree.root(), options));
  // Stub and engine are plain text of different sizes; the package is opened here but never run.
  ScratchFile stub(TextBytes(3000, 2)), engine(TextBytes(2000, 3));
  ScratchFile package;
  setupkit::PackOptions pack;
  pack.stubPath = stub.path();
  pack.enginePath = engine.path();
  pack.dataPath = payload.path();
  // The stored name puts more bytes after the data, so a reader that took everything up to the
  // trailer as payload would get the size wrong.
  pack.name = std::string("data.pkg");
  pack.check = false;
  pack.outputPath = package.path();
  setupkit::PackReport report;
  setupkit::Outcome outcome = setupkit::Pack(pack, &report);
  ASSERT_TRUE(outcome.ok()) << outcome.error;

  SetupKitPackage handle;
  ASSERT_TRUE(SetupKitOpenPackage(package.path().c_str(), &handle));
  // The data region must be the payload and nothing else, without the name that follows it.
  EXPECT_EQ(handle.DataSize, payload.Read().size());
  SetupKitPayload* opened = nullptr;
  SetupKitPayloadError error;
  ASSERT_EQ(SetupKitOpenPayload(&handle, &opened, &error), SetupKitPayloadOk) << error.Message;
  // Takes over the raw pointer at once, so that a failed assertion further down still frees the
  // payload.
  PayloadHandle held(opened);
  ScratchTree out;
  ASSERT_EQ(SetupKitExtractPayload(opened, out.rootText().c_str(), nullptr, &error),
            SetupKitPayloadOk)
      << error.Message;
  EXPECT_EQ(FilesUnder(out.root()), FilesUnder(tree.root()));
  // The payload was opened from the package handle, so it is released first. Left to the end of
  // the scope, it would be closed after the package.
  held.reset();
  SetupKitClosePackage(&handle);
}

}  // namespace
