// The PCI card's core device on the real card driver: a booted machine with
// the card bridge and a card whose links carry two breakout boxes. The card
// driver answers the device search, the sign-in, the channel states, names,
// slots and rate, and its mixer reports the cells it runs out of its voice
// pool.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/win32/testing/Numpy.h"

#include <memory>

#include "clientapi/sl/CardOperations.h"
#include "clientapi/tests/PollUntil.h"
#include "drivers/pcicard/tests/CardMachineFixture.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/CoreDeviceSL.h"
#include "mixer/Source/Device/StrandlokBridge.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/device/DeviceTypeName.h"
#include "mixer/model/models/DeviceKQR.h"
#include "mixer/model/values/Value.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using Model = hardware::BreakoutBox::Model;

class Owner : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override {}
};

class CardCoreDeviceOnCard : public CardMachineFixture {
 protected:
  void SetUp() override {
    Orvanta::Preference::ForgetTree();
    CardMachineFixture::SetUp();
  }
  void TearDown() override {
    fCore.reset();
    fDevice.reset();
    CardMachineFixture::TearDown();
    Orvanta::Preference::ForgetTree();
  }
  void BootWithBoxes() {
    fCard = Card(4);
    fBox = std::make_shared<hardware::BreakoutBox>(Model::kPyrrin);
    fCard->PlugBox(0, fBox);
    fCard->PlugBox(2, std::make_shared<hardware::BreakoutBox>(Model::kPyrrin));
    Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
  }
  UString Text(uint32_t channel, uint32_t parameter) {
    Value* value = fDevice->GetInputValue(channel, 0, parameter);
    return value ? value->GetStoredText() : UString(u"(none)");
  }

  platform::testing::ScopedMachineRoot fRoot;
  // The console's card core device, signed in, with the boxes' channels.
  void StartConsole() {
    DeviceInfo info;
    info.fDeviceType = 19;
    info.fName = info.fUniqueID = DeviceTypeName(19);
    fDevice = std::make_unique<DeviceKQR>(info);
    fCore = std::make_unique<CoreDeviceSL>(&fOwner, fDevice.get(), info);
    for (int ms = 0; ms <= 2000 && !(fCore->StatusWord() & kCoreStatusChanged); ms += 33) Tick(33);
    fCore->GetStatusFlags();
    fCore->ClearStatusFlags();
  }
  // One tick of the console after `ms` of machine time.
  void Tick(int ms) {
    Run(ms);
    fCore->ExchangeMessages(0);
    if (fCore->GetStatusFlags() & kCoreStatusChanged) fCore->ClearStatusFlags();
  }
  // RMS of what the box played out of an output since sample `from`, past
  // the program switch's crossfade, in full-scale units (numpy).
  double PlayedRms(uint32_t output, size_t from) {
    std::vector<int32_t> played = fBox->Captured(output);
    if (played.size() < from + 5000) return -1;
    played.erase(played.begin(), played.begin() + static_cast<long>(from) + 1000);
    std::vector<double> out;
    if (!platform::testing::RunNumpy("print(np.sqrt(np.mean((d[0] / 8388608.0) ** 2)))", &out, {played}, "cardbox") ||
        out.size() != 1)
      return -1;
    return out[0];
  }

  std::shared_ptr<hardware::PciKqrCard> fCard;
  std::shared_ptr<hardware::BreakoutBox> fBox;
  Owner fOwner;
  std::unique_ptr<DeviceKQR> fDevice;
  std::unique_ptr<CoreDeviceSL> fCore;
};

