// Write lists, the parameter store and the meters through the service
// client to the simulated interface, checked in its quadlet memory and its
// log of method calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "mixer/Source/Device/usb/dsp/QuadletTransfers.h"
#include "mixer/Source/Device/usb/dsp/tests/PXUnitFixture.h"

namespace {

using Pennaplex::QuadletRun;

ParamWriteList ListOf(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
  ParamWriteList list;
  for (auto [a, v] : pairs) list.Add(a, v);
  return list;
}

ParamWriteList Sorted(const ParamWriteList& list) {
  ParamWriteList sorted;
  Pennaplex::SortWriteList(list, sorted);
  return sorted;
}

uint32_t Bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

TEST(QuadletRuns, SortingKeepsTheLastValueOfAnAddress) {
  const ParamWriteList sorted = Sorted(ListOf({{Dsp(5), 1}, {0xC1C, 2}, {Dsp(3), 3}, {Dsp(5), 4}, {Dsp(5), 7}}));
  EXPECT_EQ(sorted.fAddresses, (std::vector<uint32_t>{0xC1C, Dsp(3), Dsp(5)}));
  EXPECT_EQ(sorted.fValues, (std::vector<uint32_t>{2, 3, 7}));
}

TEST(QuadletRuns, GroupingByMode) {
  struct Row {
    std::vector<uint32_t> addresses;
    bool dspMode;
    std::vector<QuadletRun> runs;
  };
  const Row rows[] = {
      {{Dsp(0x10), Dsp(0x11), Dsp(0x12), Dsp(0x14)}, true, {{Dsp(0x10), 1, 3}, {Dsp(0x14), 1, 1}}},
      {{Dsp(1), Dsp(2), Dsp(3), Dsp(4), Dsp(5), Dsp(6), Dsp(7), Dsp(8), Dsp(9)}, true, {{Dsp(1), 1, 8}, {Dsp(9), 1, 1}}},
      {{Dsp(0x10), Dsp(0x110)}, true, {{Dsp(0x10), 1, 1}, {Dsp(0x110), 1, 1}}},
      {{Dsp(0x10), Dsp(0x10F)}, true, {{Dsp(0x10), 255, 2}}},
      {{Dsp(2), Dsp(4), Dsp(6), Dsp(7)}, true, {{Dsp(2), 2, 3}, {Dsp(7), 1, 1}}},
      {{8, 12, Dsp(0)}, true, {{8, 1, 1}, {12, 1, 1}, {Dsp(0), 1, 1}}},
      {{0x30000000, 0x30000004, 0x30000008}, false, {{0x30000000, 1, 3}}},
      {{0x30000000, 0x30000008}, false, {{0x30000000, 1, 1}, {0x30000008, 1, 1}}},
      {{0xFFC, 0x1000, 0x1004}, false, {{0xFFC, 1, 1}, {0x1000, 1, 2}}},
  };
  for (const Row& r : rows) {
    ParamWriteList list;
    for (uint32_t a : r.addresses) list.Add(a, 0);
    const auto runs = Pennaplex::GroupQuadletRuns(list, r.dspMode);
    ASSERT_EQ(runs.size(), r.runs.size()) << std::hex << r.addresses.front();
    for (size_t k = 0; k < runs.size(); ++k) {
      EXPECT_EQ(runs[k].fFirst, r.runs[k].fFirst) << k;
      EXPECT_EQ(runs[k].fStride, r.runs[k].fStride) << k;
      EXPECT_EQ(runs[k].fCount, r.runs[k].fCount) << k;
    }
  }
}

using PXTransfers = PXUnitTest;

TEST_F(PXTransfers, DspWordsGoAsRunsAndRegistersAlone) {
  fPX1.WriteDSPParams(ListOf({{Dsp(0x14), 4}, {Dsp(0x10), 9}, {Dsp(0x12), 2}, {Dsp(0x11), 1}, {Dsp(0x10), 0}}),
                      fClient1.get());
  EXPECT_EQ(fUnit1->MethodLog(), (std::vector<Call>{Block(Dsp(0x10), 1, {0, 1, 2}), Single(Dsp(0x14), 4)}));
  EXPECT_EQ(fUnit1->Quadlet(Dsp(0x12)), 2u);
  EXPECT_EQ(fUnit1->Quadlet(Dsp(0x14)), 4u);

  fUnit1->ClearMethodLog();
  ParamWriteList nine;
  for (uint32_t k = 0; k < 9; ++k) nine.Add(Dsp(0x40 + k), 100 + k);
  fPX1.WriteDSPParams(nine, fClient1.get());
  EXPECT_EQ(fUnit1->MethodLog(),
            (std::vector<Call>{Block(Dsp(0x40), 1, {100, 101, 102, 103, 104, 105, 106, 107}), Single(Dsp(0x48), 108)}));

  fUnit1->ClearMethodLog();
  fPX1.WriteDSPParams(ListOf({{Dsp(0x10), 1}, {Dsp(0x110), 2}}), fClient1.get());
  EXPECT_EQ(fUnit1->MethodLog(), (std::vector<Call>{Single(Dsp(0x10), 1), Single(Dsp(0x110), 2)}));

  fUnit1->ClearMethodLog();
  fPX1.WriteDSPParams(ListOf({{Dsp(0x20), 1}, {0xC1C, 0x200801}, {Dsp(0x21), 2}}), fClient1.get());
  EXPECT_EQ(fUnit1->MethodLog(), (std::vector<Call>{Single(0xC1C, 0x200801), Block(Dsp(0x20), 1, {1, 2})}));
  EXPECT_EQ(fUnit1->Quadlet(0xC1C), 0x200801u);

  fUnit1->ClearMethodLog();
  fPX1.WriteDSPParams(ListOf({{Dsp(1), 1}}), nullptr);
  EXPECT_TRUE(fUnit1->MethodLog().empty());
}

TEST_F(PXTransfers, NoWriteReachesTheFlash) {
  // Even with the interface in update mode, where it would take them.
  fUnit1->SetQuadlet(hardware::PennaplexUnit::kUpdateModeRegister, hardware::PennaplexUnit::kUpdateModeOn);
  fPX1.WriteDSPParams(ListOf({{0x50000010, 1}}), fClient1.get());
  fPX1.WriteDSPParams(ListOf({{0x50000010, 1}, {0x50000011, 2}, {0x50000012, 3}, {Dsp(7), 7}}), fClient1.get());
  EXPECT_FALSE(Pennaplex::WriteQuadletRuns(ListOf({{0x50000000, 1}, {0x50000004, 2}}), fClient1.get(), false));
  EXPECT_FALSE(Pennaplex::WriteQuadletRuns(ListOf({{0x4FFFFFFC, 5}, {0x50000000, 6}}), fClient1.get(), false));
  for (const Call& c : fUnit1->MethodLog()) {
    ASSERT_TRUE(c.fSelector == 1 || c.fSelector == 3) << c;
    const uint32_t count = c.fSelector == 1 ? 1 : c.fWords[2];
    for (uint32_t k = 0; k < count; ++k)
      EXPECT_FALSE(Pennaplex::IsFlashAddress(c.fWords[0] + 4 * k) || Pennaplex::IsFlashAddress(c.fWords[0] + k))
          << c;
  }
  for (uint32_t a : {0x50000000u, 0x50000004u, 0x50000010u, 0x50000011u, 0x50000012u})
    EXPECT_EQ(fUnit1->Quadlet(a), 0u) << std::hex << a;
  EXPECT_EQ(fUnit1->Quadlet(Dsp(7)), 7u) << "the rest of the list is written";
}

TEST_F(PXTransfers, TheParameterStore) {
  ParamWriteList values;
  for (uint32_t n : {2u, 0u, 1u}) values.Add(n, Bits(0.25f * n));
  fPX2.WriteQuorlaParamsQuadlets(values, fClient2.get());
  EXPECT_EQ(fUnit2->MethodLog(), (std::vector<Call>{Block(0x30000000, 1, {Bits(0), Bits(0.25f), Bits(0.5f)})}));
  EXPECT_EQ(fUnit2->Quadlet(0x30000008), Bits(0.5f));

  fUnit2->ClearMethodLog();
  try {
    fPX2.WriteQuorlaParamsQuadlets(ListOf({{5, 1}, {1000, 2}}), fClient2.get());
    ADD_FAILURE() << "parameter 1000 is outside the store";
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), "WriteQuorlaParamsQuadlets");
  }
  EXPECT_TRUE(fUnit2->MethodLog().empty()) << "nothing written";
  EXPECT_EQ(fUnit2->Quadlet(0x30000014), 0u);

  for (uint32_t n = 0; n < 1000; ++n) fUnit2->SetQuadlet(0x30000000 + 4 * n, n * 3 + 1);
  std::vector<uint32_t> image(1000, 0);
  fPX2.ReadQuorlaParamsQuadlets(0, 1000, image.data(), fClient2.get());
  EXPECT_EQ(fUnit2->Calls(2), 125u);
  EXPECT_EQ(fUnit2->Calls(0), 0u);
  for (uint32_t n = 0; n < 1000; n += 111) EXPECT_EQ(image[n], n * 3 + 1) << n;
  EXPECT_EQ(image[999], 2998u);

  uint32_t three[3] = {9, 9, 9};
  fPX2.ReadQuorlaParamsQuadlets(0, 3, three, fClient2.get());
  EXPECT_EQ(fUnit2->Calls(0), 3u) << "three single reads";
  EXPECT_EQ(fUnit2->Calls(2), 125u) << "and no block read";
  EXPECT_EQ(three[1], 4u);
  fUnit2->ClearMethodLog();
  fUnit2->FailMethod(0, 1);
  fPX2.ReadQuorlaParamsQuadlets(997, 3, three, fClient2.get());
  EXPECT_EQ(fUnit2->MethodLog(), (std::vector<Call>{Call{0, {0x30000F94}, 1}, Call{0, {0x30000F98}, 0},
                                                    Call{0, {0x30000F9C}, 0}}));
  EXPECT_EQ(three[0], 0u) << "a failed single read gives 0";
  EXPECT_EQ(three[2], 2998u);
  EXPECT_THROW(fPX2.ReadQuorlaParamsQuadlets(999, 2, three, fClient2.get()), std::range_error);
  EXPECT_THROW(fPX2.ReadQuorlaParamsQuadlets(1000, 0, three, fClient2.get()), std::range_error);
  fPX2.ReadQuorlaParamsQuadlets(0, 3, three, nullptr);
  EXPECT_EQ(three[2], 0u) << "without a client the single reads store 0";
}

