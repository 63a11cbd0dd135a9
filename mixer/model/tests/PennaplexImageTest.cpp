// The USB interfaces' parameter image (its map, capture, checks and the
// quadlet a change rewrites) and the names the models take from their
// connectors.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "mixer/model/usb/DevicePennaplex.h"
#include "mixer/model/usb/DevicePennaplexII.h"
#include "mixer/model/usb/PresetParamMap.h"

using namespace model_test;

namespace {

struct Applied {
  std::vector<ParamID> ids;
  static void Record(ParamID id, float, void* context) { static_cast<Applied*>(context)->ids.push_back(id); }
};

class PennaplexImage : public ::testing::Test {
 protected:
  void SetUp() override { fMap.Build(); }
  std::vector<uint32_t> Image(Device& device) {
    std::vector<uint32_t> indices, words;
    PresetParamMap map;
    EXPECT_EQ(map.MakeImage(&device, indices, words), 424u);
    return words;
  }

  DevicePennaplex fFirst{TestDevice::MakeInfo(17)};
  DevicePennaplexII fSecond{TestDevice::MakeInfo(23)};
  PresetParamMap fMap;
};

}  // namespace

TEST_F(PennaplexImage, TheMapHandsOutQuadletsThreeTo423InItsBlocks) {
  EXPECT_EQ(fMap.Size(), 488u);
  int32_t low = 1000, high = -1;
  for (const auto& [id, entry] : fMap.Entries()) {
    low = std::min(low, entry.fQuadlet);
    high = std::max(high, entry.fQuadlet);
  }
  EXPECT_EQ(low, 3);
  EXPECT_EQ(high, 423);
  struct Case {
    ParamID id;
    int32_t quadlet, bit;
  } cases[] = {
      {BuildParamID(kInputProperty, 0, kInput, kInputTrim), 3, -1},
      {BuildParamID(kInputProperty, 0, kEQ_HPF, kEQFreq), 5, -1},
      {BuildParamID(kInputProperty, 0, kEQ_HPF, kEQBandEnabled), 7, 0},
      {BuildParamID(kInputProperty, 0, kInput, kInputPad), 42, 0},
      {BuildParamID(kInputProperty, 0, kDynamics, kDynamicsEnable), 42, 7},
      {BuildParamID(kInputProperty, 1, kInput, kInputTrim), 43, -1},
      {BuildParamID(kInputProperty, 1, kDynamics, kDynamicsEnable), 81, 2},
      {BuildParamID(kInputProperty, 2, kInput, kInputTrim), 82, -1},
      {BuildParamID(kInputProperty, 3, kDynamics, kDynamicsEnable), 160, 2},
      {BuildParamID(kBusInputProperty, 0, 0, kInputPan), 161, -1},
      {BuildParamID(kBusProperty, 0, kMix, kBusMute), 186, 0},
      {BuildParamID(kBusInputProperty, 4, 0, kInputPan), 265, -1},
      {BuildParamID(kBusProperty, 4, kMix, kBusMute), 290, 0},
      {BuildParamID(kOutputProperty, 0, kOutput, kOutputBusAssign), 291, -1},
      {BuildParamID(kOutputProperty, 4, kDynamics, kDynamicsEnable), 410, 2},
      {BuildParamID(kOutputProperty, 6, kOutput, kOutputFader), 411, -1},
      {BuildParamID(kOutputProperty, 6, kMaster, kMasterFaderEnable), 412, 0},
      {BuildParamID(kHostInputProperty, 0, 0, kHostInputAssign), 413, -1},
      {BuildParamID(kHostInputProperty, 3, 0, kHostInputAssign), 416, -1},
      {BuildParamID(kDeviceProperty, 0, 0, kMonitorLevel), 417, -1},
      {BuildParamID(kDeviceProperty, 0, 0, kPinkAmp), 423, -1},
  };
  for (const Case& c : cases) {
    PresetParamMap::Entry entry{};
    ASSERT_TRUE(fMap.Find(c.id, &entry)) << std::hex << c.id;
    EXPECT_EQ(entry.fQuadlet, c.quadlet) << std::hex << c.id;
    EXPECT_EQ(entry.fBit, c.bit) << std::hex << c.id;
  }
}