TEST_F(CardCoreDeviceOnCard, TheCardIsFoundSignsInAndNamesItsChannelsAfterTheInterfacesArrive) {
  BootWithBoxes();
  EXPECT_TRUE(Strandlok::StrandlokBridge::ProbeCard());
  DeviceInfo info;
  info.fDeviceType = 19;
  info.fName = info.fUniqueID = DeviceTypeName(19);
  fDevice = std::make_unique<DeviceKQR>(info);
  fCore = std::make_unique<CoreDeviceSL>(&fOwner, fDevice.get(), info);
  EXPECT_NE(fCore->Bridge().ClientId(), 0u);
  // Signing in loads the card and the boxes announce themselves on its
  // links. The next poll of the connections (here another client's) makes
  // the driver tell its clients with event 4, which only marks the status
  // word.
  Run(600);
  EXPECT_EQ(fCore->StatusWord(), 0u);
  StatusBlock status{};
  zarn::PollInterfaceConnections(&status);
  ASSERT_EQ(status.code, 0u) << status.text;
  ASSERT_TRUE(PollUntil([&] { return (fCore->StatusWord() & kCoreStatusChanged) != 0; }));
  // The tick's look at the flags re-reads the channels and names.
  EXPECT_EQ(fCore->GetStatusFlags() & kCoreStatusChanged, kCoreStatusChanged);
  fCore->ClearStatusFlags();
  EXPECT_EQ(fDevice->GetDeviceValue(kSampleRate)->GetValue(), 44100.0f);
  // Channels 0 to 11 of each box exist.
  const ChannelStripMap& inputs = fCore->InputStripMap();
  EXPECT_NE(inputs.EnabledChannelPosition(0), ChannelStripMap::kNone);
  EXPECT_NE(inputs.EnabledChannelPosition(11), ChannelStripMap::kNone);
  EXPECT_EQ(inputs.EnabledChannelPosition(12), ChannelStripMap::kNone);
  EXPECT_NE(inputs.EnabledChannelPosition(48), ChannelStripMap::kNone);
  // "Pyrrin-1:Analog-A" holds the bank word "Analog".
  EXPECT_EQ(Text(0, kInputLongName), UString(u"Analog 1"));
  EXPECT_EQ(Text(5, kInputLongName), UString(u"Analog 6"));
  EXPECT_EQ(Text(5, kInputCategoryName), UString(u"Analog"));
  // Two interfaces: each input names its box.
  EXPECT_EQ(Text(0, CoreDeviceSL::kInputSlotNameParam), UString(u"Pyrrin-1"));
  EXPECT_EQ(Text(48, CoreDeviceSL::kInputSlotNameParam), UString(u"Pyrrin-3"));
  // Nothing is routed yet: the pool of 180 voices carries no load.
  EXPECT_TRUE(fCore->ExchangeMessages(0));
  EXPECT_EQ(fDevice->GetDeviceValue(CoreDeviceSL::kCapacityParam)->GetValue(), 180.0f);
  EXPECT_EQ(fDevice->GetDeviceValue(kDSPResourcePercent)->GetValue(), 0.0f);
  // A cell routed by another client takes one voice, which the next tick
  // shows as the load.
  RouteAtUnity(&status, 0, 0);
  zarn::CommitMixer(&status);
  ASSERT_EQ(status.code, 0u) << status.text;
  EXPECT_TRUE(fCore->ExchangeMessages(0));
  EXPECT_EQ(fDevice->GetDeviceValue(CoreDeviceSL::kSecondUsageParam)->GetValue(), 1.0f);
  EXPECT_FLOAT_EQ(fDevice->GetDeviceValue(kDSPResourcePercent)->GetValue(), 1.0f / 180.0f);
  // A pan moved on the console is the driver's pan of the mix's output pair
  // once the edit is committed, as another client reads it.
  Value* pan = fDevice->GetBusInputValue(0, 0, kInputPan);
  ASSERT_NE(pan, nullptr);
  pan->SetValue(32.0f, 0, nullptr);
  fCore->CommitEdit(true);
  status = StatusBlock{};
  EXPECT_EQ(zarn::GetMixInputPan(&status, 0, 0), 32u);
  EXPECT_EQ(status.code, 0u) << status.text;
  // The meters of a card with nothing streaming read nothing.
  fCore->PollMeters();
  EXPECT_EQ(fDevice->GetBusInputValue(0, 0, kPostFaderLevelMeter)->GetValue(), 0.0f);
}

// Boxes that announce themselves after the console signed in reach it
// through its own tick, with no other client polling the card's links: the
// tick polls them every half second, the card posts event 4 once the boxes
// settled, and the console has the boxes' channels within two seconds.
TEST_F(CardCoreDeviceOnCard, BoxesThatSettleAfterTheSignInReachTheConsolesTickWithinTwoSeconds) {
  BootWithBoxes();
  DeviceInfo info;
  info.fDeviceType = 19;
  info.fName = info.fUniqueID = DeviceTypeName(19);
  fDevice = std::make_unique<DeviceKQR>(info);
  fCore = std::make_unique<CoreDeviceSL>(&fOwner, fDevice.get(), info);
  ASSERT_NE(fCore->Bridge().ClientId(), 0u);
  EXPECT_EQ(fCore->InputStripMap().EnabledChannelPosition(0), ChannelStripMap::kNone) << "no box yet";
  int ms = 0;
  for (; ms <= 2000; ms += 33) {
    Run(33);
    fCore->ExchangeMessages(0);
    if (fCore->StatusWord() & kCoreStatusChanged) break;
  }
  ASSERT_LE(ms, 2000) << "the console never heard of the boxes";
  EXPECT_EQ(fCore->GetStatusFlags() & kCoreStatusChanged, kCoreStatusChanged);
  fCore->ClearStatusFlags();
  EXPECT_NE(fCore->InputStripMap().EnabledChannelPosition(0), ChannelStripMap::kNone);
  EXPECT_NE(fCore->InputStripMap().EnabledChannelPosition(48), ChannelStripMap::kNone);
}