TEST_F(PXTransfers, PackedMeters) {
  // The first model's meter base 0x42D; meter words four parameters apart.
  const uint32_t base = Dsp(0x42D) | 0x00C00000;
  for (uint32_t k = 0; k < 8; ++k) fUnit1->SetQuadlet(base + 120 + 4 * k, ((0x1000u * (k + 1)) << 16) | 0x4000u);
  std::vector<float> out{7.0f};
  fPX1.ReadPackedMeters(30, 0, out, fClient1.get());
  ASSERT_EQ(out.size(), 1u + 6);
  EXPECT_EQ(fUnit1->MethodLog(), (std::vector<Call>{Call{2, {1, base + 120, 4, 8}, 0}}));
  EXPECT_FLOAT_EQ(out[1], float(std::sqrt(0x10000000 / 2147483648.0)));
  EXPECT_FLOAT_EQ(out[2], float(std::sqrt(0.5)));
  EXPECT_FLOAT_EQ(out[5], float(std::sqrt(0x30000000 / 2147483648.0)));

  out.clear();
  fPX1.ReadPackedMeters(36, 0, out, fClient1.get());
  EXPECT_TRUE(out.empty());
  // The second model's 46 meters in three reads; kind 1 unrooted.
  for (uint32_t first : {0u, 16u, 32u}) fPX2.ReadPackedMeters(first, 1, out, fClient2.get());
  EXPECT_EQ(out.size(), 46u);
  fUnit2->SetQuadlet((Dsp(0x6D) | 0x00C00000) + 1 + 128, 0x8000C000u);
  out.clear();
  fPX2.ReadPackedMeters(32, 1, out, fClient2.get());
  EXPECT_FLOAT_EQ(out[0], -1.0f);
  EXPECT_FLOAT_EQ(out[1], -0.5f);
  fUnit2->FailMethod(2, 1);
  out.clear();
  fPX2.ReadPackedMeters(32, 1, out, fClient2.get());
  EXPECT_EQ(out[0], 0.0f) << "a failed read gives zeros";
}

