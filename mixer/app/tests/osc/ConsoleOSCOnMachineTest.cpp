// The console's OSC clients on the booted machine: a simulated Tavrikmk3
// with its effects mixer on the 1394 bus, the interface driver on Plug and
// Play, the console's device list with its real core device and OSC server,
// and liblo's oscdump as the client. Every way a Value changes reaches the
// client: a pan moved on the console, a pan turned on the unit's panel, the
// raw pan the console writes for its displayed pan, and the partner's pair
// flag the core device settles after a pairing change; and the shipped
// layouts show the console's pan, centred at 0.5 as the console shows it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "clientapi/fw/InterfaceApi.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/Preference.h"
#include "framework/items/WarningMessage.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "mixer/app/ConfigManager.h"
#include "mixer/app/ControllerParts.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/unit/MachineStepping.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCEndpointText.h"
#include "mixer/osc/OSCLayoutDescriptionCache.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/tests/OSCTestSupport.h"
#include "mixer/osc/tests/OscDump.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using osctest::OscDump;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

// The program's own parts with the OSC server on the network.
class NetworkParts : public ControllerParts {
 public:
  bool StartsOSCNetwork() override { return true; }
};

int AcceptBox(void*, LPCWSTR, LPCWSTR, UINT) { return Orvanta::kButtonOK; }

class ConsoleOSCOnMachineTest : public Orvanta::testing::ManualClockTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OscDump::Installed()) << "liblo-tools' oscdump is in scripts/packages.txt";
    platform::ui::EnsureQtWindowSystem();
    std::string error;
    ASSERT_TRUE(console_resources::Install(&error)) << error;
    ConfigManager::ForgetTree();
    Orvanta::Preference::ForgetTree();
    Orvanta::SetMessageBoxFunction(&AcceptBox);
    ControllerParts::Install(&fParts);
    fMachine = std::make_unique<pnp_test::PnpMachine>(false, false);
    fSlot = fMachine->Plug("firewire Tavrikmk3 product=21 unique=0x5A524E0000150001 mixer=1 sources=sine:1000:0.25");
    ASSERT_NE(fSlot, 0u);
    fUnit = std::dynamic_pointer_cast<hardware::EffectsMixerUnit>(fMachine->Hardware().Find(fSlot));
    ASSERT_NE(fUnit, nullptr);
    fList = std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
    ASSERT_EQ(fList->GetControllers().size(), 1u);
    fController = fList->GetControllers()[0].get();
    ASSERT_NE(fController->GetDevice(), nullptr);
    for (int i = 0; i < 3000 && !console_on_machine::Locked(*fMachine, fSlot); i += 10) Step(10);
    ASSERT_TRUE(console_on_machine::Locked(*fMachine, fSlot)) << "the unit streams to the host";
    Step(300);
  }
  void TearDown() override {
    if (fUnit) fUnit->StopClock();
    fList.reset();
    zarnfw::DestroyApiSession();
    fUnit.reset();
    fMachine.reset();
    ControllerParts::Install(nullptr);
    Orvanta::SetMessageBoxFunction(nullptr);
    ConfigManager::ForgetTree();
  }
  void Step(int ms) { console_on_machine::Step(*fMachine, fSlot, *fUnit, ms); }
  Device& Model() { return *fController->GetDevice(); }
  OSCServer& Server() { return *fController->GetOSCServer(); }

  // A client at oscdump that shows the given parameters on one page, each
  // at the address the server makes of it.
  OSCDevice& AddClient(const OscDump& dump, std::initializer_list<ParamID> ids) {
    auto* device = new OSCDevice(&Server(), Server().GetNetwork(), dump.Endpoint(), nullptr, UString(u"client"));
    auto* page = new OSCPage(device, UString(u"/1"));
    for (ParamID id : ids) {
      OSCBinding binding;
      binding.paramID = id;
      binding.flags = OSCBinding::kFloat;
      page->fBindings[id].push_back(binding);
    }
    device->AddPage(page);
    device->SetCurrentPage(page);
    Server().AdoptClient(device);
    return *device;
  }
  std::string Address(OSCDevice& client, ParamID id) {
    return client.MakeURL(client.GetCurrentPage()->fBindings[id].front()).ToUTF8();
  }

  osctest::TestRegistrar fRegistrar;
  platform::testing::ScopedMachineRoot fRoot;
  Orvanta::UsesGdiPlus fGdiPlus;
  NetworkParts fParts;
  NoQuit fApp;
  std::unique_ptr<pnp_test::PnpMachine> fMachine;
  uint32_t fSlot = 0;
  std::shared_ptr<hardware::EffectsMixerUnit> fUnit;
  std::unique_ptr<DeviceListManager> fList;
  DeviceController* fController = nullptr;
};