// The console's pan, level and pairing on the card: each is the driver's
// value as another client reads it, and the mix the card routes to the
// box's first output pair plays them (numpy on the box's capture). A change
// another client makes inside a configuration change reaches the console's
// Value after the card's event and a tick.
TEST_F(CardCoreDeviceOnCard, ConsoleChangesAreTheDriversAndPlayOutOfTheBox) {
  BootWithBoxes();
  StartConsole();
  ASSERT_NE(fCore->InputStripMap().EnabledChannelPosition(0), ChannelStripMap::kNone) << "the boxes arrived";
  fBox->SetInputSine(0, 997, -6);
  auto value = [&](uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) {
    Value* v = fDevice->GetValueByIDChecked(BuildParamID(kind, channel, section, parameter));
    EXPECT_NE(v, nullptr) << kind << " " << channel << " " << section << " " << parameter;
    return v;
  };
  // Input 1 at unity, centred, in mix 1 at unity: the box's outputs 1-2.
  value(kBusProperty, 0, kMix, kBusMute)->SetValue(0.0f, 0, nullptr);
  value(kBusProperty, 0, kMix, kBusFader)->SetValue(32768.0f, 0, nullptr);
  value(kBusInputProperty, 0, 0, kInputMute)->SetValue(0.0f, 0, nullptr);
  value(kBusInputProperty, 0, 0, kInputFader)->SetValue(32768.0f, 0, nullptr);
  value(kBusInputProperty, 0, 0, kInputPan)->SetValue(64.0f, 0, nullptr);
  fCore->CommitEdit(true);
  StatusBlock status{};
  EXPECT_EQ(zarn::GetMixInputLevel(&status, 0, 0), 32768u);
  EXPECT_EQ(zarn::GetMixInputPan(&status, 0, 0), 64u);
  size_t from = fBox->Captured(0).size();
  Run(200);
  const double unity = PlayedRms(0, from);
  const double sine = std::pow(10.0, -6 / 20.0) / std::sqrt(2.0);
  ASSERT_GT(unity, 0.0) << "numpy (python3-numpy) read the box's capture";
  EXPECT_NEAR(unity, 0.75 * sine, 0.01) << "the centred pan's share of the -6 dBFS sine";
  EXPECT_NEAR(PlayedRms(1, from), unity, 0.01);

  // Half the level: half the amplitude.
  value(kBusInputProperty, 0, 0, kInputFader)->SetValue(16384.0f, 0, nullptr);
  fCore->CommitEdit(true);
  EXPECT_EQ(zarn::GetMixInputLevel(&status, 0, 0), 16384u);
  Run(300);  // past the card's gain ramp
  from = fBox->Captured(0).size();
  Run(200);
  EXPECT_NEAR(PlayedRms(0, from) / unity, 0.25, 0.01) << "the card's gain goes with the square of the level";

  // Panned hard left: the right output falls silent.
  value(kBusInputProperty, 0, 0, kInputPan)->SetValue(0.0f, 0, nullptr);
  fCore->CommitEdit(true);
  EXPECT_EQ(zarn::GetMixInputPan(&status, 0, 0), 0u);
  Run(300);
  from = fBox->Captured(0).size();
  Run(200);
  const double left = PlayedRms(0, from), right = PlayedRms(1, from);
  EXPECT_GT(left, 0.0);
  EXPECT_LT(right, left / 100) << "left " << left << " right " << right;

  // Inputs 1 and 2 paired on the console: the driver pairs them.
  value(kInputProperty, 0, kInput, kInputIsStereoPair)->SetValue(1.0f, 0, nullptr);
  fCore->CommitEdit(true);
  EXPECT_EQ(zarn::GetInputPairing(&status, 0), zarn::GetInputPairing(&status, 1));
  EXPECT_NE(zarn::GetInputPairing(&status, 2), zarn::GetInputPairing(&status, 1));
  EXPECT_EQ(status.code, 0u) << status.text;

  // Another client's change inside a configuration change: the card's
  // event, then the console's tick, bring it to the Value.
  Value* third = value(kBusInputProperty, 0, 2, kInputFader);
  ASSERT_NE(third->GetValue(), float(0x2000));
  zarn::BeginConfigChange(&status);
  zarn::SetMixInputLevel(&status, 0, 2, 0x2000);
  zarn::CommitMixer(&status);
  zarn::EndConfigChange(&status, 0);
  ASSERT_EQ(status.code, 0u) << status.text;
  int ms = 0;
  for (; ms <= 1000 && third->GetValue() != float(0x2000); ms += 33) Tick(33);
  EXPECT_LE(ms, 1000) << "the console never read the other client's change";
}

}  // namespace
