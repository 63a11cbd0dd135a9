// OSC through the device tick: a message from liblo's oscsend changes a
// Value at the next tick, only while the model is ready, and oscdump
// receives the console's own changes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCUdpSocket.h"
#include "mixer/osc/OSC_CS_UDP.h"
#include "mixer/osc/OSC_NetClientHandler.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/tests/OSCTestSupport.h"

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

TEST_F(ControllerOSCTest, OscdumpReceivesTheConsolesChanges) {
  if (std::system("command -v oscdump > /dev/null") != 0) GTEST_SKIP() << "liblo-tools' oscdump is missing";
  fNetworkParts.fAttached = {TestParts::Unit(12, u"fx")};
  DeviceListManager list(nullptr, nullptr, &fApp);
  DeviceController& fx = *list.GetControllers()[0];
  Value* fader = fx.GetDevice()->GetBusInputValue(0, 0, 4);

  // oscdump on a free port of its own, its lines into a file.
  uint16_t port = 0;
  {
    osctest::LoopbackReceiver probe;
    port = probe.Port();
  }
  const char* folder = std::getenv("TEST_TMPDIR");
  const std::string out = std::string(folder ? folder : "/tmp/") + "oscdump.txt";
  const pid_t dump = fork();
  if (dump == 0) {
    if (!freopen(out.c_str(), "w", stdout)) _exit(126);
    execlp("stdbuf", "stdbuf", "-oL", "oscdump", std::to_string(port).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(dump, 0);
  AddClient(*fx.GetOSCServer(), OSCEndpoint{osctest::kLoopback, port}, fader->GetParamID());
  // Until oscdump has bound its port the console's messages go nowhere: the
  // console changes the fader on every poll, bounded in real time.
  std::string text;
  for (int poll = 0; poll < 100 && text.find("/bin/0/0/fade") == std::string::npos; ++poll) {
    fader->SetFromControl(poll % 2 ? 0.5f : 0.25f, 0, nullptr);
    fx.Tick();
    ::poll(nullptr, 0, 50);
    std::ifstream in(out);
    std::stringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
  }
  kill(dump, SIGTERM);
  waitpid(dump, nullptr, 0);
  EXPECT_NE(text.find("/bin/0/0/fade"), std::string::npos) << text;
}

}  // namespace
