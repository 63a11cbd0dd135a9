// The driver's channel names, published as host-input name texts, reach a
// remote-control client over a real loopback socket: liblo's oscdump, a
// receiver we did not write, prints them.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "mixer/model/params/ParamID.h"
#include "mixer/model/stream/StreamListener.h"
#include "mixer/model/stream/tests/StreamTestSupport.h"
#include "mixer/model/values/ValueString.h"
#include "mixer/osc/OSCBinding.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/tests/OSCTestSupport.h"
#include "platform/asio/simdriver/SimulatedAsio.h"
#include "platform/com/libloaderapi.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

class NamedDevice : public osctest::OSCTestDevice {
 public:
  NamedDevice() : OSCTestDevice(u"uid-stream") { fHostInputCount = 2; }
  uint32_t HostInputStripCount() override { return 2; }
};

TEST(StreamOscNamesTest, OscdumpReceivesTheDriversChannelNames) {
  platform::testing::ScopedManualClock clock;
  ASSERT_TRUE(stream_test::InstallDrivers());
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(simasio::kModulePath));
  ASSERT_NE(module, nullptr);
  auto configure = reinterpret_cast<simasio::ConfigureFunction>(GetProcAddress(module, "ZarnSimAsioConfigure"));
  simasio::Config config;
  std::snprintf(config.inputNamePrefix, sizeof config.inputNamePrefix, "Mic ");
  configure(&config);

  osctest::TestRegistrar registrar;
  NamedDevice device;
  OSCServer server;
  server.SetDevice(&device);
  server.GetNetwork()->Start(&server, &device);
  device.SetOSCServer(&server);
  Value* names[2];
  for (uint32_t i = 0; i < 2; ++i) {
    names[i] = device.Add(new ValueString(&device, BuildParamID(kHostInputProperty, i, 0, 2), -1, -1, -1, -1));
    names[i]->SetStringSilently(UString(u"-"));
  }

  std::string port;
  {
    osctest::LoopbackReceiver probe;  // finds a free port, then gives it up
    port = std::to_string(probe.Port());
  }
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execlp("oscdump", "oscdump", "-L", port.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  auto* client = new OSCDevice(&server, server.GetNetwork(), {osctest::kLoopback, uint32_t(std::stoi(port))},
                               nullptr, UString(u"dump"));
  server.AdoptClient(client);
  auto* page = new OSCPage(client, UString(u"/1"));
  client->AddPage(page);
  client->SetCurrentPage(page);
  for (uint32_t i = 0; i < 2; ++i) {
    OSCBinding binding;
    binding.paramID = names[i]->GetParamID();
    binding.flags = OSCBinding::kString;
    page->fBindings[binding.paramID].push_back(binding);
  }

  StreamListener listener(&device);
  DeviceInfo driver;
  driver.fName = UString(u"ZARN Audio ASIO");
  std::string output;
  // The open publishes the names; oscdump gives no sign when it listens,
  // so they are published again until it prints them, bounded.
  ASSERT_TRUE(listener.Open(driver));
  for (int attempt = 0; attempt < 50 && output.find("Mic 2") == std::string::npos; ++attempt) {
    listener.PublishChannelNames();
    pollfd ready{out[0], POLLIN, 0};
    while (poll(&ready, 1, 100) > 0) {
      char buffer[512];
      const ssize_t n = read(out[0], buffer, sizeof(buffer));
      if (n <= 0) break;
      output.append(buffer, size_t(n));
      if (output.find("Mic 2") != std::string::npos) break;
    }
  }
  listener.Close();
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  close(out[0]);
  EXPECT_EQ(names[0]->GetStoredText(), UString(u"Mic 1"));
  // Each name under its host input's address (the model's address of the
  // parameter).
  EXPECT_NE(output.find("/hsti/0/"), std::string::npos) << output;
  EXPECT_NE(output.find(" s \"Mic 1\""), std::string::npos) << output;
  EXPECT_NE(output.find("/hsti/1/"), std::string::npos) << output;
  EXPECT_NE(output.find(" s \"Mic 2\""), std::string::npos) << output;
  device.SetOSCServer(nullptr);
  FreeLibrary(module);
}

}  // namespace
