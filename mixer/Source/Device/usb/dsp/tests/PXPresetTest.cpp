// The hardware preset store in the simulated interface: the header cleared
// before a rewrite and set only once every record is in, updates that
// write only what changed, the second model's register filter and its
// CRC-16/XMODEM checked against python3's binascii.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "mixer/Source/Device/usb/dsp/tests/PXUnitFixture.h"
#include "mixer/controls/tests/NumpyReference.h"

namespace {

using RealPresetState = Pennaplex::details::PXBase::RealPresetState;

constexpr uint32_t kHeader = 8;
constexpr uint32_t kRecords = 0x10000000;

ParamWriteList ListOf(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
  ParamWriteList list;
  for (auto [a, v] : pairs) list.Add(a, v);
  return list;
}

// binascii.crc_hqx(data, 0) of each table's records, address then value,
// each word most significant byte first.
std::vector<double> PythonChecksums(const std::vector<RealPresetState>& tables) {
  std::ostringstream script;
  script << "import binascii, struct\n";
  for (const RealPresetState& t : tables) {
    script << "print(binascii.crc_hqx(b''.join(struct.pack('>II', a, v) for a, v in [";
    for (size_t k = 0; k < t.fAddresses.size(); ++k) script << "(" << t.fAddresses[k] << "," << t.fValues[k] << "),";
    script << "]), 0))\n";
  }
  std::vector<double> sums;
  EXPECT_TRUE(controls_test::RunNumpy(script.str(), sums)) << "/usr/bin/python3 must run binascii";
  return sums;
}

using PXPresets = PXUnitTest;

TEST_F(PXPresets, StoringWritesTheTableBetweenAClearedHeaderAndTheNewOne) {
  bool stored = false;
  auto state = fPX1.CreatePresetState(ListOf({{Dsp(0x20), 5}, {0xC1C, 0x200801}, {Dsp(0x10), 6}}), fClient1.get(),
                                      &stored);
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(stored);
  EXPECT_EQ(fUnit1->MethodLog(),
            (std::vector<Call>{Single(kHeader, 0), Block(kRecords, 1, {0xC1C, 0x200801, Dsp(0x10), 6, Dsp(0x20), 5}),
                               Single(kHeader, 24)}));
  EXPECT_EQ(fUnit1->Quadlet(kHeader), 24u) << "the first model's checksum is 0";
  EXPECT_EQ(fUnit1->Quadlet(kRecords + 20), 5u);

  // An update equal to what is stored writes nothing.
  fUnit1->ClearMethodLog();
  EXPECT_TRUE(fPX1.UpdatePresetState(*state, ListOf({{Dsp(0x10), 6}, {0xC1C, 0x200801}}), fClient1.get()));
  EXPECT_TRUE(fUnit1->MethodLog().empty());
  // A new address rewrites the whole table.
  EXPECT_TRUE(fPX1.UpdatePresetState(*state, ListOf({{Dsp(0x18), 7}, {Dsp(0x20), 8}}), fClient1.get()));
  EXPECT_EQ(fUnit1->MethodLog(),
            (std::vector<Call>{Single(kHeader, 0),
                               Block(kRecords, 1, {0xC1C, 0x200801, Dsp(0x10), 6, Dsp(0x18), 7, Dsp(0x20), 8}),
                               Single(kHeader, 32)}));
}

TEST_F(PXPresets, AChangedValueRewritesOnlyItsQuadlet) {
  ParamWriteList list;
  for (uint32_t k = 0; k < 12; ++k) list.Add(Dsp(0x100 + 3 * k), k);
  auto state = fPX2.CreatePresetState(list, fClient2.get());
  const uint32_t header = fUnit2->Quadlet(kHeader);
  EXPECT_EQ(header & 0xFFFF, 96u);
  fUnit2->ClearMethodLog();
  ASSERT_TRUE(fPX2.UpdatePresetState(*state, ListOf({{Dsp(0x100 + 15), 55}, {Dsp(0x100), 0}}), fClient2.get()));
  const auto& real = static_cast<const RealPresetState&>(*state);
  const uint32_t newHeader = 96 | uint32_t(fPX2.PresetChecksum(real)) << 16;
  EXPECT_NE(newHeader, header);
  EXPECT_EQ(fUnit2->MethodLog(),
            (std::vector<Call>{Single(kHeader, 0), Single(kRecords + 4 + 40, 55), Single(kHeader, newHeader)}));
  EXPECT_EQ(real.fValues[5], 55u);
}

TEST_F(PXPresets, TheSecondModelKeepsNoRegisters) {
  auto state = fPX2.CreatePresetState(ListOf({{0xC1C, 3}, {Dsp(1), 2}, {0xC20, 9}}), fClient2.get());
  const auto& real = static_cast<const RealPresetState&>(*state);
  EXPECT_EQ(real.fAddresses, (std::vector<uint32_t>{Dsp(1)}));
  EXPECT_EQ(fUnit2->Quadlet(kRecords), Dsp(1));
  EXPECT_EQ(fUnit2->Quadlet(kRecords + 8), 0u);
  EXPECT_EQ(fUnit2->Quadlet(kHeader) & 0xFFFF, 8u);
  // A register in an update is left out, so it finds no new address.
  fUnit2->ClearMethodLog();
  EXPECT_TRUE(fPX2.UpdatePresetState(*state, ListOf({{0xC1C, 4}}), fClient2.get()));
  EXPECT_TRUE(fUnit2->MethodLog().empty());
}

TEST_F(PXPresets, ATooLongTableIsNotStored) {
  ParamWriteList list;
  for (uint32_t k = 0; k < 694; ++k) list.Add(Dsp(k), k);
  bool stored = true;
  auto state = fPX1.CreatePresetState(list, fClient1.get(), &stored);
  EXPECT_FALSE(stored);
  EXPECT_TRUE(static_cast<const RealPresetState&>(*state).fAddresses.empty());
  EXPECT_TRUE(fUnit1->MethodLog().empty());
  list.fAddresses.pop_back();
  list.fValues.pop_back();
  state = fPX1.CreatePresetState(list, fClient1.get(), &stored);
  EXPECT_TRUE(stored) << "693 records fit";
  EXPECT_EQ(fUnit1->Quadlet(kHeader), 5544u);
}

TEST_F(PXPresets, AFailedRecordWriteLeavesNoValidPreset) {
  bool stored = true;
  fUnit1->FailMethod(3, 1);
  ParamWriteList list;
  for (uint32_t k = 0; k < 6; ++k) list.Add(Dsp(0x200 + k), 10 + k);
  auto state = fPX1.CreatePresetState(list, fClient1.get(), &stored);
  EXPECT_FALSE(stored);
  EXPECT_EQ(fUnit1->Quadlet(kHeader), 0u) << "the header stays 0 when a record did not arrive";
  const auto log = fUnit1->MethodLog();
  ASSERT_EQ(log.size(), 3u) << "the other records are still written";
  EXPECT_EQ(log.back().fSelector, 3u);

  // The next update writes the whole image, not only its own change.
  fUnit1->ClearMethodLog();
  EXPECT_TRUE(fPX1.UpdatePresetState(*state, ListOf({{Dsp(0x201), 99}}), fClient1.get()));
  EXPECT_EQ(fUnit1->Quadlet(kHeader), 48u);
  EXPECT_EQ(fUnit1->Quadlet(kRecords + 12), 99u);
  EXPECT_EQ(fUnit1->Quadlet(kRecords + 40), Dsp(0x205));

  // A failed change write leaves the header 0 too, and the next update
  // rewrites the table.
  fUnit1->FailMethod(1, 1, 1);
  fUnit1->ClearMethodLog();
  EXPECT_FALSE(fPX1.UpdatePresetState(*state, ListOf({{Dsp(0x202), 7}}), fClient1.get()));
  EXPECT_EQ(fUnit1->MethodLog(), (std::vector<Call>{Single(kHeader, 0), Call{1, {kRecords + 20, 7}, 1}}));
  EXPECT_EQ(fUnit1->Quadlet(kHeader), 0u);
  fUnit1->ClearMethodLog();
  EXPECT_TRUE(fPX1.UpdatePresetState(*state, ListOf({{Dsp(0x202), 7}}), fClient1.get()));
  EXPECT_EQ(fUnit1->MethodLog().size(), 1u + 2 + 1) << "header, twelve quadlets in two blocks, header";
  EXPECT_EQ(fUnit1->Quadlet(kRecords + 20), 7u);
  EXPECT_EQ(fUnit1->Quadlet(kHeader), 48u);

  // A header that cannot be cleared stops the rewrite before any record:
  // the old table stays whole under its old header.
  fUnit1->FailMethod(1, 1);
  fUnit1->ClearMethodLog();
  EXPECT_FALSE(fPX1.UpdatePresetState(*state, ListOf({{Dsp(0x203), 1}}), fClient1.get()));
  EXPECT_EQ(fUnit1->MethodLog().size(), 1u);
  EXPECT_EQ(fUnit1->Quadlet(kRecords + 28), 13u);
  EXPECT_EQ(fUnit1->Quadlet(kHeader), 48u);

  // Without a client nothing is stored and the image waits for one.
  auto offline = fPX1.CreatePresetState(list, nullptr, &stored);
  EXPECT_FALSE(stored);
  fUnit1->ClearMethodLog();
  fUnit1->SetQuadlet(kHeader, 0);
  EXPECT_TRUE(fPX1.UpdatePresetState(*offline, ListOf({{Dsp(0x200), 10}}), fClient1.get()));
  EXPECT_EQ(fUnit1->Quadlet(kHeader), 48u);
}

TEST_F(PXPresets, TheSecondModelsChecksumIsCrc16Xmodem) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Pennaplex::details::Crc16Xmodem(digits, 9), 0x31C3);

  std::vector<RealPresetState> tables(1);
  tables[0].fAddresses = {1};
  tables[0].fValues = {2};
  std::mt19937 random(56);
  for (size_t size : {0u, 3u, 40u, 693u}) {
    RealPresetState t;
    for (size_t k = 0; k < size; ++k) {
      t.fAddresses.push_back(random());
      t.fValues.push_back(random());
    }
    tables.push_back(t);
  }
  const std::vector<double> sums = PythonChecksums(tables);
  ASSERT_EQ(sums.size(), tables.size());
  for (size_t k = 0; k < tables.size(); ++k) {
    EXPECT_EQ(fPX2.PresetChecksum(tables[k]), sums[k]) << "table " << k;
    EXPECT_EQ(fPX1.PresetChecksum(tables[k]), 0u);
  }

  // The header of a stored preset carries it.
  ParamWriteList list;
  for (uint32_t k = 0; k < 40; ++k) list.Add(Dsp(0x300 + k), k * 7919);
  auto state = fPX2.CreatePresetState(list, fClient2.get());
  const auto& real = static_cast<const RealPresetState&>(*state);
  EXPECT_EQ(fUnit2->Quadlet(kHeader), 320u | uint32_t(PythonChecksums({real}).at(0)) << 16);
}

}  // namespace
