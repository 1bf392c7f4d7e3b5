// Signed installers under Wine, signed by osslsigncode with a certificate that openssl makes for
// the case: pack --sign signs the engine DLL that Windows loads, the uninstaller and the
// installer, and the installed uninstall.exe verifies as the installer does, its record beside
// it; upgrades between that form and the uninstaller that holds its record in its data region,
// both ways; the icon and the version resource of both programs.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/install/install_support.h"
#include "tests/support/certificate_table.h"
#include "tests/support/cli_support.h"
#include "tests/support/identified_stub.h"
#include "tests/support/resource_reader.h"
#include "tests/support/test_files.h"

namespace install {
namespace {
namespace fs = std::filesystem;

class Signed : public InstallCase {
 protected:
  void SetUp() override {
    InstallCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* tool : {"osslsigncode", "openssl"})
      if (!e2e::FoundInPath(tool)) return SkipOrFailInCi(std::string(tool) + " is missing");
    keys_ = Logs() + "/keys";
    fs::create_directories(keys_);
    e2e::ProcessResult made = e2e::RunProcess(
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", keys_ + "/key.pem", "-out", keys_ + "/cert.pem", "-days", "3650",
         "-subj", "/CN=Install Test Signer"},
        {}, Logs(), "openssl");
    ASSERT_EQ(made.status, 0) << made.err;
  }

  // pack --sign's command for osslsigncode, which writes its signed copy beside the file.
  std::string SignCommand() const {
    return "osslsigncode sign -certs '" + keys_ + "/cert.pem' -key '" + keys_ +
           "/key.pem' -h sha256 -in {} -out {}.signed && mv {}.signed {}";
  }
  Product SignedProduct(const std::string& version) const {
    Product product = MakeProduct(version);
    product.options = {"--sign", SignCommand()};
    return product;
  }

  // Whether osslsigncode verifies the file's signature against the case's certificate.
  bool Verifies(const std::string& hostPath) {
    e2e::ProcessResult verify =
        e2e::RunProcess({"osslsigncode", "verify", "-CAfile", keys_ + "/cert.pem", "-in", hostPath},
                        {}, Logs(), "verify");
    return verify.status == 0 && verify.out.find("Succeeded") != std::string::npos;
  }

  std::string Uninstall(const std::string& logName) {
    return Install(Folder() + "\\uninstall.exe", "/S", logName);
  }

  std::string keys_;
};

// The strings of a program's version resource, empty when it has none.
std::map<std::string, std::string> VersionStrings(const Bytes& program) {
  for (const ResourceLeaf& leaf : ReadResourceLeaves(program))
    if (leaf.type == 16) return ReadVersionInfo(leaf.data).strings;
  return {};
}

// The images of a program's icons (RT_ICON).
std::vector<Bytes> IconImages(const Bytes& program) {
  std::vector<Bytes> images;
  for (const ResourceLeaf& leaf : ReadResourceLeaves(program))
    if (leaf.type == 3) images.push_back(leaf.data);
  return images;
}

