// What the built setup.exe and its manifest stubs must be as files: small, 32-bit GUI programs
// hardened by the loader's flags, importing the system's DLLs alone, with one icon and, in the
// stubs alone, an application manifest that parses and asks for their execution level. Each is
// checked as built and as pack makes it an author's own (the same icon again and a version
// resource): the rewrite of its resources keeps every one of these properties.
#include <expat.h>
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"
#include "tests/support/identified_stub.h"
#include "tests/support/test_files.h"
#include "tools/pe/pe_image.h"

namespace {

using setupkit::PeImage;
using setupkit::PeResource;

enum : uint32_t {
  kSubsystemGui = 2,
  kFileExecutable = 0x0002,
  kFile32BitMachine = 0x0100,
  kDynamicBase = 0x0040,
  kNxCompatible = 0x0100,
  kSectionExecute = 0x20000000,
  kSectionWrite = 0x80000000,
  kResourceIcon = 3,
  kResourceIconGroup = 14,
  kResourceVersion = 16,
  kResourceManifest = 24,
  kManifestId = 1,
  kIconGroupId = 101,
  kLanguageUsEnglish = 0x0409,
};

uint16_t ReadLittleEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The programs: setup.exe, and the stubs that differ from it by their manifest alone.
struct Program {
  const char* file;
  uint32_t maximumSize;
  const char* executionLevel;  // null: no manifest
  bool identified = false;     // given setup.ico again and a version resource
};
void PrintTo(const Program& p, std::ostream* os) {
  *os << p.file << (p.identified ? " identified" : "");
}
// An identified program may grow by 4 KB, the most its icon and version resource may add.
const Program kPrograms[] = {
    {"setup.exe", 8192, nullptr},
    {"setup-user.exe", 8704, "asInvoker"},
    {"setup-admin.exe", 8704, "requireAdministrator"},
    {"setup.exe", 8192 + 4096, nullptr, true},
    {"setup-user.exe", 8704 + 4096, "asInvoker", true},
    {"setup-admin.exe", 8704 + 4096, "requireAdministrator", true},
};

std::string BuiltPath(const char* file) { return std::string(SETUP_WIN32_BUILD) + "/" + file; }

// A file's sections as stored: name, then its raw bytes (none when the table points outside
// the file).
std::vector<std::pair<std::string, Bytes>> RawSections(const Bytes& bytes) {
  std::vector<std::pair<std::string, Bytes>> sections;
  for (const setupkit::PeSection& section : setupkit::ParsePeImage(bytes).sections) {
    size_t offset = section.rawOffset, size = section.rawSize;
    if (offset > bytes.size() || size > bytes.size() - offset) offset = size = 0;
    sections.emplace_back(section.name,
                          Bytes(bytes.begin() + offset, bytes.begin() + offset + size));
  }
  return sections;
}

class SetupImage : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    std::string path = BuiltPath(GetParam().file);
    if (!FileExists(path)) GTEST_SKIP() << path << " is not built (cmake --build --preset win32)";
    bytes_ = ReadFileBytes(path);
    if (GetParam().identified) {
      std::string error;
      bytes_ = IdentifiedStub(bytes_,
                              ReadFileBytes(std::string(SETUP_SOURCE_DIR) + "/resources/setup.ico"),
                              ExampleIdentity(), &error);
      ASSERT_FALSE(bytes_.empty()) << error;
    }
    image_ = setupkit::ParsePeImage(bytes_);
    ASSERT_TRUE(image_.valid) << image_.error;
  }

  std::vector<const PeResource*> ResourcesOfType(uint32_t type) const {
    std::vector<const PeResource*> found;
    for (const PeResource& resource : image_.resources)
      if (resource.type == type) found.push_back(&resource);
    return found;
  }

  Bytes bytes_;
  PeImage image_;
};

TEST_P(SetupImage, IsWithinItsSize) { EXPECT_LE(bytes_.size(), GetParam().maximumSize); }

// The front page gives each program's size as "`setup.exe` (7,680 bytes"; every such figure
// must be the built file's (as built: an identified copy is the author's, not the page's).
TEST_P(SetupImage, HasTheSizeTheFrontPageGives) {
  if (GetParam().identified) return;
  const std::string page = ReadFileText(std::string(SETUP_SOURCE_DIR) + "/README.md");
  const std::string mention = std::string("`") + GetParam().file + "` (";
  int figures = 0;
  for (size_t at = page.find(mention); at != std::string::npos; at = page.find(mention, at + 1)) {
    size_t end = at + mention.size();
    std::string digits;
    for (;
         end < page.size() && (isdigit(static_cast<unsigned char>(page[end])) || page[end] == ',');
         ++end)
      if (page[end] != ',') digits += page[end];
    if (digits.empty() || page.compare(end, 6, " bytes") != 0) continue;
    ++figures;
    EXPECT_EQ(std::stoul(digits), bytes_.size())
        << "README.md: " << page.substr(at, end + 6 - at) << "; the build's is " << bytes_.size();
  }
  EXPECT_GT(figures, 0) << "README.md gives no size of " << GetParam().file;
}

