// setupkit's system services, natively and (in the win32 build) under Wine: path splitting with
// each system's separators, what a path names, temporary files beside an output, and the
// stream whose bytes go to a function, including stopping its producer's input.
#include "tools/host/host_platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/test_files.h"

namespace {

struct PathCase {
  const char* path;
  size_t nameStart;
  const char* directory;
};

class HostPlatformPath : public testing::TestWithParam<PathCase> {};

TEST_P(HostPlatformPath, SplitsOffTheLastComponent) {
  EXPECT_EQ(setupkit::NameStart(GetParam().path), GetParam().nameStart);
  EXPECT_EQ(setupkit::DirectoryOf(GetParam().path), GetParam().directory);
}

// The one place where the expectations differ by system: what a separator is.
#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Cases, HostPlatformPath,
    testing::Values(PathCase{"out.exe", 0, "."}, PathCase{"dir\\out.exe", 4, "dir"},
                    PathCase{"dir/out.exe", 4, "dir"}, PathCase{"a/b\\out.exe", 4, "a/b"},
                    PathCase{"a\\b/out.exe", 4, "a\\b"}, PathCase{"C:\\out.exe", 3, "C:\\"},
                    PathCase{"C:/out.exe", 3, "C:/"}, PathCase{"C:out.exe", 2, "C:"},
                    PathCase{"z:\\dist\\out.exe", 8, "z:\\dist"}, PathCase{"\\out.exe", 1, "\\"},
                    PathCase{"1:out.exe", 0, "."}));
#else
INSTANTIATE_TEST_SUITE_P(
    Cases, HostPlatformPath,
    testing::Values(PathCase{"out.exe", 0, "."}, PathCase{"dir/out.exe", 4, "dir"},
                    PathCase{"/out.exe", 1, "/"}, PathCase{"/a/b/out.exe", 5, "/a/b"},
                    PathCase{"dir\\out.exe", 0, "."}, PathCase{"C:out.exe", 0, "."}));
#endif

TEST(HostPlatform, TellsFilesDirectoriesDevicesAndNothingApart) {
  ScratchFile file(BytesOf("x"));
  EXPECT_EQ(setupkit::KindOf(file.path()), setupkit::PathKind::kRegular);
  EXPECT_EQ(setupkit::KindOf("."), setupkit::PathKind::kDirectory);
  EXPECT_EQ(setupkit::KindOf(UniqueName("missing")), setupkit::PathKind::kMissing);
#ifdef _WIN32
  EXPECT_EQ(setupkit::KindOf("NUL"), setupkit::PathKind::kOther);
#else
  EXPECT_EQ(setupkit::KindOf("/dev/null"), setupkit::PathKind::kOther);
#endif
}

// The temporary name stays short whatever the output's name, so an output whose name is as long
// as a name may be still gets one beside it; the replacement then takes the output's place.
TEST(HostPlatform, ReplacesAnOutputThroughAShortTemporaryBesideIt) {
  std::string target = UniqueName("out") + std::string(120, 'n') + ".exe";
  WriteFileBytes(target, BytesOf("old"));
  std::string temp, error;
  FILE* stream = setupkit::CreateTemporaryBeside(target, &temp, &error);
  ASSERT_NE(stream, nullptr) << error;
  EXPECT_EQ(temp.size(), 16u) << temp;
  EXPECT_EQ(temp.compare(0, 10, ".setupkit-"), 0) << temp;
  EXPECT_EQ(std::fwrite("new\n", 1, 4, stream), 4u);  // a line end stays one byte
  EXPECT_EQ(std::fflush(stream), 0);
  EXPECT_TRUE(setupkit::SyncToDisk(stream, &error)) << error;
  EXPECT_EQ(std::fclose(stream), 0);
  ASSERT_TRUE(setupkit::ReplaceByTemporary(temp, target, &error)) << error;
  EXPECT_EQ(ReadFileBytes(target), BytesOf("new\n"));
  EXPECT_FALSE(FileExists(temp));

  // Two temporaries beside the same output never share a name.
  std::string first, second;
  FILE* a = setupkit::CreateTemporaryBeside(target, &first, &error);
  FILE* b = setupkit::CreateTemporaryBeside(target, &second, &error);
  ASSERT_TRUE(a && b) << error;
  EXPECT_NE(first, second);
  std::fclose(a);
  std::fclose(b);
  std::remove(first.c_str());
  std::remove(second.c_str());
  std::remove(target.c_str());

  stream = setupkit::CreateTemporaryBeside(UniqueName("missing") + "/out.exe", &temp, &error);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(error, "No such file or directory");
}

