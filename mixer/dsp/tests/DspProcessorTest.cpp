// Processor detection from injected CPUID results, the level each code
// selects, the cache size from the leaf-2 descriptors, and the dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/DspCpuidSource.h"
#include "mixer/dsp/DspProcessor.h"
#include "mixer/dsp/DspTesting.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

// Captured before main: nothing has selected a level yet.
const int32_t kLevelAtStart = DspCurrentLevel();
const uint32_t kLnOfNanAtStart = [] {
  const float nan = dsptest::FromBits(0x7FC12345u);
  float out = 0.0f;
  DspLn(&nan, &out, 1);
  return dsptest::Bits(out);
}();

class FakeCpuid : public DspCpuidSource {
 public:
  bool HasCpuid() const override { return fHasCpuid; }
  void Cpuid(uint32_t regs[4], uint32_t leaf, uint32_t subleaf) const override {
    auto found = fLeaves.find({leaf, leaf == 4 ? subleaf : 0});
    for (int i = 0; i < 4; ++i) regs[i] = found == fLeaves.end() ? 0 : found->second[i];
  }
  void Set(uint32_t leaf, uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx) {
    fLeaves[{leaf, 0}] = {eax, ebx, ecx, edx};
  }
  bool fHasCpuid = true;

 private:
  std::map<std::pair<uint32_t, uint32_t>, std::array<uint32_t, 4>> fLeaves;
};

// Installs a fake for the scope.
class ScopedCpuid {
 public:
  explicit ScopedCpuid(const DspCpuidSource* source) : fPrevious(DspSetCpuidSource(source)) {}
  ~ScopedCpuid() { DspSetCpuidSource(fPrevious); }

 private:
  const DspCpuidSource* fPrevious;
};

constexpr uint32_t kSse = 1u << 25, kSse2 = 1u << 26, kHtt = 1u << 28, kIa64 = 1u << 30;
constexpr uint32_t kSse3 = 1u << 0, kSsse3 = 1u << 9, kSse41 = 1u << 19, kSse42 = 1u << 20;

struct Processor {
  const char* name;
  bool hasCpuid;
  const char* vendor;
  uint32_t family, model, extendedModel, extendedFamily;
  uint32_t ecx, edx;
  uint32_t logical;      // leaf 1 ebx bits 16-23
  bool longMode;
  uint32_t highestLeaf;  // leaf 0 eax
  uint32_t cores;        // from leaf 4 when highestLeaf >= 4
  DspProcessorType code;
  int32_t level;
  DspStatus status;
};

void Describe(FakeCpuid& cpu, const Processor& p) {
  cpu.fHasCpuid = p.hasCpuid;
  uint32_t vendor[3];
  std::memcpy(vendor, p.vendor, 12);
  cpu.Set(0, p.highestLeaf, vendor[0], vendor[2], vendor[1]);
  cpu.Set(1, (p.model << 4) | (p.family << 8) | (p.extendedModel << 16) | (p.extendedFamily << 20),
          p.logical << 16, p.ecx, p.edx);
  cpu.Set(0x80000000u, p.longMode ? 0x80000008u : 0x80000000u, 0, 0, 0);
  cpu.Set(0x80000001u, 0, 0, 0, p.longMode ? (1u << 29) : 0);
  if (p.highestLeaf >= 4) cpu.Set(4, (p.cores - 1) << 26, 0, 0, 0);
}

const char kIntel[] = "GenuineIntel";
const char kOther[] = "AuthenticAMD";