// A package cut short brings the program's own image into the 20,480 bytes searched; a plain
// copy of the signature there would be taken for a trailer.
TEST_P(SetupImage, HoldsNoCopyOfTheSignature) {
  EXPECT_EQ(std::search(bytes_.begin(), bytes_.end(), PackageSignature,
                        PackageSignature + kSignatureSize),
            bytes_.end());
}

TEST_P(SetupImage, IsA32BitGuiProgramWithDynamicBaseAndNx) {
  EXPECT_EQ(image_.machine, setupkit::kMachineI386);
  EXPECT_FALSE(image_.isDll);
  EXPECT_EQ(image_.characteristics & (kFileExecutable | kFile32BitMachine),
            kFileExecutable | kFile32BitMachine);
  EXPECT_EQ(image_.subsystem, kSubsystemGui);
  EXPECT_EQ(image_.dllCharacteristics & kDynamicBase, kDynamicBase);
  EXPECT_EQ(image_.dllCharacteristics & kNxCompatible, kNxCompatible);
}

TEST_P(SetupImage, ImportsOnlyKernel32User32AndMsvcrt) {
  std::vector<std::string> imports = image_.importDlls;
  for (std::string& name : imports)
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
  std::sort(imports.begin(), imports.end());
  EXPECT_EQ(imports, (std::vector<std::string>{"kernel32.dll", "msvcrt.dll", "user32.dll"}));
}

TEST_P(SetupImage, HasNoSectionBothWritableAndExecutable) {
  for (const setupkit::PeSection& section : image_.sections) {
    EXPECT_NE(section.characteristics & (kSectionWrite | kSectionExecute),
              kSectionWrite | kSectionExecute)
        << section.name;
  }
}

// One icon group 101 holding one 32 by 32 image in 16 colours, both in US English, and no
// resource of any other type but the stubs' manifest: no dialog, menu, string table or version
// record (but the one an identified program is given).
TEST_P(SetupImage, HasOneIconGroupWithOne32x32SixteenColourImageAndNothingElse) {
  for (const PeResource& resource : image_.resources) {
    bool manifest = resource.type == kResourceManifest && GetParam().executionLevel;
    bool version = resource.type == kResourceVersion && GetParam().identified;
    EXPECT_TRUE(resource.type == kResourceIcon || resource.type == kResourceIconGroup || manifest ||
                version)
        << "resource of type " << resource.type;
    EXPECT_EQ(resource.language, kLanguageUsEnglish) << "resource of type " << resource.type;
  }
  auto groups = ResourcesOfType(kResourceIconGroup);
  auto icons = ResourcesOfType(kResourceIcon);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(groups[0]->name, static_cast<uint32_t>(kIconGroupId));

  // The group: reserved, type 1 (icon), count, then 14-byte entries.
  const Bytes& group = groups[0]->data;
  ASSERT_EQ(group.size(), 6u + 14u);
  EXPECT_EQ(ReadLittleEndian16(&group[2]), 1);
  EXPECT_EQ(ReadLittleEndian16(&group[4]), 1);
  const uint8_t* entry = &group[6];
  EXPECT_EQ(entry[0], 32) << "width";
  EXPECT_EQ(entry[1], 32) << "height";
  EXPECT_EQ(entry[2], 16) << "colours";
  EXPECT_EQ(LeGet32(entry + 8), icons[0]->data.size()) << "image size";
  EXPECT_EQ(ReadLittleEndian16(entry + 12), icons[0]->name) << "image id";

  // The image: a bitmap header whose height counts the colour and the mask rows.
  const Bytes& icon = icons[0]->data;
  ASSERT_GE(icon.size(), 40u);
  EXPECT_EQ(LeGet32(&icon[0]), 40u);
  EXPECT_EQ(LeGet32(&icon[4]), 32u);
  EXPECT_EQ(LeGet32(&icon[8]), 64u);
  EXPECT_EQ(ReadLittleEndian16(&icon[14]), 4) << "bits per pixel";
}