// The layout's pan is the console's pan: centred strips read 0.5 on the
// client as on the console (the raw mixer pan, -1 to 1, read 0.0), a move
// on the console and a knob turned on the unit both reach the client.
TEST_F(ConsoleOSCOnMachineTest, TheShippedLayoutShowsTheConsolesPanAndHearsEveryMove) {
  OscDump dump("oscdump-machine-pan.txt");
  ASSERT_TRUE(dump.Started());
  OSCLayoutDescriptionCache* cache = OSCLayoutDescriptionCache::Application();
  ASSERT_NE(cache, nullptr);
  for (const char* title : {"Quorla FX 8 Strips", "Quorla FX 4 Strips"}) {
    SCOPED_TRACE(title);
    const int strips = std::string(title).find('8') != std::string::npos ? 8 : 4;
    const OSCLayoutDescriptionCache::LayoutEntry* entry = nullptr;
    const auto layouts = cache->GetLayouts();
    for (const auto& e : layouts)
      if (e.title.ToUTF8() == title) entry = &e;
    ASSERT_NE(entry, nullptr);
    std::shared_ptr<Orvanta::Item> layout;
    ASSERT_TRUE(cache->FindLayout(entry->file, layout));
    const UString name = UString(u"IP=") + FormatEndpoint(dump.Endpoint());
    Server().RemoveClient(dump.Endpoint(), 1, name);
    Server().AddClientWithLayout(dump.Endpoint(), 1, name, entry->file, layout);
    ASSERT_EQ(Server().GetClients().size(), 1u);
    OSCDevice& client = *Server().GetClients().front();
    dump.Forget();
    const std::string last = "/mix/pan" + std::to_string(strips) + " f";
    std::string text = dump.WaitFor(last, [&] {
      client.RefreshPage(client.GetCurrentPage());
      Step(40);
    });
    for (int k = 1; k <= strips; ++k) {
      const std::string pan = "/mix/pan" + std::to_string(k) + " f ";
      EXPECT_NE(text.find(pan + "0.500000"), std::string::npos) << pan << "\n" << text;
      EXPECT_EQ(text.find(pan + "0.000000"), std::string::npos) << pan << "\n" << text;
    }
  }
  // The console's pan of strip 1 moved to the left.
  Value* shown = Model().GetBusInputValue(0, 0, kChannelDisplayedPan);
  ASSERT_NE(shown, nullptr);
  dump.Forget();
  std::string text = dump.WaitFor("/mix/pan1 f 0.250000", [&] {
    shown->SetFromControl(0.25f, 0, nullptr);
    Step(40);
  });
  EXPECT_NE(text.find("/mix/pan1 f 0.250000"), std::string::npos) << text;
  // Strip 2's pan turned on the unit's panel: the console's displayed pan
  // and the client follow at the next ticks.
  dump.Forget();
  fUnit->Mixer().TurnKnob(ParamIDToWireAddress(BuildParamID(kBusInputProperty, 0, 1, kInputPan)), 0.5f);
  text = dump.WaitFor("/mix/pan2 f 0.750000", [&] { Step(40); });
  EXPECT_NE(text.find("/mix/pan2 f 0.750000"), std::string::npos) << text;
  EXPECT_FLOAT_EQ(Model().GetBusInputValue(0, 1, kChannelDisplayedPan)->GetPositionFromHardware(), 0.75f);
}

// The parameters the core device sets beside a console change, with no
// report from the unit: the raw pan it writes for the displayed pan, and the
// odd partner's pair flag it settles after a pairing change.
TEST_F(ConsoleOSCOnMachineTest, WhatTheCoreDeviceSetsBesideAConsoleChangeReachesTheClient) {
  OscDump dump("oscdump-machine-core.txt");
  ASSERT_TRUE(dump.Started());
  const ParamID rawPan = BuildParamID(kBusInputProperty, 0, 2, kInputPan);
  const ParamID partnerPair = BuildParamID(kInputProperty, 3, 0, kInputIsStereoPair);
  OSCDevice& client = AddClient(dump, {rawPan, partnerPair});
  const std::string panAddress = Address(client, rawPan);
  const std::string pairAddress = Address(client, partnerPair);
  ASSERT_FALSE(panAddress.empty());
  ASSERT_FALSE(pairAddress.empty());

  Value* shown = Model().GetBusInputValue(0, 2, kChannelDisplayedPan);
  ASSERT_NE(shown, nullptr);
  // Until oscdump listens each try moves the pan away and back.
  int tries = 0;
  std::string text = dump.WaitFor(panAddress + " f -0.500000", [&] {
    shown->SetFromControl(++tries % 2 ? 0.25f : 0.75f, 0, nullptr);
    Step(40);
  });
  EXPECT_NE(text.find(panAddress + " f -0.500000"), std::string::npos) << panAddress << "\n" << text;
  shown->SetFromControl(0.25f, 0, nullptr);
  Step(40);
  EXPECT_FLOAT_EQ(fUnit->Mixer().FloatAt(ParamIDToWireAddress(rawPan)), -0.5f) << "the unit's mixer holds it";

  Value* pair = Model().GetInputValue(2, kInput, kInputIsStereoPair);
  ASSERT_NE(pair, nullptr);
  dump.Forget();
  pair->SetFromControl(1.0f, 0, nullptr);
  text = dump.WaitFor(pairAddress + " f 1.000000", [&] { Step(40); });
  EXPECT_NE(text.find(pairAddress + " f 1.000000"), std::string::npos) << pairAddress << "\n" << text;
  EXPECT_EQ(Model().GetInputValue(3, kInput, kInputIsStereoPair)->GetValue(), 1.0f);
}

}  // namespace