const Processor kProcessors[] = {
    {"NoCpuid", false, kIntel, 6, 15, 0, 0, kSse3, kSse | kSse2, 1, true, 10, 2, 0, 0, 20},
    {"OtherVendorSse2", true, kOther, 15, 1, 0, 0, 0, kSse | kSse2, 1, false, 1, 1, 65, 2, 20},
    {"OtherVendorSsse3", true, kOther, 6, 15, 0, 0, kSse3 | kSsse3, kSse | kSse2, 1, true, 10, 2, 67, 4, 20},
    {"OtherVendorSse41", true, kOther, 6, 15, 0, 0, kSse3 | kSse41, kSse | kSse2, 1, true, 10, 2, 68, 5, 20},
    {"OtherVendorSseOnly", true, kOther, 6, 8, 0, 0, 0, kSse, 1, false, 1, 1, 64, 1, 20},
    {"OtherVendorLongModeNoSse", true, kOther, 6, 8, 0, 0, 0, 0, 1, true, 1, 1, 96, 0, 20},
    {"OtherVendorNothing", true, kOther, 5, 2, 0, 0, 0, 0, 1, false, 1, 1, 0, 0, 20},
    {"IntelFamily6Model42Sse42", true, kIntel, 6, 10, 2, 0, kSse3 | kSsse3 | kSse41 | kSse42, kSse | kSse2, 1, true, 11, 4, 69, 5, 0},
    {"IntelFamily6Model3", true, kIntel, 6, 3, 0, 0, 0, 0, 1, false, 2, 1, 4, 0, 0},
    {"IntelFamily6Model1", true, kIntel, 6, 1, 0, 0, 0, 0, 1, false, 2, 1, 3, 0, 0},
    {"IntelFamily6Model7", true, kIntel, 6, 7, 0, 0, 0, kSse, 1, false, 2, 1, 5, 1, 0},
    {"IntelFamily6Model9", true, kIntel, 6, 9, 0, 0, 0, kSse | kSse2, 1, false, 2, 1, 9, 2, 0},
    {"IntelFamily6Model13", true, kIntel, 6, 13, 0, 0, 0, kSse | kSse2, 1, false, 2, 1, 9, 2, 0},
    {"IntelFamily6Model14OneCore", true, kIntel, 6, 14, 0, 0, kSse3, kSse | kSse2, 1, false, 10, 1, 10, 3, 0},
    {"IntelFamily6Model14TwoCores", true, kIntel, 6, 14, 0, 0, kSse3, kSse | kSse2, 1, false, 10, 2, 11, 3, 0},
    {"IntelFamily6Model14NoLeaf4", true, kIntel, 6, 14, 0, 0, kSse3, kSse | kSse2, 1, false, 3, 4, 10, 3, 0},
    {"IntelFamily6Model15TwoCores", true, kIntel, 6, 15, 0, 0, kSse3 | kSsse3, kSse | kSse2, 2, true, 10, 2, 33, 4, 0},
    {"IntelFamily6Model15FourCores", true, kIntel, 6, 15, 0, 0, kSse3 | kSsse3, kSse | kSse2, 4, true, 10, 4, 34, 4, 0},
    {"IntelFamily6Model23", true, kIntel, 6, 7, 1, 0, kSse3 | kSsse3 | kSse41, kSse | kSse2, 2, true, 10, 2, 68, 5, 0},
    {"IntelFamily6Model26", true, kIntel, 6, 10, 1, 0, kSse3 | kSsse3 | kSse41 | kSse42, kSse | kSse2, 8, true, 11, 4, 35, 5, 0},
    {"IntelFamily6Model28", true, kIntel, 6, 12, 1, 0, kSse3 | kSsse3, kSse | kSse2, 2, true, 10, 1, 36, 4, 0},
    {"IntelFamily6Model0Fallback", true, kIntel, 6, 0, 0, 0, kSse3, kSse | kSse2, 1, false, 2, 1, 66, 3, 0},
    {"IntelFamily6Model30Fallback", true, kIntel, 6, 14, 1, 0, kSse3 | kSsse3 | kSse41 | kSse42, kSse | kSse2, 8, true, 11, 4, 69, 5, 0},
    {"IntelFamily15Sse3LongMode", true, kIntel, 15, 4, 0, 0, kSse3, kSse | kSse2, 2, true, 5, 1, 32, 3, 0},
    {"IntelFamily15Sse3", true, kIntel, 15, 3, 0, 0, kSse3, kSse | kSse2, 2, false, 5, 1, 8, 3, 0},
    {"IntelFamily15SingleLogical", true, kIntel, 15, 2, 0, 0, 0, kSse | kSse2 | kHtt, 1, false, 2, 1, 6, 2, 0},
    {"IntelFamily15MultipleLogical", true, kIntel, 15, 2, 0, 0, 0, kSse | kSse2 | kHtt, 2, false, 2, 1, 7, 2, 0},
    {"IntelFamily15NoHtt", true, kIntel, 15, 2, 0, 0, 0, kSse | kSse2, 2, false, 2, 1, 6, 2, 0},
    {"IntelFamily15ExtendedFamily", true, kIntel, 15, 2, 0, 1, kSse3, kSse | kSse2, 2, true, 5, 1, 66, 3, 0},
    {"IntelFamily5Model2", true, kIntel, 5, 2, 0, 0, 0, 0, 1, false, 1, 1, 1, 0, 0},
    {"IntelFamily5Model4", true, kIntel, 5, 4, 0, 0, 0, 0, 1, false, 1, 1, 2, 0, 0},
    {"IntelFamily5Model8Fallback", true, kIntel, 5, 8, 0, 0, 0, 0, 1, false, 1, 1, 0, 0, 0},
    {"IntelFamily7Ia64", true, kIntel, 7, 0, 0, 0, 0, kIa64, 1, false, 2, 1, 16, 1, 0},
    {"IntelFamily6Ia64", true, kIntel, 6, 15, 0, 0, kSse3, kSse | kSse2 | kIa64, 1, false, 2, 1, 17, 1, 0},
    {"OtherVendorIa64Bit", true, kOther, 7, 0, 0, 0, 0, kSse | kIa64, 1, false, 2, 1, 64, 1, 20},
    {"IntelOtherFamily", true, kIntel, 4, 1, 0, 0, 0, kSse | kSse2, 1, false, 1, 1, 65, 2, 0},
};

