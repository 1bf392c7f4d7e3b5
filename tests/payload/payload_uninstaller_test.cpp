// The uninstaller a signed installer carries after the payload's blocks: it comes back byte for
// byte, is stored in a form in which no copy of its own bytes (its trailer's signature among
// them) stands, and each lie about it is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "bootstrap/core/trailer.h"
#include "kit/payload/payload_format.h"
#include "tests/payload/payload_fixture.h"

namespace {

int Take(void* context, const void* bytes, size_t size) {
  const auto* from = static_cast<const unsigned char*>(bytes);
  static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), from, from + size);
  return 1;
}

struct Packed {
  Bytes uninstaller, payload;
};

// A tree of two files and an uninstaller of noise with a trailer's signature in it.
Packed PackWithUninstaller() {
  ScratchTree tree;
  tree.AddFile("a.txt", TextBytes(3000, 1));
  tree.AddFile("b.bin", NoiseBytes(3000, 2));
  setupkit::PayloadOptions options;
  options.uninstaller = NoiseBytes(40000, 9);
  std::copy(PackageSignature, PackageSignature + kSignatureSize, options.uninstaller.end() - 30);
  return {options.uninstaller, PackTree(tree.root(), options)};
}

// Where the uninstaller field's text begins in the header.
size_t FieldText(const Bytes& payload, const Bytes& uninstaller) {
  const std::string text = std::to_string(uninstaller.size()) + " ";
  auto at = std::search(payload.begin(), payload.begin() + LeGet32(&payload[SKP_AT_HEADER_SIZE]),
                        text.begin(), text.end());
  return static_cast<size_t>(at - payload.begin());
}

TEST(PayloadUninstaller, ComesBackExactlyFromAFormThatHoldsNoCopyOfIt) {
  Packed packed = PackWithUninstaller();
  const Bytes& p = packed.payload;
  EXPECT_EQ(std::search(p.begin(), p.end(), packed.uninstaller.end() - 30,
                        packed.uninstaller.end() - 30 + kSignatureSize),
            p.end())
      << "the signature in the uninstaller is not stored as it is";
  MemorySource source{p};
  PayloadHandle payload = OpenMemory(&source);
  ASSERT_TRUE(payload);
  const SetupKitPayloadInfo* info = SetupKitPayloadGetInfo(payload.get());
  EXPECT_EQ(info->UninstallerSize, packed.uninstaller.size());
  EXPECT_EQ(info->UninstallerOffset, info->PayloadSize);
  EXPECT_EQ(info->UninstallerOffset + info->UninstallerSize, p.size());
  Bytes out;
  SetupKitPayloadError error;
  ASSERT_EQ(SetupKitExtractUninstaller(payload.get(), Take, &out, &error), SetupKitPayloadOk)
      << error.Message;
  EXPECT_EQ(out, packed.uninstaller);
  // The files are where they were.
  EXPECT_EQ(info->FileCount, 2u);
}

TEST(PayloadUninstaller, APayloadWithoutOneHasNone) {
  ScratchTree tree;
  tree.AddFile("a.txt", TextBytes(100, 1));
  MemorySource source{PackTree(tree.root())};
  PayloadHandle payload = OpenMemory(&source);
  ASSERT_TRUE(payload);
  EXPECT_EQ(SetupKitPayloadGetInfo(payload.get())->UninstallerSize, 0u);
  Bytes out;
  EXPECT_EQ(SetupKitExtractUninstaller(payload.get(), Take, &out, nullptr), SetupKitPayloadNone);
  EXPECT_TRUE(out.empty());
}

TEST(PayloadUninstaller, EachLieAboutItIsRefused) {
  struct Case {
    const char* label;
    std::function<void(Bytes* payload, size_t field)> damage;
    SetupKitPayloadStatus atOpen, atExtract;
  };
  const auto Ok = SetupKitPayloadOk;
  const auto Damaged = SetupKitPayloadDamaged;
  auto rewrite = [](const std::string& text) {
    return [text](Bytes* p, size_t field) {
      std::copy(text.begin(), text.end(), p->begin() + static_cast<std::ptrdiff_t>(field));
      Redigest(p);
    };
  };
  for (const Case& c : {
           Case{"cut by a byte", [](Bytes*p, size_t) { p->pop_back(); }, Damaged, Ok},
           Case{"a byte changed", [](Bytes*p, size_t) { p->back() ^= 1; }, Ok,
                SetupKitPayloadDigestMismatch},
           Case{"the field changed without the digest", [](Bytes*p, size_t f) { (*p)[f] ^= 1; },
                Damaged, Ok},
           Case{"a size past the data", rewrite("40001"), Damaged, Ok},
           Case{"a size of zero", rewrite("00000"), Damaged, Ok},
           Case{"a digest that is no hex", rewrite("40000 g"), Damaged, Ok},
           Case{"a digest of other bytes",
                [](Bytes*p, size_t f) {
                  (*p)[f + 6] = (*p)[f + 6] == '0' ? '1' : '0';
                  Redigest(p);
                },
                Ok, SetupKitPayloadDigestMismatch},
       }) {
    SCOPED_TRACE(c.label);
    Packed packed = PackWithUninstaller();
    const size_t field = FieldText(packed.payload, packed.uninstaller);
    ASSERT_LT(field, packed.payload.size());
    c.damage(&packed.payload, field);
    MemorySource source{packed.payload};
    SetupKitPayloadStatus status;
    PayloadHandle payload = OpenMemory(&source, &status);
    EXPECT_EQ(status, c.atOpen);
    if (!payload) continue;
    Bytes out;
    EXPECT_EQ(SetupKitExtractUninstaller(payload.get(), Take, &out, nullptr), c.atExtract);
    EXPECT_EQ(source.outOfBounds, 0);
  }
}

}  // namespace
