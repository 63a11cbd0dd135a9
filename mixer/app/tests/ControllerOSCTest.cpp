// OSC through the device tick: a message from liblo's oscsend changes a
// Value at the next tick, only while the model is ready, and oscdump
// receives the console's own changes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "mixer/app/BusNames.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCEndpointText.h"
#include "mixer/osc/OSCLayoutDescriptionCache.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCUdpSocket.h"
#include "mixer/osc/OSC_CS_UDP.h"
#include "mixer/osc/OSC_NetClientHandler.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/tests/OSCTestSupport.h"
#include "mixer/osc/tests/OscDump.h"

namespace {

using app_testing::TestParts;

class NetworkParts : public TestParts {
 public:
  bool StartsOSCNetwork() override { return true; }
};

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

// A client of the console's server that shows one parameter.
OSCDevice* AddClient(OSCServer& server, const OSCEndpoint& endpoint, ParamID id) {
  auto* device = new OSCDevice(&server, server.GetNetwork(), endpoint, nullptr, UString(u"client"));
  auto* page = new OSCPage(device, UString(u"/1"));
  OSCBinding binding;
  binding.paramID = id;
  binding.flags = OSCBinding::kFloat;
  page->fBindings[binding.paramID].push_back(binding);
  device->AddPage(page);
  device->SetCurrentPage(page);
  server.AdoptClient(device);
  return device;
}

class ControllerOSCTest : public app_testing::ConsoleTest {
 protected:
  ControllerOSCTest() { ControllerParts::Install(&fNetworkParts); }
  ~ControllerOSCTest() override { ControllerParts::Install(&fParts); }