TEST_F(PennaplexImage, AnImageRestoresEveryStoredValueAndABadOneChangesNothing) {
  Value* trim = fFirst.GetInputValue(1, kInput, kInputTrim);
  Value* mute = fFirst.GetBusInputValue(0, 1, kInputMute);
  trim->SetFromHardware(17.5f);
  mute->SetFromHardware(1.0f);
  std::vector<uint32_t> image = Image(fFirst);
  ASSERT_EQ(image.size(), 424u);
  EXPECT_EQ(image[0], 3u);
  EXPECT_EQ(image[2], 421u);
  EXPECT_EQ(image[1], fMap.Checksum(&fFirst));

  trim->SetFromHardware(3.0f);
  mute->SetFromHardware(0.0f);
  std::vector<uint32_t> wrongFormat = image;
  wrongFormat[0] = 2;
  wrongFormat[1] ^= 0xFFFF;  // also wrong: the format is refused first
  EXPECT_EQ(PresetParamMap::ApplyImage(nullptr, fMap, &fFirst, wrongFormat.data(), 424, nullptr), -1);
  std::vector<uint32_t> wrongSum = image;
  wrongSum[1] += 1;
  EXPECT_EQ(PresetParamMap::ApplyImage(nullptr, fMap, &fFirst, wrongSum.data(), 424, nullptr), -2);
  EXPECT_EQ(trim->GetValue(), 3.0f);
  EXPECT_EQ(mute->GetValue(), 0.0f);

  Applied applied;
  const int32_t count = PresetParamMap::ApplyImage(&Applied::Record, fMap, &fFirst, image.data(), 424, &applied);
  EXPECT_GT(count, 400);
  EXPECT_EQ(size_t(count), applied.ids.size());
  EXPECT_EQ(trim->GetValue(), 17.5f);
  EXPECT_EQ(mute->GetValue(), 1.0f);
  // The right channel of a pair-wide parameter is not stored.
  for (ParamID id : applied.ids) EXPECT_TRUE(fFirst.IsOwnParam(id)) << std::hex << id;
}

TEST_F(PennaplexImage, AChangeRewritesItsWholeFlagQuadlet) {
  const ParamID mute = BuildParamID(kBusInputProperty, 0, 1, kInputMute);
  fFirst.GetBusInputValue(0, 1, kInputSolo)->SetFromHardware(1.0f);
  fFirst.GetBusInputValue(0, 1, kInputMute)->SetFromHardware(1.0f);
  PresetParamMap::Image dirty;
  const int32_t quadlet = fMap.PackParam(&fFirst, mute, dirty);
  // Mix 0's input 0 takes 161-165 (pan, fader, balance, width, flags);
  // input 1's pan and fader 166 and 167, its flags 168.
  EXPECT_EQ(quadlet, 168);
  EXPECT_EQ(dirty[quadlet], 3u);
  fFirst.GetBusInputValue(0, 1, kInputSolo)->SetFromHardware(0.0f);
  fMap.PackParam(&fFirst, mute, dirty);
  EXPECT_EQ(dirty[quadlet], 2u);
  EXPECT_TRUE(fMap.IsBitParam(mute));
  EXPECT_FALSE(fMap.IsBitParam(BuildParamID(kBusInputProperty, 0, 1, kInputFader)));
}

TEST_F(PennaplexImage, ParametersTheModelDoesNotOwnOrLacksStayOut) {
  // The second model keeps input 0's trim out of its image.
  fSecond.GetInputValue(0, kInput, kInputTrim)->SetFromHardware(20.0f);
  std::vector<uint32_t> image = Image(fSecond);
  EXPECT_EQ(image[3], 0u);
  image[3] = 0x41A00000;  // 20.0 where the trim would be: not in the checksum
  fSecond.GetInputValue(0, kInput, kInputTrim)->SetFromHardware(5.0f);
  ASSERT_GT(PresetParamMap::ApplyImage(nullptr, fMap, &fSecond, image.data(), 424, nullptr), 0);
  EXPECT_EQ(fSecond.GetInputValue(0, kInput, kInputTrim)->GetValue(), 5.0f);
  // The second model has no monitor level: its quadlet is 0 and outside
  // the checksum.
  ASSERT_EQ(fSecond.GetDeviceValue(kMonitorLevel), nullptr);
  EXPECT_EQ(image[417], 0u);
  PresetParamMap::Image captured;
  fMap.Capture(&fSecond, captured);
  EXPECT_EQ(captured.count(417), 0u);
  EXPECT_EQ(captured.count(3), 0u);
}