TEST_F(Signed, TheInstalledUninstallerAndTheLoadedEngineVerifyAsTheInstallerDoes) {
  const Bytes image = IconBitmap(32, 32, 7);
  const std::string icon = HostIn("app.ico");
  WriteFileBytes(icon, IcoFile({{32, 32, 0, 1, 32, image}}));
  Product product = SignedProduct("1.0");
  product.options.insert(product.options.end(),
                         {"--icon", icon, "--copyright", "(c) 2027 Test Maker"});
  std::string package = Pack({{"a.txt", "a"}, {"bin/b.txt", "b"}}, product, "setup.exe");
  ASSERT_TRUE(Verifies(HostIn("setup.exe")));
  // The engine as the bootstrap writes it into _setup.dll, byte for byte.
  e2e::ProcessResult extracted = e2e::RunProcess(
      {e2e::Paths().setupkit(), "extract", HostIn("setup.exe"), "-o", HostIn("engine.dll")}, {},
      Logs(), "extract");
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_TRUE(Verifies(HostIn("engine.dll"))) << "the DLL that Windows loads is signed";

  ASSERT_EQ(Install(package, "/S /D=" + Folder(), "install"), "result: 0 installed")
      << LogText("install");
  const std::string uninstaller = HostFolder() + "/uninstall.exe";
  EXPECT_TRUE(Verifies(uninstaller));
  EXPECT_EQ(ReadTree(HostFolder()).count("uninstall.dat"), 1u);
  e2e::ProcessResult inspected = e2e::RunProcess(
      {e2e::Paths().setupkit(), "inspect", uninstaller, "--json"}, {}, Logs(), "inspect");
  EXPECT_NE(inspected.out.find("\"id\": \"" + Name() + "\""), std::string::npos) << inspected.out;

  for (const auto& [path, role] :
       {std::pair<std::string, std::string>{HostIn("setup.exe"), "Setup"},
        {uninstaller, "Uninstall"}}) {
    SCOPED_TRACE(role);
    const Bytes program = ReadFileBytes(path);
    auto strings = VersionStrings(program);
    EXPECT_EQ(strings["FileDescription"], Name() + " " + role);
    EXPECT_EQ(strings["ProductName"], Name());
    EXPECT_EQ(strings["CompanyName"], "Test Maker");
    EXPECT_EQ(strings["ProductVersion"], "1.0");
    EXPECT_EQ(strings["LegalCopyright"], "(c) 2027 Test Maker");
    EXPECT_EQ(IconImages(program), std::vector<Bytes>{image});
    EXPECT_EQ(StoredChecksum(program), ImageChecksum(program));
  }

  EXPECT_EQ(Uninstall("uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostFolder())) << "the record beside the uninstaller goes too";
}

// An install made by an uninstaller that holds its record in its data region (unsigned, as
// every earlier version wrote it) is upgraded by a signed installer, whose record then lies
// beside its uninstaller, and that one by an unsigned one again: each reads the record it
// replaces (the file the new version lacks is removed) and leaves one form behind.
TEST_F(Signed, UpgradesBetweenTheRecordInTheUninstallerAndTheRecordBesideIt) {
  std::string first = Pack({{"a.txt", "1"}, {"old.txt", "old"}}, MakeProduct("1.0"), "v1.exe");
  std::string second = Pack({{"a.txt", "2"}, {"mid.txt", "mid"}}, SignedProduct("2.0"), "v2.exe");
  std::string third = Pack({{"a.txt", "3"}}, MakeProduct("3.0"), "v3.exe");
  ASSERT_EQ(Install(first, "/S /D=" + Folder(), "v1"), "result: 0 installed") << LogText("v1");
  ASSERT_FALSE(fs::exists(HostFolder() + "/uninstall.dat"));

  ASSERT_EQ(Install(second, "/S", "v2"), "result: 0 installed") << LogText("v2");
  Tree installed = ReadTree(HostFolder());
  EXPECT_EQ(installed.count("old.txt"), 0u) << "the record in the old uninstaller was read";
  EXPECT_EQ(installed["a.txt"], "2");
  EXPECT_EQ(installed.count("uninstall.dat"), 1u);
  EXPECT_TRUE(Verifies(HostFolder() + "/uninstall.exe"));

  ASSERT_EQ(Install(third, "/S", "v3"), "result: 0 installed") << LogText("v3");
  installed = ReadTree(HostFolder());
  EXPECT_EQ(installed.count("mid.txt"), 0u) << "the record beside the uninstaller was read";
  EXPECT_EQ(installed.count("uninstall.dat"), 0u) << "no record is left beside the new form";
  EXPECT_EQ(installed["a.txt"], "3");

  EXPECT_EQ(Uninstall("uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostFolder()));
}

// The record beside an uninstaller is taken only when it names that uninstaller's id: another
// product's record put there removes nothing.
TEST_F(Signed, TheUninstallerRefusesARecordThatIsNotItsOwn) {
  std::string package = Pack({{"a.txt", "a"}}, SignedProduct("1.0"), "setup.exe");
  ASSERT_EQ(Install(package, "/S /D=" + Folder(), "install"), "result: 0 installed")
      << LogText("install");
  const std::string record = HostFolder() + "/uninstall.dat";
  std::string text = ReadFileText(record);
  const std::string id = "\nid=" + Name() + "\n";
  ASSERT_NE(text.find(id), std::string::npos) << text;
  text.replace(text.find(id), id.size(), "\nid=Another Product\n");
  std::ofstream(record, std::ios::binary | std::ios::trunc) << text;

  std::string result = Uninstall("uninstall");
  EXPECT_EQ(result.rfind("result: 1603 failed: ", 0), 0u) << LogText("uninstall");
  EXPECT_NE(LogText("uninstall").find("uninstall.dat"), std::string::npos) << LogText("uninstall");
  EXPECT_TRUE(fs::exists(HostFolder() + "/a.txt"));
  EXPECT_FALSE(Entry().empty()) << "the entry stays for an uninstaller that works";
}

// An installer signed after packing (not by pack --sign) writes its uninstaller at install time,
// a copy with no certificate entry pointing past its end, which still runs.
TEST_F(Signed, ASignedInstallersUninstallerKeepsNoCertificateEntry) {
  std::string package = Pack({{"a.txt", "a"}}, MakeProduct("1.0"), "setup.exe");
  std::string host = HostIn("setup.exe");
  e2e::ProcessResult signing =
      e2e::RunProcess({"osslsigncode", "sign", "-certs", keys_ + "/cert.pem", "-key",
                       keys_ + "/key.pem", "-h", "sha256", "-in", host, "-out", host + ".signed"},
                      {}, Logs(), "osslsigncode");
  ASSERT_EQ(signing.status, 0) << signing.out << signing.err;
  fs::rename(host + ".signed", host);
  uint32_t offset = 0, size = 0;
  GetCertificateEntry(ReadFileBytes(host), &offset, &size);
  ASSERT_NE(size, 0u) << "the installer is signed";

  ASSERT_EQ(Install(package, "/S /D=" + Folder(), "install"), "result: 0 installed")
      << LogText("install");
  Bytes uninstaller = ReadFileBytes(HostFolder() + "/uninstall.exe");
  GetCertificateEntry(uninstaller, &offset, &size);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Uninstall("uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostFolder()));
}

}  // namespace
}  // namespace install