  void OSCSend(uint16_t port, const std::string& arguments) {
    const std::string command = "oscsend 127.0.0.1 " + std::to_string(port) + " " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static uint16_t Port(DeviceController& controller) {
    return controller.GetOSCServer()->GetNetwork()->GetUDP()->GetSocket()->BoundPort();
  }
  static OSC_NetClientHandler& Handler(DeviceController& controller) {
    return *controller.GetOSCServer()->GetNetwork()->GetUDP()->GetHandler();
  }

  osctest::TestRegistrar fRegistrar;
  NetworkParts fNetworkParts;
  NoQuit fApp;
};

TEST_F(ControllerOSCTest, AReceivedMessageTakesEffectAtTheNextTickOnlyWhileReady) {
  fNetworkParts.fAttached = {TestParts::Unit(12, u"fx"), TestParts::Unit(17, u"usb", u"ZARN Pennaplex")};
  DeviceListManager list(nullptr, nullptr, &fApp);
  DeviceController& fx = *list.GetControllers()[0];
  DeviceController& usb = *list.GetControllers()[1];
  ASSERT_TRUE(fx.GetDevice()->IsReady());
  ASSERT_FALSE(usb.GetDevice()->IsReady()) << "no firmware version reported yet";

  for (DeviceController* controller : {&fx, &usb}) {
    Value* fader = controller->GetDevice()->GetBusInputValue(0, 0, 4);
    ASSERT_TRUE(fader);
    const float before = fader->GetValue();
    osctest::LoopbackReceiver inbox;
    AddClient(*controller->GetOSCServer(), inbox.Endpoint(), fader->GetParamID());
    OSCSend(Port(*controller), "/bin/0/0/fade f 0.25");
    ASSERT_TRUE(Handler(*controller).WaitForQueued(1, 5000));
    EXPECT_FLOAT_EQ(fader->GetValue(), before) << "nothing before the tick";
    controller->Tick();
    if (controller == &fx) {
      EXPECT_FLOAT_EQ(fader->GetPositionFromHardware(), 0.25f);
      EXPECT_EQ(Handler(*controller).QueuedCount(), 0u);
    } else {
      EXPECT_FLOAT_EQ(fader->GetValue(), before) << "not while the model is not ready";
      EXPECT_EQ(Handler(*controller).QueuedCount(), 1u);
    }
  }
}

using osctest::OscDump;

TEST_F(ControllerOSCTest, OscdumpReceivesTheConsolesChanges) {
  ASSERT_EQ(std::system("command -v oscdump > /dev/null"), 0) << "liblo-tools' oscdump is in scripts/packages.txt";
  fNetworkParts.fAttached = {TestParts::Unit(12, u"fx")};
  DeviceListManager list(nullptr, nullptr, &fApp);
  DeviceController& fx = *list.GetControllers()[0];
  Value* fader = fx.GetDevice()->GetBusInputValue(0, 0, 4);

  OscDump dump("oscdump.txt");
  ASSERT_TRUE(dump.Started());
  AddClient(*fx.GetOSCServer(), dump.Endpoint(), fader->GetParamID());
  int poll = 0;
  const std::string text = dump.WaitFor("/bin/0/0/fade", [&] {
    fader->SetFromControl(++poll % 2 ? 0.5f : 0.25f, 0, nullptr);
    fx.Tick();
  });
  EXPECT_NE(text.find("/bin/0/0/fade"), std::string::npos) << text;
}

// An emptied bus name brings the default back on a remote client too.
TEST_F(ControllerOSCTest, AnEmptiedBusNameReachesOscdumpAsTheDefault) {
  ASSERT_EQ(std::system("command -v oscdump > /dev/null"), 0) << "liblo-tools' oscdump is in scripts/packages.txt";
  fNetworkParts.fAttached = {TestParts::Unit(12, u"fx")};
  DeviceListManager list(nullptr, nullptr, &fApp);
  DeviceController& fx = *list.GetControllers()[0];
  Value* name = fx.GetDevice()->GetBusValue(2, 0, kBusName);
  ASSERT_TRUE(name);

  // The bus carries a user name when the client joins.
  BusNames names(fx.GetDevice());
  auto named = [&] {
    names.SetName(2, UString(u"Keys"));
    name->SetStringSilently(UString(u"Keys"));
  };
  named();
  OscDump dump("oscdump-busname.txt");
  ASSERT_TRUE(dump.Started());
  OSCDevice* client = AddClient(*fx.GetOSCServer(), dump.Endpoint(), name->GetParamID());
  client->GetCurrentPage()->fBindings[name->GetParamID()].front().flags = OSCBinding::kString;
  const std::string text = dump.WaitFor("Bus 3", [&] {
    names.SetName(2, UString());
    fx.Tick();
    named();  // for the next try while oscdump is not listening yet
  });
  EXPECT_NE(text.find("\"Bus 3\""), std::string::npos) << text;
}

// Stored names pushed into the model reach a remote client.
TEST_F(ControllerOSCTest, PushedBusNamesReachOscdump) {
  ASSERT_EQ(std::system("command -v oscdump > /dev/null"), 0) << "liblo-tools' oscdump is in scripts/packages.txt";
  fNetworkParts.fAttached = {TestParts::Unit(12, u"fx")};
  DeviceListManager list(nullptr, nullptr, &fApp);
  DeviceController& fx = *list.GetControllers()[0];
  Value* name = fx.GetDevice()->GetBusValue(1, 0, kBusName);
  ASSERT_TRUE(name);
  BusNames names(fx.GetDevice());
  names.SetName(1, UString(u"Drums"));
  OscDump dump("oscdump-push.txt");
  ASSERT_TRUE(dump.Started());
  OSCDevice* client = AddClient(*fx.GetOSCServer(), dump.Endpoint(), name->GetParamID());
  client->GetCurrentPage()->fBindings[name->GetParamID()].front().flags = OSCBinding::kString;
  const std::string text = dump.WaitFor("Drums", [&] {
    names.PushToDevice();
    fx.Tick();
  });
  EXPECT_NE(text.find("\"Drums\""), std::string::npos) << text;
}

}  // namespace

namespace {

// The layout descriptions the console ships, as a fresh machine has them: the
// window's layout menu lists them, and a client entered by address with one
// of them (as the window adds it) hears the page's announcement and state at
// oscdump, moves the mapped fader from its own host, and comes back with its
// layout when the console starts again.
TEST_F(ControllerOSCTest, AShippedLayoutDrivesAClientEnteredByAddressAndSurvivesARestart) {
  ASSERT_EQ(std::system("command -v oscdump > /dev/null"), 0) << "liblo-tools' oscdump is in scripts/packages.txt";
  fNetworkParts.fAttached = {TestParts::Unit(12, u"fx")};
  OscDump dump("oscdump-layout.txt");
  ASSERT_TRUE(dump.Started());
  const UString clientName = UString(u"IP=") + FormatEndpoint(dump.Endpoint());
  {
    DeviceListManager list(nullptr, nullptr, &fApp);
    OSCLayoutDescriptionCache* cache = OSCLayoutDescriptionCache::Application();
    ASSERT_NE(cache, nullptr);
    std::vector<std::string> titles;
    const OSCLayoutDescriptionCache::LayoutEntry* eight = nullptr;
    const auto layouts = cache->GetLayouts();
    for (const auto& entry : layouts) {
      titles.push_back(entry.title.ToUTF8());
      if (entry.title.ToUTF8() == "Quorla FX 8 Strips") eight = &entry;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Quorla FX 4 Strips", "Quorla FX 8 Strips"}));
    ASSERT_NE(eight, nullptr);
    std::shared_ptr<Orvanta::Item> layout;
    ASSERT_TRUE(cache->FindLayout(eight->file, layout));

    DeviceController& fx = *list.GetControllers()[0];
    OSCServer& server = *fx.GetOSCServer();
    server.AddClientWithLayout(dump.Endpoint(), 1, clientName, eight->file, layout);
    ASSERT_EQ(server.GetClients().size(), 1u);
    OSCDevice& client = *server.GetClients().front();
    ASSERT_NE(client.GetCurrentPage(), nullptr);
    EXPECT_EQ(client.GetCurrentPage()->GetName().ToUTF8(), "/mix");
    // Every entry of every page resolves to a parameter of the model: on the
    // mix page fader, mute, solo, pan, level and name for eight strips and
    // the master's four; fader, mute, level and name for eight outputs; the
    // talkback page's five.
    struct PageCount {
      const char16_t* page;
      size_t bindings;
    } counts[] = {{u"/mix", 8 * 6 + 4}, {u"/outputs", 8 * 4}, {u"/talkback", 5}};
    for (const PageCount& c : counts) {
      OSCPage* page = client.FindPage(UString(c.page));
      ASSERT_NE(page, nullptr) << UString(c.page).ToUTF8();
      size_t bindings = 0;
      for (const auto& [id, list] : page->fBindings) bindings += list.size();
      EXPECT_EQ(bindings, c.bindings) << UString(c.page).ToUTF8();
    }

    // The page announces itself and its state.
    const std::string text = dump.WaitFor("/mix/fader1", [&] {
      client.RefreshPage(client.GetCurrentPage());
      fx.Tick();
    });
    EXPECT_NE(text.find("/QuorlaOSCAPI s \"1.0\""), std::string::npos) << text;
    EXPECT_NE(text.find("/mix/fader1 f "), std::string::npos) << text;
    EXPECT_NE(text.find("/mix/level1 s \"-inf dB\""), std::string::npos) << text;
    EXPECT_EQ(text.find("/bin/"), std::string::npos) << "every strip address is the layout's own\n" << text;

    // A fader moved on the client (from its own host) moves the console's.
    Value* fader = fx.GetDevice()->GetBusInputValue(0, 0, 4);
    ASSERT_TRUE(fader);
    OSCSend(Port(fx), "/mix/fader1 f 0.625");
    ASSERT_TRUE(Handler(fx).WaitForQueued(1, 5000));
    fx.Tick();
    EXPECT_FLOAT_EQ(fader->GetPositionFromHardware(), 0.625f);
  }
  // The console starts again: the client is back with its layout.
  DeviceListManager list(nullptr, nullptr, &fApp);
  OSCServer& server = *list.GetControllers()[0]->GetOSCServer();
  ASSERT_EQ(server.GetClients().size(), 1u);
  OSCDevice& client = *server.GetClients().front();
  EXPECT_EQ(client.GetName(), clientName);
  EXPECT_EQ(client.GetEndpoint(), dump.Endpoint());
  ASSERT_NE(client.GetCurrentPage(), nullptr);
  EXPECT_EQ(client.GetCurrentPage()->GetName().ToUTF8(), "/mix");
}

}  // namespace