TEST_F(PXTransfers, MeterRequests) {
  const uint32_t base = Dsp(0x42D) | 0x00C00000;
  fUnit1->SetQuadlet(base + 8, 0x20000000);       // index 2, kind 0
  fUnit1->SetQuadlet(base + 9, 0x20000000);       // index 2, kind 1
  fUnit1->SetQuadlet(base + 10, 0x08000000);      // index 2, kind 2
  fUnit1->SetQuadlet(Dsp(0x3C5) | 0x00C00000, 0x40000000);  // meter map entry 2
  const std::vector<Pennaplex::MeterRequest> requests{{2, 0}, {2, 1}, {2, 2}, {2, -1}, {8, -1}, {-1, -1}, {1, 4}};
  std::vector<float> out;
  fPX1.ReadMeters(requests, out, fClient1.get());
  ASSERT_EQ(out.size(), requests.size());
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.25f);
  EXPECT_FLOAT_EQ(out[2], 0.25f);
  EXPECT_FLOAT_EQ(out[3], float(std::sqrt(0.5)));
  EXPECT_EQ(out[4], 0.0f) << "beyond the meter map";
  EXPECT_EQ(out[5], 0.0f);
  EXPECT_EQ(out[6], 0.0f) << "index 1 kind 4 is index 2 kind 0's address: the first request keeps it";
  // Grouped in DSP mode: the map entry and index 2's kind 0, 112 apart,
  // then kinds 1 and 2 next to each other.
  EXPECT_EQ(fUnit1->MethodLog(), (std::vector<Call>{Call{2, {0, Dsp(0x3C5) | 0x00C00000, 112, 2}, 0},
                                                    Call{2, {0, base + 9, 1, 2}, 0}}));

  // A negative offset is taken in 16 bits, sign-extended.
  fUnit1->SetQuadlet(base - 2, 0x10000000);
  fPX1.ReadMeters({{0, -2}, {0, 3}}, out, nullptr);
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.0f})) << "without a client";
  fPX1.ReadMeters({{0, -2}}, out, fClient1.get());
  EXPECT_FLOAT_EQ(out[0], 0.125f);
}

TEST_F(PXTransfers, SerialAndFirmware) {
  EXPECT_EQ(fPX1.ReadSerialNumber(fClient1.get()), 0x0101u);
  EXPECT_EQ(fPX2.ReadFirmwareVersion(fClient2.get()), 0x160004u);
  EXPECT_EQ(fPX2.ReadSerialNumber(nullptr), 0u);
  fUnit1->FailMethod(0, 1);
  EXPECT_EQ(fPX1.ReadFirmwareVersion(fClient1.get()), 0u);
}

}  // namespace