TEST_F(PennaplexImage, ChannelsAreNamedFromTheirConnectors) {
  auto text = [](Value* v) { return v ? v->GetText() : UString(u"<none>"); };
  EXPECT_EQ(text(fFirst.GetInputValue(0, kInput, kInputLongName)), UString(u"Mic 1"));
  EXPECT_EQ(text(fFirst.GetInputValue(1, kInput, kInputLongName)), UString(u"Guitar 1"));
  EXPECT_EQ(text(fFirst.GetInputValue(4, kInput, kInputLongName)), UString(u"From Host 1"));
  EXPECT_EQ(text(fFirst.GetInputValue(5, kInput, kInputDefaultName)), UString(u"From Host 2"));
  EXPECT_EQ(text(fFirst.GetInputValue(4, kInput, kInputShort8CharName)), UString(u"HOST"));
  EXPECT_EQ(text(fFirst.GetInputValue(4, kInput, kInputShort4CharName)), UString(u"HST"));
  EXPECT_EQ(text(fFirst.GetInputValue(1, kInput, kInputCategoryName)), UString(u"Guitar"));
  EXPECT_EQ(text(fFirst.GetOutputValue(0, kOutput, kOutputLongName)), UString(u"Main 1"));
  EXPECT_EQ(text(fFirst.GetOutputValue(0, kOutput, kOutputCategoryName)), UString(u"Main"));
  EXPECT_EQ(text(fSecond.GetInputValue(4, kInput, kInputLongName)), UString(u"Aux 1"));
  EXPECT_EQ(fFirst.GetInputValue(2, kInput, kInputIDName)->GetValue(), 1.0f);
  EXPECT_EQ(fFirst.GetOutputValue(7, kOutput, kOutputIDName)->GetValue(), 2.0f);
  EXPECT_FALSE(fFirst.GetInputValue(0, kInput, kInputLongName)->IsReadOnDemand());
  EXPECT_EQ(fFirst.GetInputValue(0, kComp, kCompThresh)->TextOfValue(-12.0f), UString(u"-12.0 dB RMS"));
  EXPECT_EQ(fFirst.GetOutputValue(2, kComp, kCompThresh)->TextOfValue(-3.25f), UString(u"-3.2 dB RMS"));
  EXPECT_EQ(fFirst.GetInputValue(0, kComp, kCompTrim)->GetMinimum(), -48.0f);
  EXPECT_EQ(fFirst.GetOutputValue(0, kComp, kCompTrim)->GetMinimum(), -48.0f);
}

TEST(PennaplexConnectors, TheStripMapAnswersConnectorsAndTheirShortNames) {
  EXPECT_EQ(ChannelStripMap::ConnectorOfChannel(17, 0, 1), (ChannelDescriptor{kConnectorGuitar, 1}));
  EXPECT_EQ(ChannelStripMap::ConnectorOfChannel(23, 1, 7), (ChannelDescriptor{kConnectorSPDIF, 2}));
  EXPECT_EQ(ChannelStripMap::ConnectorOfChannel(5, 0, 0), (ChannelDescriptor{-1, 0}));
  EXPECT_EQ(ChannelStripMap::ConnectorOfChannel(19, 1, 0), (ChannelDescriptor{-1, 0}));
  struct Case {
    int32_t kind;
    const char16_t *name, *name8, *name4;
  } cases[] = {{kConnectorGuitar, u"Guitar", u"Guit", u"Git"},
               {kConnectorMainHost, u"Main", u"Main", u"Mn"},
               {kConnectorTOSLinkA, u"TOSLink A", u"TOSA", u"TSA"},
               {kConnectorFromHost, u"From Host", u"HOST", u"HST"},
               {99, u"Unknown", u"--", u"--"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ChannelStripMap::ConnectorName(c.kind), UString(c.name)) << c.kind;
    EXPECT_EQ(ChannelStripMap::ConnectorShortName8(c.kind), UString(c.name8)) << c.kind;
    EXPECT_EQ(ChannelStripMap::ConnectorShortName4(c.kind), UString(c.name4)) << c.kind;
  }
}

TEST_F(PennaplexImage, MakeImageThenApplyImageRestoresEveryStoredValue) {
  for (Device* device : {static_cast<Device*>(&fFirst), static_cast<Device*>(&fSecond)}) {
    // Every stored parameter gets a value of its own: flags alternate,
    // numbers count up.
    std::map<ParamID, float> wanted;
    int n = 0;
    for (const auto& [id, entry] : fMap.Entries()) {
      Value* value = device->GetValueByIDChecked(id);
      if (!value || !device->IsOwnParam(id)) continue;
      const float v = entry.fBit >= 0 ? float(n % 2) : 0.25f * float(n);
      value->SetFromHardware(v);
      wanted[id] = value->GetValue();  // constants keep their own
      ++n;
    }
    std::vector<uint32_t> indices, words;
    PresetParamMap map;
    map.MakeImage(device, indices, words);
    for (const auto& [id, v] : wanted) device->GetValueByID(id)->SetFromHardware(v + 100.0f);
    ASSERT_EQ(PresetParamMap::ApplyImage(nullptr, fMap, device, words.data(), words.size(), nullptr),
              int32_t(wanted.size()));
    for (const auto& [id, v] : wanted) EXPECT_EQ(device->GetValueByID(id)->GetValue(), v) << std::hex << id;
  }
}