class ProcessorTypeTest : public ::testing::TestWithParam<Processor> {};

TEST_P(ProcessorTypeTest, CodeLevelAndStatus) {
  const Processor& p = GetParam();
  FakeCpuid cpu;
  Describe(cpu, p);
  ScopedCpuid scoped(&cpu);
  const int32_t previous = DspForceVariantIndex(0);
  EXPECT_EQ(DspGetProcessorType(), p.code);
  EXPECT_EQ(DspLevelFromProcessorType(p.code), p.level);
  EXPECT_EQ(DspSelectProcessorVariant(), p.status);
  EXPECT_EQ(DspCurrentLevel(), p.level);
  // Selecting again stores the same level.
  EXPECT_EQ(DspSelectProcessorVariant(), p.status);
  EXPECT_EQ(DspCurrentLevel(), p.level);
  DspForceVariantIndex(previous);
}

INSTANTIATE_TEST_SUITE_P(Table, ProcessorTypeTest, ::testing::ValuesIn(kProcessors),
                         [](const ::testing::TestParamInfo<Processor>& info) { return info.param.name; });

TEST(ProcessorLevelTest, EveryCodeMapsToItsLevel) {
  const std::pair<int32_t, int32_t> groups[] = {
      {5, 1}, {16, 1}, {17, 1}, {64, 1}, {6, 2}, {7, 2}, {9, 2}, {65, 2}, {8, 3}, {10, 3}, {11, 3},
      {32, 3}, {66, 3}, {33, 4}, {34, 4}, {36, 4}, {67, 4}, {35, 5}, {37, 5}, {68, 5}, {69, 5},
  };
  for (int32_t code = -1; code <= 200; ++code) {
    int32_t expected = 0;
    for (auto [c, level] : groups) {
      if (c == code) expected = level;
    }
    EXPECT_EQ(DspLevelFromProcessorType(code), expected) << "code " << code;
  }
}

TEST(ProcessorVendorTest, VendorStringIsReadFromEbxEdxEcx) {
  FakeCpuid cpu;
  uint32_t words[3];
  std::memcpy(words, "GenuineIntel", 12);
  cpu.Set(0, 1, words[0], words[2], words[1]);
  ScopedCpuid scoped(&cpu);
  EXPECT_TRUE(DspIsGenuineIntel());
  cpu.Set(0, 1, words[0], words[1], words[2]);  // ecx and edx swapped
  EXPECT_FALSE(DspIsGenuineIntel());
  uint32_t regs[4];
  DspCpuid(regs, 0, 0);
  EXPECT_EQ(regs[1], words[0]);
}

struct CacheCase {
  const char* name;
  const char* vendor;
  uint32_t eax, ebx, ecx, edx;
  int64_t size;
};

