// Bus names: defaults from the model's display numbers, user names kept in
// the device's own preference group across restarts, an empty name that
// brings the default back, and pushing the stored names into the model.
#include <gtest/gtest.h>

#include "framework/items/Preference.h"
#include "mixer/app/BusNames.h"
#include "mixer/app/PlugInHost.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/UIControl.h"
#include "mixer/model/values/Value.h"

namespace {

class TextListener : public UIControl {
 public:
  void TextChanged(Value*, const UString& text) override { fTexts.push_back(text.ToUTF8()); }
  void PositionChanged(Value*, float) override {}
  std::vector<std::string> fTexts;
};

// A model whose buses have no display number.
class UnnumberedDevice : public Device {
 public:
  UnnumberedDevice() : Device(Info()) {}
  static DeviceInfo Info() {
    DeviceInfo info;
    info.fUniqueID = UString(u"unnumbered");
    return info;
  }
  uint32_t MixToBus(uint32_t) override { return 0xFFFF; }
  Value* GetInputValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetInputStripValue(uint32_t, uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetBusValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetBusInputValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetOutputValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetDeviceValue(uint32_t) override { return nullptr; }
  void ForAllValues(int) override {}
};

DeviceInfo Unit(const char16_t* uid) {
  DeviceInfo info;
  info.fDeviceType = 12;
  info.fName = UString(u"ZARN Tavrikmk3");
  info.fUniqueID = UString(uid);
  return info;
}

class BusNamesTest : public app_testing::ConsoleTest {};

std::string NameOf(const BusNames& names, uint32_t bus) {
  UString text(u"stale");
  names.GetName(bus, text);
  return text.ToUTF8();
}

TEST_F(BusNamesTest, DefaultsCountFromOneByTheModelsDisplayNumbers) {
  auto device = CreateDeviceFX(Unit(u"unit-A"));
  BusNames names(device.get());
  EXPECT_EQ(names.GetGroup(), UString(u"unit-A_BusNames"));
  EXPECT_EQ(NameOf(names, 0), "Bus " + std::to_string(device->MixToBus(0) + 1));
  EXPECT_EQ(NameOf(names, 0), "Bus 1");
  EXPECT_EQ(NameOf(names, 15), "Bus " + std::to_string(device->MixToBus(15) + 1));
  // An index equal to the bus count reads empty and cannot be set.
  EXPECT_EQ(NameOf(names, 16), "");
  names.SetName(16, UString(u"Ghost"));
  EXPECT_EQ(NameOf(names, 16), "");

  UnnumberedDevice unnumbered;
  BusNames other(&unnumbered, 4, UString(u"Mix"));
  EXPECT_EQ(NameOf(other, 2), "Mix 1");
  BusNames none(nullptr);
  EXPECT_EQ(NameOf(none, 0), "");
}

TEST_F(BusNamesTest, NamesSurviveARestartPerUnit) {
  auto first = CreateDeviceFX(Unit(u"unit-A"));
  auto second = CreateDeviceFX(Unit(u"unit-B"));
  {
    BusNames a(first.get());
    BusNames b(second.get());
    a.SetName(1, UString(u"Drums"));
    b.SetName(1, UString(u"Vocals"));
    EXPECT_EQ(NameOf(a, 1), "Drums");
  }
  Orvanta::Preference::ForgetTree();  // the next start reads the file again
  BusNames a(first.get());
  BusNames b(second.get());
  EXPECT_EQ(NameOf(a, 1), "Drums");
  EXPECT_EQ(NameOf(b, 1), "Vocals");
  EXPECT_EQ(NameOf(a, 0), "Bus 1");
}

TEST_F(BusNamesTest, AnEmptyNameBringsTheDefaultBackAndIsWrittenAtExit) {
  auto device = CreateDeviceFX(Unit(u"unit-A"));
  Value* name = device->GetBusValue(2, 0, kBusName);
  ASSERT_TRUE(name);
  TextListener listener;
  name->AddListener(&listener);
  {
    BusNames names(device.get());
    names.SetName(2, UString(u"Keys"));
    names.SetName(2, UString());
    EXPECT_EQ(NameOf(names, 2), "Bus 3");
    EXPECT_EQ(name->GetStoredText().ToUTF8(), "Bus 3");
    ASSERT_FALSE(listener.fTexts.empty());
    EXPECT_EQ(listener.fTexts.back(), "Bus 3");
  }
  name->RemoveListener(&listener);
  Orvanta::Preference::ForgetTree();
  Orvanta::Preference preferences(UString(u"unit-A_BusNames"));
  UString stored(u"stale");
  ASSERT_TRUE(preferences.GetUString(UString(u"BusName2"), stored));
  EXPECT_TRUE(stored.IsEmpty());
}

TEST_F(BusNamesTest, PushingSetsEveryStoredNameOnTheModelAndTellsItsListeners) {
  auto device = CreateDeviceFX(Unit(u"unit-A"));
  {
    BusNames names(device.get());
    names.SetName(0, UString(u"Main"));
    names.SetName(3, UString(u"Cue"));
  }
  BusNames names(device.get());
  TextListener listener;
  Value* cue = device->GetBusValue(3, 0, kBusName);
  cue->AddListener(&listener);
  names.PushToDevice();
  cue->RemoveListener(&listener);
  EXPECT_EQ(device->GetBusValue(0, 0, kBusName)->GetStoredText().ToUTF8(), "Main");
  EXPECT_EQ(cue->GetStoredText().ToUTF8(), "Cue");
  EXPECT_EQ(listener.fTexts, std::vector<std::string>{"Cue"});
}

TEST_F(BusNamesTest, PushingTellsTheControlSurfacesTheStoredNames) {
  auto device = CreateDeviceFX(Unit(u"unit-A"));
  BenchCoreDevice core;
  core.LayOut(*device);
  device->SetCoreDevice(&core);
  device->ForAllValues(Device::kAttachCoreDevice);
  {
    BusNames names(device.get());
    names.SetName(3, UString(u"Cue"));
  }
  {
    PlugInHost host(nullptr, nullptr, device.get(), nullptr);
    BusNames names(device.get());
    names.PushToDevice();
    ASSERT_EQ(host.QueuedCount(), 1u);
    const PlugInHost::Request& request = host.GetQueue()[0];
    EXPECT_EQ(request.kind, 2u);
    EXPECT_EQ(request.parameter, 8u) << "the mix's name";
    EXPECT_STREQ(request.text, "Cue");
  }
  device->SetCoreDevice(nullptr);
  device->ForAllValues(Device::kAttachCoreDevice);
}

TEST_F(BusNamesTest, NumberedDefaultsOfBothWords) {
  EXPECT_EQ(BusNames::MakeBusDefaultName(0), UString(u"Bus 1"));
  EXPECT_EQ(BusNames::MakeMixDefaultName(11), UString(u"Mix 12"));
}

}  // namespace
