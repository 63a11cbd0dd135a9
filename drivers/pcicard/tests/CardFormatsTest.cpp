// The card driver's formats and rules checked on their own: the packed
// 24-bit layout against numpy, the double-rate converters, the DSP address
// windows, the clock and timecode words, the resource checks of the
// hardware object and the API's buffer rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/interface/shell/ApiSession.h"
#include "drivers/pcicard/PCIKQRNanoDriver.h"
#include "drivers/pcicard/SLApi.h"
#include "drivers/pcicard/SampleLayout.h"

namespace {

using sl::PCIKQRNanoDriver;

// The bytes numpy makes of 16 samples: 24-bit big-endian, then each 32-bit
// word byte-swapped.
std::vector<uint8_t> NumpyPacked(const std::vector<int32_t>& samples) {
  std::string script = "import numpy as np\nv=np.array([";
  for (int32_t s : samples) script += std::to_string(s) + ",";
  script +=
      "],dtype=np.int64)&0xFFFFFF\n"
      "be=np.stack([(v>>16)&255,(v>>8)&255,v&255],axis=1).astype(np.uint8).reshape(-1)\n"
      "w=be.view('>u4').byteswap().view(np.uint8)\n"
      "print(' '.join(str(int(b)) for b in w))\n";
  const std::string path = testing::TempDir() + "packed.py";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return {};
  std::fputs(script.c_str(), f);
  std::fclose(f);
  std::FILE* pipe = popen(("/usr/bin/python3 " + path).c_str(), "r");
  if (!pipe) return {};
  std::vector<uint8_t> out;
  int b;
  while (std::fscanf(pipe, "%d", &b) == 1) out.push_back(static_cast<uint8_t>(b));
  pclose(pipe);
  return out;
}

TEST(PackedSamples, MatchNumpysBigEndianWithSwappedWords) {
  std::vector<int32_t> samples;
  for (int k = 0; k < 16; ++k) samples.push_back(((k * 0x0A0B0C + 0x010203 * (k + 1)) % 0x7FFFFF) * (k % 3 == 0 ? -1 : 1));
  const std::vector<uint8_t> want = NumpyPacked(samples);
  ASSERT_EQ(want.size(), 48u) << "python3-numpy (scripts/packages.txt) must run the reference";
  uint8_t run[48] = {};
  for (int k = 0; k < 16; ++k) sl::WritePackedSample(run, k, samples[k]);
  EXPECT_EQ(std::vector<uint8_t>(run, run + 48), want);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(sl::ReadPackedSample(run, k), samples[k]) << k;
}

TEST(DoubleRatePairs, MergeInterleavesAndSplitInverts) {
  // Two runs of the DSP's two slots (A at 0, B at 12 words), stride 24.
  std::vector<uint32_t> dsp(2 * 24);
  for (uint32_t r = 0; r < 2; ++r)
    for (int n = 0; n < 16; ++n) {
      sl::WritePackedSample(reinterpret_cast<uint8_t*>(&dsp[r * 24]), n, n + 1000 * r);
      sl::WritePackedSample(reinterpret_cast<uint8_t*>(&dsp[r * 24 + 12]), n, 100 + n + 1000 * r);
    }
  // Client runs 40 words apart: the second run of each pair at +40.
  std::vector<uint32_t> client(2 * 2 * 40);
  sl::MergeSplitPair(client.data(), dsp.data(), 40, 24, 12, 2);
  for (uint32_t r = 0; r < 2; ++r) {
    const auto* first = reinterpret_cast<const uint8_t*>(&client[r * 80]);
    const auto* second = reinterpret_cast<const uint8_t*>(&client[r * 80 + 40]);
    for (int n = 0; n < 8; ++n) {
      EXPECT_EQ(sl::ReadPackedSample(first, 2 * n), n + 1000 * static_cast<int>(r));
      EXPECT_EQ(sl::ReadPackedSample(first, 2 * n + 1), 100 + n + 1000 * static_cast<int>(r));
      EXPECT_EQ(sl::ReadPackedSample(second, 2 * n), 8 + n + 1000 * static_cast<int>(r));
      EXPECT_EQ(sl::ReadPackedSample(second, 2 * n + 1), 108 + n + 1000 * static_cast<int>(r));
    }
  }
  std::vector<uint32_t> back(dsp.size());
  sl::SplitMergedPair(back.data(), client.data(), 24, 12, 40, 2);
  EXPECT_EQ(back, dsp);
}

TEST(DspWindows, RegistersUseWindowOneEverythingElseWindowZero) {
  struct Case {
    uint32_t address;
    int window;
  };
  for (const Case& c : {Case{0x01800000, 1}, Case{0x01FFFFFF, 1}, Case{0x018C0024, 1}, Case{0x017FFFFF, 0},
                        Case{0x02000000, 0}, Case{0x8000FFFC, 0}, Case{0, 0}})
    EXPECT_EQ(PCIKQRNanoDriver::WindowOf(c.address), c.window) << std::hex << c.address;
}

TEST(ClockWords, ConfigurationWordAndClockTable) {
  for (uint32_t mask : {0u, 5u, 15u}) EXPECT_EQ(PCIKQRNanoDriver::ConfigurationWord(1, mask), 0x80000000u) << mask;
  EXPECT_EQ(PCIKQRNanoDriver::ConfigurationWord(2, 0), ((0x0u << 4 | 0xFu) << 20) | 0x80001000u);
  EXPECT_EQ(PCIKQRNanoDriver::ConfigurationWord(4, 3), ((0x3u << 4 | 0xCu) << 20) | 0x80001000u);
  for (uint32_t s : {12u, 13u, 255u}) EXPECT_EQ(PCIKQRNanoDriver::ClockTableEntry(s), 0x200u) << s;
  EXPECT_EQ(PCIKQRNanoDriver::ClockTableEntry(2), 0x800u);
  EXPECT_EQ(PCIKQRNanoDriver::ClockTableEntry(11), 0x700u);
}

TEST(TimecodeOutput, DropFrameRuleSkipsTheSecondOfEachCycle) {
  // At 29.97 (F2 2997) frames n with n mod c1 > 2 use o = 2; at 30 o = 0.
  // A position at frame n: p = n x base x 100 / F1.
  auto word = [](int64_t frame, uint32_t f2) {
    const int64_t p = frame * 48000 * 100 / 3000;
    return PCIKQRNanoDriver::TimecodeOutputWord(1, p, 3000, f2, 48000, 1, 26);
  };
  // Flagged (0x55 | the source's bit, 0x5D for source 26) while the
  // frame's place in its second, counted from the drop point, is below 10.
  // Frame 1799 is the one the offset moves: with o = 0 it would count as
  // frame 1 of the next minute and be flagged.
  struct Case {
    int64_t frame;
    uint32_t f2;
    uint32_t word;
  };
  for (const Case& c : {Case{2, 2997, 0x5D}, Case{3, 2997, 0x5D}, Case{12, 2997, 0x55}, Case{1799, 2997, 0x55},
                        Case{1800, 2997, 0x5D}, Case{1799, 3000, 0x55}, Case{1801, 3000, 0x5D}})
    EXPECT_EQ(word(c.frame, c.f2), c.word) << c.frame << " at " << c.f2;
  EXPECT_EQ(PCIKQRNanoDriver::TimecodeOutputWord(5, 0, 3000, 3000, 48000, 1, 26), 0x55u);
  EXPECT_EQ(PCIKQRNanoDriver::TimecodeOutputWord(2, 0, 3000, 3000, 48000, 1, 26), 0u);
}

TEST(HardwareResources, MissingOrZeroResourcesRecordError20) {
  struct Case {
    const char* name;
    bool zeroPort;
    bool window0;
    bool window1;
    bool interrupt;
  };
  for (const Case& c : {Case{"port 0", true, true, true, true}, Case{"no window 0", false, false, true, true},
                        Case{"no window 1", false, true, false, true}, Case{"no interrupt", false, true, true, false}}) {
    SCOPED_TRACE(c.name);
    struct {
      CM_PARTIAL_RESOURCE_LIST list;
      CM_PARTIAL_RESOURCE_DESCRIPTOR more[4];
    } r{};
    ULONG n = 0;
    auto& d = r.list.PartialDescriptors;
    CM_PARTIAL_RESOURCE_DESCRIPTOR* all = d;
    all[n].Type = CmResourceTypePort;
    all[n++].u.Port.Start.QuadPart = c.zeroPort ? 0 : 0x1000;
    if (c.interrupt) {
      all[n].Type = CmResourceTypeInterrupt;
      all[n++].u.Interrupt.Vector = 16;
    }
    // Memory that nothing claims maps all the same: the check is of presence.
    if (c.window0) {
      all[n].Type = CmResourceTypeMemory;
      all[n].u.Memory.Start.QuadPart = 0xD0000000;
      all[n++].u.Memory.Length = 0x400000;
    }
    if (c.window1) {
      all[n].Type = CmResourceTypeMemory;
      all[n].u.Memory.Start.QuadPart = 0xD1000000;
      all[n++].u.Memory.Length = 0x800000;
    }
    r.list.Count = n;
    StatusBlock status{};
    {
      PCIKQRNanoDriver* hardware = new (std::nothrow) PCIKQRNanoDriver(nullptr, &r.list, nullptr, &status);
      ASSERT_NE(hardware, nullptr);
      delete hardware;
    }
    EXPECT_EQ(status.code, 20u);
    EXPECT_NE(std::string(status.text).find("Error 20 PCIKQRNanoDriver"), std::string::npos) << status.text;
    EXPECT_EQ(platform::wdm::IoSpace::MappingsOutstanding(), 0u);
  }
}

TEST(BufferRules, MultipleAndSize) {
  struct Case {
    uint32_t value, rateMultiple;
    bool accepted;
  };
  for (const Case& c : {Case{32, 2, true}, Case{48, 2, false}, Case{16, 1, true}, Case{64, 1, true},
                        Case{8, 1, false}, Case{128, 2, true}, Case{3, 2, false}})
    EXPECT_EQ(sl::SLApi::BufferMultipleAccepted(c.value, c.rateMultiple), c.accepted) << c.value << "/" << c.rateMultiple;
  // A size whose buffer passes 32 bits is refused rather than wrapped.
  EXPECT_TRUE(sl::SLApi::BufferSizeAccepted(4, 2, 16, 12));
  EXPECT_FALSE(sl::SLApi::BufferSizeAccepted(0, 2, 16, 12));
  EXPECT_FALSE(sl::SLApi::BufferSizeAccepted(0x100000, 194, 64, 12));
  EXPECT_FALSE(sl::SLApi::BufferSizeAccepted(0xFFFFFFFFull, 2, 1, 12));
}

}  // namespace

namespace {

TEST(ApiWithoutCard, EveryOperationRecordsError4) {
  ApiSession session(KernelMode);
  sl::SLApi api;
  for (uint32_t op : {3u, 6u, 21u, 84u, 167u}) {
    StatusBlock status{};
    uint64_t block[4] = {reinterpret_cast<uintptr_t>(&status), 0, 0, 0};
    EXPECT_EQ(api.CallMethod(session, op, reinterpret_cast<uintptr_t>(block)), 0u) << op;
    EXPECT_EQ(status.code, 4u) << op;
    EXPECT_NE(std::string(status.text).find("Error 4 ..\\SLdrvr"), std::string::npos) << status.text;
  }
  // Selectors outside the API touch nothing.
  StatusBlock untouched{};
  uint64_t block[2] = {reinterpret_cast<uintptr_t>(&untouched), 0};
  EXPECT_EQ(api.CallMethod(session, 169, reinterpret_cast<uintptr_t>(block)), 0u);
  EXPECT_EQ(untouched.code, 0u);
}

}  // namespace