// The scratch file lies in the temporary directory the environment names, gives back what was
// written, and leaves nothing there once closed (on POSIX it never has a name there).
TEST(HostPlatform, AScratchFileLeavesNothingInTheTemporaryDirectory) {
  std::filesystem::path folder = std::filesystem::absolute(UniqueName("scratch-home"));
  std::filesystem::create_directory(folder);
#ifdef _WIN32
  ASSERT_EQ(_putenv(("TMP=" + folder.string()).c_str()), 0);
#else
  ASSERT_EQ(setenv("TMPDIR", folder.c_str(), 1), 0);
#endif
  std::string error;
  FILE* scratch = setupkit::CreateScratchFile(&error);
  ASSERT_NE(scratch, nullptr) << error;
  EXPECT_EQ(std::fwrite("aside\n", 1, 6, scratch), 6u);
  ASSERT_TRUE(setupkit::SeekTo(scratch, 0));
  char back[7] = {};
  EXPECT_EQ(std::fread(back, 1, 6, scratch), 6u);
  EXPECT_STREQ(back, "aside\n");
  std::fclose(scratch);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove(folder);

  // A temporary directory that is not there is named in the reason.
  std::string missing = folder.string() + "-missing";
#ifdef _WIN32
  ASSERT_EQ(_putenv(("TMP=" + missing).c_str()), 0);
#else
  ASSERT_EQ(setenv("TMPDIR", missing.c_str(), 1), 0);
#endif
  scratch = setupkit::CreateScratchFile(&error);
  EXPECT_EQ(scratch, nullptr);
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  if (scratch) std::fclose(scratch);
#ifdef _WIN32
  _putenv("TMP=");
#else
  unsetenv("TMPDIR");
#endif
}

TEST(HostPlatform, TheSinkGetsEveryByteInOrderAndAFailureComesBack) {
  std::string received;
  bool ran = setupkit::RunWithSink(
      [](FILE* stream) {
        for (int i = 0; i < 300000; ++i) std::fputc('a' + i % 26, stream);
      },
      [&](const char* bytes, size_t count) { received.append(bytes, count); });
  ASSERT_TRUE(ran);
  ASSERT_EQ(received.size(), 300000u);
  for (size_t i = 0; i < received.size(); ++i)
    ASSERT_EQ(received[i], static_cast<char>('a' + i % 26)) << i;

  EXPECT_THROW(setupkit::RunWithSink([](FILE* stream) { std::fputs("x", stream); },
                                     [](const char*, size_t) { throw std::runtime_error("full"); }),
               std::runtime_error);
}

// The producer reads a large input byte by byte and writes each byte on; the consumer stops the
// input at its first piece, so the producer meets the end of its input long before the end of
// the file.
TEST(HostPlatform, StoppingTheInputEndsTheProducerSoon) {
  const size_t size = 16u << 20;
  ScratchFile input(Bytes(size, 0x5A));
  FILE* in = input.Open("rb");
  ASSERT_NE(in, nullptr);
  size_t read = 0;
  size_t pieces = 0;
  bool ran = setupkit::RunWithSink(
      [&](FILE* stream) {
        int c;
        while ((c = std::getc(in)) != EOF) {
          ++read;
          std::fputc(c, stream);
        }
      },
      [&](const char*, size_t) {
        if (pieces++ == 0) setupkit::StopInput(in);
      });
  std::fclose(in);
  ASSERT_TRUE(ran);
  EXPECT_GT(read, 0u);
  EXPECT_LT(read, size / 8) << "the producer read on after the stop";
}

}  // namespace