const CacheCase kCacheCases[] = {
    {"SingleDescriptor", kIntel, 0x00490001u, 0, 0, 0, 4ll << 20},
    {"SearchOrderWinsOverPosition", kIntel, 0x43000001u, 0, 0, 0x00000029u, 4ll << 20},
    {"Largest16MiB", kIntel, 0x00000001u, 0x004D0000u, 0, 0, 16ll << 20},
    {"TwelveMiB", kIntel, 0x00000001u, 0, 0x4C000000u, 0, 12ll << 20},
    {"ThreeMiB", kIntel, 0x00000001u, 0x48u, 0, 0, 3ll << 20},
    {"HalfMiB", kIntel, 0x00000001u, 0x7Fu, 0, 0, 512ll << 10},
    {"Bit31RegisterIgnored", kIntel, 0x00000001u, 0x8000004Du, 0x00000022u, 0, 512ll << 10},
    {"Bit31OnEaxIgnoresItsDescriptors", kIntel, 0x80004D01u, 0, 0, 0, 0},
    {"NoMatch", kIntel, 0x00000001u, 0x01020304u, 0, 0, 0},
    {"TwoRounds", kIntel, 0x00490002u, 0, 0, 0, 0},
    {"OtherVendor", kOther, 0x00490001u, 0, 0, 0, 0},
};

class CacheSizeTest : public ::testing::TestWithParam<CacheCase> {};

TEST_P(CacheSizeTest, FromLeaf2Descriptors) {
  const CacheCase& c = GetParam();
  FakeCpuid cpu;
  uint32_t vendor[3];
  std::memcpy(vendor, c.vendor, 12);
  cpu.Set(0, 4, vendor[0], vendor[2], vendor[1]);
  cpu.Set(2, c.eax, c.ebx, c.ecx, c.edx);
  ScopedCpuid scoped(&cpu);
  EXPECT_EQ(DspCacheSizeFromDescriptors(), c.size);
  EXPECT_EQ(DspLargestCacheSize(), c.size);
}

INSTANTIATE_TEST_SUITE_P(Table, CacheSizeTest, ::testing::ValuesIn(kCacheCases),
                         [](const ::testing::TestParamInfo<CacheCase>& info) { return info.param.name; });

TEST(CacheSizeOverrideTest, OverrideWinsAndCanBeRemoved) {
  FakeCpuid cpu;
  uint32_t vendor[3];
  std::memcpy(vendor, kIntel, 12);
  cpu.Set(0, 4, vendor[0], vendor[2], vendor[1]);
  cpu.Set(2, 0x00490001u, 0, 0, 0);
  ScopedCpuid scoped(&cpu);
  DspSetLargestCacheSizeOverride(123456);
  EXPECT_EQ(DspLargestCacheSize(), 123456);
  DspSetLargestCacheSizeOverride(-1);
  EXPECT_EQ(DspLargestCacheSize(), 4ll << 20);
}

TEST(DispatchTest, OperationsBeforeTheSelectionRunThePlainVariant) {
  EXPECT_EQ(kLevelAtStart, 0);
  // The plain level returns the standard quiet NaN for a NaN input.
  EXPECT_EQ(kLnOfNanAtStart, 0x7FC00000u);
}

TEST(DispatchTest, EntriesFollowTheVariantIndex) {
  if (DspMachineLevel() < 2) GTEST_SKIP() << "needs SSE2";
  const float nan = dsptest::FromBits(0x7FC12345u);
  float out = 0.0f;
  const int32_t previous = DspForceVariantIndex(2);
  DspLn(&nan, &out, 1);
  EXPECT_EQ(dsptest::Bits(out), 0x7FC12345u);  // the vector levels keep a quiet input
  DspForceVariantIndex(0);
  DspLn(&nan, &out, 1);
  EXPECT_EQ(dsptest::Bits(out), 0x7FC00000u);
  DspForceVariantIndex(previous);
}

TEST(DispatchTest, SelectionOnThisMachineStoresItsLevel) {
  const int32_t previous = DspForceVariantIndex(0);
  const DspStatus status = DspSelectProcessorVariant();
  EXPECT_TRUE(status == DspOk || status == DspWarnUnknownVendor);
  EXPECT_EQ(status == DspOk, DspHasCpuid() && DspIsGenuineIntel());
  EXPECT_EQ(DspCurrentLevel(), DspMachineLevel());
  EXPECT_TRUE(DspHasCpuid());  // every 64-bit processor has it
  DspForceVariantIndex(previous);
}

}  // namespace