// What a manifest says, as an XML parser reads it: every element's path from the root, with its
// attributes.
struct ManifestElement {
  std::string path;  // "assembly/trustInfo/..."
  std::map<std::string, std::string> attributes;
};
struct ParsedManifest {
  bool wellFormed = false;
  std::string error;
  std::vector<ManifestElement> elements;
  std::vector<std::string> open;
};

ParsedManifest ParseManifest(const Bytes& xml) {
  ParsedManifest parsed;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &parsed);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* manifest = static_cast<ParsedManifest*>(data);
        manifest->open.push_back(name);
        ManifestElement element;
        for (const std::string& part : manifest->open)
          element.path += (element.path.empty() ? "" : "/") + part;
        for (const XML_Char** a = attributes; *a; a += 2) element.attributes[a[0]] = a[1];
        manifest->elements.push_back(element);
      },
      [](void* data, const XML_Char*) { static_cast<ParsedManifest*>(data)->open.pop_back(); });
  parsed.wellFormed = XML_Parse(parser, reinterpret_cast<const char*>(xml.data()),
                                static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  if (!parsed.wellFormed) parsed.error = XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  return parsed;
}

const ManifestElement* FindElement(const ParsedManifest& manifest, const std::string& path) {
  for (const ManifestElement& element : manifest.elements)
    if (element.path == path) return &element;
  return nullptr;
}

// Wine runs a program whose manifest does not parse, only logging it: the XML itself is checked.
TEST_P(SetupImage, HasAManifestOfItsLevelListingVistaToWindows10OnlyWhenItIsAStub) {
  auto manifests = ResourcesOfType(kResourceManifest);
  if (!GetParam().executionLevel) {
    EXPECT_TRUE(manifests.empty()) << "setup.exe keeps the behaviour of a program without one";
    return;
  }
  ASSERT_EQ(manifests.size(), 1u);
  EXPECT_EQ(manifests[0]->name, static_cast<uint32_t>(kManifestId));
  ParsedManifest manifest = ParseManifest(manifests[0]->data);
  ASSERT_TRUE(manifest.wellFormed) << manifest.error;

  const ManifestElement* assembly = FindElement(manifest, "assembly");
  ASSERT_NE(assembly, nullptr);
  EXPECT_EQ(assembly->attributes.at("xmlns"), "urn:schemas-microsoft-com:asm.v1");
  EXPECT_EQ(assembly->attributes.at("manifestVersion"), "1.0");

  const ManifestElement* level = FindElement(
      manifest, "assembly/trustInfo/security/requestedPrivileges/requestedExecutionLevel");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->attributes.at("level"), GetParam().executionLevel);

  const ManifestElement* compatibility = FindElement(manifest, "assembly/compatibility");
  ASSERT_NE(compatibility, nullptr);
  EXPECT_EQ(compatibility->attributes.at("xmlns"), "urn:schemas-microsoft-com:compatibility.v1");
  std::set<std::string> systems;
  for (const ManifestElement& element : manifest.elements)
    if (element.path == "assembly/compatibility/application/supportedOS")
      systems.insert(element.attributes.at("Id"));
  EXPECT_EQ(systems,
            (std::set<std::string>{"{e2011457-1546-43c5-a5fe-008deee3d3f0}",     // Vista
                                   "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",     // 7
                                   "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",     // 8
                                   "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",     // 8.1
                                   "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}));  // 10 and 11
}

// The two stubs are one program with two manifests, and an identified program is the one it was
// made from with new resources: every section but the resources holds the same bytes as
// setup-user.exe's (for a stub) or setup.exe's. All lay out their sections as setup.exe does; a
// stub's code differs from setup.exe's only by the exit status.
TEST_P(SetupImage, HoldsTheSameCodeAndDataAsItsProgram) {
  if (!GetParam().executionLevel && !GetParam().identified) return;
  auto ours = RawSections(bytes_);
  auto same = RawSections(
      ReadFileBytes(BuiltPath(GetParam().executionLevel ? "setup-user.exe" : "setup.exe")));
  auto plain = RawSections(ReadFileBytes(BuiltPath("setup.exe")));
  ASSERT_FALSE(same.empty());
  ASSERT_EQ(ours.size(), same.size());
  ASSERT_EQ(ours.size(), plain.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].first, same[i].first);
    EXPECT_EQ(ours[i].first, plain[i].first);
    if (ours[i].first == ".rsrc") continue;
    EXPECT_TRUE(ours[i].second == same[i].second) << ours[i].first;
  }
}

INSTANTIATE_TEST_SUITE_P(Image, SetupImage, ::testing::ValuesIn(kPrograms), [](const auto& info) {
  std::string name = std::string(info.param.file) + (info.param.identified ? "_identified" : "");
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
  return name;
});

}  // namespace
