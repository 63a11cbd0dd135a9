#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCMultiplexor.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/tests/OSCTestSupport.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using osctest::Bundle;
using osctest::LoopbackReceiver;
using osctest::OSCTestDevice;
using osctest::Parse;

UString U(const char* text) { return UString(text, UString::kASCII); }

constexpr ParamID kFader = BuildParamID(2, 0, 1, 4);  // /bin/0/1/fade
constexpr ParamID kMute = BuildParamID(2, 0, 1, 2);   // /bin/0/1/mute

// One started server and one client whose packets land in `fInbox`.
class Sending : public ::testing::Test {
 protected:
  Sending() : fDevice(u"uid-send") {
    fServer.SetDevice(&fDevice);
    fServer.GetNetwork()->Start(&fServer, &fDevice);
    fDevice.SetOSCServer(&fServer);
    fClient = new OSCDevice(&fServer, fServer.GetNetwork(), fInbox.Endpoint(), nullptr, U("client"));
    fServer.AdoptClient(fClient);
    fPage = new OSCPage(fClient, U("/1"));
    fClient->AddPage(fPage);
    fClient->SetCurrentPage(fPage);
    fFader = fDevice.AddValue(kFader);
    fFader->SetInitialValue(0.5f);
    fMute = fDevice.AddValue(kMute);
    fMute->SetInitialValue(1.0f);
  }
  ~Sending() override { fDevice.SetOSCServer(nullptr); }

  void Bind(ParamID id, uint32_t flags, const char* url = "") {
    OSCBinding binding;
    binding.paramID = id;
    binding.flags = flags;
    binding.url = U(url);
    fPage->fBindings[id].push_back(binding);
  }

  Bundle Next() {
    std::string packet;
    if (!fInbox.Receive(packet)) return Bundle();
    return Parse(packet);
  }

  std::vector<std::string> Addresses(const Bundle& bundle) {
    std::vector<std::string> out;
    for (const auto& m : bundle.messages) out.push_back(m.address);
    return out;
  }

  platform::testing::ScopedManualClock fClock;
  osctest::TestRegistrar fRegistrar;
  LoopbackReceiver fInbox;
  OSCTestDevice fDevice;
  OSCServer fServer;
  OSCDevice* fClient = nullptr;
  OSCPage* fPage = nullptr;
  Value* fFader = nullptr;
  Value* fMute = nullptr;
};

TEST_F(Sending, OneMessageIsABundleWithTheImmediateTimeTagAndSevenBitText) {
  fClient->SendMessage(OSCQueuedMessage(UString(u"/t\u00e9st"), UString(u"caf\u00e9 \u2014 ok"), OSCEndpoint()));
  Bundle bundle = Next();
  ASSERT_TRUE(bundle.isBundle);
  EXPECT_EQ(bundle.timeTag, 1u);
  ASSERT_EQ(bundle.messages.size(), 1u);
  EXPECT_EQ(bundle.messages[0].address, "/t st");
  EXPECT_EQ(bundle.messages[0].types, "s");
  EXPECT_EQ(bundle.messages[0].text, "caf    ok");

  fClient->SendMessage(OSCQueuedMessage(U("/page"), OSCEndpoint()));
  bundle = Next();
  ASSERT_EQ(bundle.messages.size(), 1u);
  EXPECT_EQ(bundle.messages[0].types, "");
}

TEST_F(Sending, ATransactionSendsTheLastValuePerAddressInAddressOrder) {
  fClient->BeginTransaction();
  fClient->SendMessage(OSCQueuedMessage(U("/b"), 0.1f, OSCEndpoint()));
  fClient->SendMessage(OSCQueuedMessage(U("/a"), 0.2f, OSCEndpoint()));
  fClient->SendMessage(OSCQueuedMessage(U("/b"), 0.3f, OSCEndpoint()));
  EXPECT_TRUE(fInbox.NothingPending());
  fClient->CompleteTransaction();
  Bundle bundle = Next();
  EXPECT_EQ(bundle.timeTag, 1u);
  EXPECT_EQ(Addresses(bundle), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_FLOAT_EQ(bundle.messages[1].value, 0.3f);

  // an empty transaction still sends an empty bundle
  fServer.BeginTransactions();
  fServer.CompleteTransactions();
  bundle = Next();
  EXPECT_TRUE(bundle.isBundle);
  EXPECT_TRUE(bundle.messages.empty());
  fClient->CompleteTransaction();  // closed: nothing
  EXPECT_TRUE(fInbox.NothingPending());
}

TEST_F(Sending, AParameterBoundTwiceGoesOutOncePerBinding) {
  Bind(kFader, OSCBinding::kFloat, "/1/fader");
  Bind(kFader, OSCBinding::kFloatAsString, "/1/label");
  fFader->SetFromControlNoGang(0.25f, nullptr);
  for (int i = 0; i < 2; ++i) {
    Bundle bundle = Next();
    EXPECT_EQ(Addresses(bundle), (std::vector<std::string>{"/bin/0/1/fade", "/bin/0/1/fade/str"}));
    EXPECT_FLOAT_EQ(bundle.messages[0].value, 0.25f);
    EXPECT_EQ(bundle.messages[1].text, "0.25");
  }
  EXPECT_TRUE(fInbox.NothingPending());

  fServer.BeginTransactions();
  fFader->SetFromControlNoGang(0.75f, nullptr);
  fMute->SetFromControlNoGang(0.0f, nullptr);  // not on the page
  fServer.CompleteTransactions();
  Bundle bundle = Next();
  EXPECT_EQ(Addresses(bundle), (std::vector<std::string>{"/bin/0/1/fade", "/bin/0/1/fade/str"}));
  EXPECT_TRUE(fInbox.NothingPending());
}

TEST_F(Sending, AnInactiveMultiplexorOutputOrNoPageSendsNothing) {
  auto* multiplexor = new OSCMultiplexor(fPage, U("mode"));
  fPage->AddMultiplexor(multiplexor);
  multiplexor->SelectValues()[U("/mode")] = 0.0f;
  const OSCConditionMap* off = multiplexor->AddOutput({{U("/mode"), 0.0f}});
  const OSCConditionMap* on = multiplexor->AddOutput({{U("/mode"), 1.0f}});
  EXPECT_EQ(multiplexor->ActiveOutput(), off);
  OSCBinding binding;
  binding.paramID = kFader;
  binding.flags = OSCBinding::kFloat | OSCBinding::kMultiplexed;
  binding.multiplexor = multiplexor;
  binding.output = on;
  fPage->fBindings[kFader].push_back(binding);
  fFader->SetFromControlNoGang(0.1f, nullptr);
  EXPECT_TRUE(fInbox.NothingPending());

  multiplexor->SelectValues()[U("/mode")] = 1.0f;
  fFader->SetFromControlNoGang(0.2f, nullptr);
  EXPECT_EQ(Next().messages.size(), 1u);

  fClient->SetCurrentPage(nullptr);
  fFader->SetFromControlNoGang(0.3f, nullptr);
  EXPECT_TRUE(fInbox.NothingPending());
}

TEST_F(Sending, ARadioSetSendsOneStatePerButton) {
  Bind(kMute, OSCBinding::kFloat | OSCBinding::kInRadioSet);
  fPage->fRadioSets[kMute] = {{0.0f, U("OFF")}, {1.0f, U("ON")}};
  fMute->SetFromControlNoGang(1.0f, nullptr);
  Bundle first = Next(), second = Next();
  EXPECT_EQ(first.messages.at(0).address, "/bin/0/1/mute/OFF");
  EXPECT_EQ(first.messages.at(0).value, 0.0f);
  EXPECT_EQ(second.messages.at(0).address, "/bin/0/1/mute/ON");
  EXPECT_EQ(second.messages.at(0).value, 1.0f);
}

TEST_F(Sending, RefreshPageSendsFlipsAndRouterAddresses) {
  Bind(kFader, OSCBinding::kFloat | OSCBinding::kRouted, "/1/fader");
  fPage->fRouter.AddRoute(U("/1/fader"), U("/bin/0/1/fade"));
  fPage->fRouter.AddRoute(U("/1/flip"), U("/flip"));
  fPage->fFlip = true;
  fClient->RefreshPage(fPage);
  Bundle bundle = Next();
  EXPECT_EQ(Addresses(bundle), (std::vector<std::string>{"/1/fader", "/1/flip", "/Dflip"}));
  EXPECT_FLOAT_EQ(bundle.messages[0].value, 0.5f);
  EXPECT_EQ(bundle.messages[1].value, 1.0f);
  EXPECT_EQ(bundle.messages[2].value, 0.0f);
}

TEST_F(Sending, APacketLargerThanTheBufferIsDroppedAndTheNextOneGoesOut) {
  const std::string huge(9000, 'x');
  fClient->SendMessage(OSCQueuedMessage(U("/big"), U(huge.c_str()), OSCEndpoint()));
  EXPECT_TRUE(fInbox.NothingPending());
  fClient->BeginTransaction();
  fClient->SendMessage(OSCQueuedMessage(U("/big"), U(huge.c_str()), OSCEndpoint()));
  fClient->CompleteTransaction();
  EXPECT_TRUE(fInbox.NothingPending());
  EXPECT_FALSE(fClient->InTransaction());
  fClient->SendMessage(OSCQueuedMessage(U("/small"), 1.0f, OSCEndpoint()));
  EXPECT_EQ(Next().messages.at(0).address, "/small");
}

TEST_F(Sending, ATransactionLargerThanOnePacketGoesOutInSeveralBundlesInAddressOrder) {
  // 300 messages of 60 bytes each in a bundle: 133 fit one 8000-byte packet.
  const std::string text(40, 't');
  auto fill = [&](int count) {
    fClient->BeginTransaction();
    for (int i = count - 1; i >= 0; --i) {
      char address[16];
      std::snprintf(address, sizeof(address), "/m/%03d", i);
      fClient->SendMessage(OSCQueuedMessage(U(address), U(text.c_str()), OSCEndpoint()));
    }
  };
  fill(300);
  fClient->SendMessage(OSCQueuedMessage(U("/m/zz"), U(std::string(8000, 'x').c_str()), OSCEndpoint()));
  fClient->CompleteTransaction();
  std::vector<std::string> addresses;
  std::vector<size_t> sizes;
  std::string packet;
  while (fInbox.Receive(packet, 200)) {
    sizes.push_back(packet.size());
    Bundle bundle = Parse(packet);
    ASSERT_TRUE(bundle.isBundle);
    EXPECT_EQ(bundle.timeTag, 1u);
    for (const auto& m : bundle.messages) addresses.push_back(m.address);
  }
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0], 16u + 133u * 60u);
  for (size_t size : sizes) EXPECT_LE(size, size_t(OSCDevice::kPacketCapacity));
  ASSERT_EQ(addresses.size(), 300u);  // the one that fits no packet is dropped
  for (int i = 0; i < 300; ++i) {
    char expected[16];
    std::snprintf(expected, sizeof(expected), "/m/%03d", i);
    EXPECT_EQ(addresses[size_t(i)], expected);
  }
  // Nothing is kept back for the next transaction.
  fClient->BeginTransaction();
  fClient->CompleteTransaction();
  Bundle next = Next();
  EXPECT_TRUE(next.isBundle);
  EXPECT_TRUE(next.messages.empty());
}

TEST_F(Sending, AReconfiguredDeviceBlanksEveryPageAndResendsTheCurrentOne) {
  Bind(kFader, OSCBinding::kFloat);
  auto* other = new OSCPage(fClient, U("/0"));
  fClient->AddPage(other);
  other->fBlankMessages.emplace_back(U("/0/label"), U("-"), OSCEndpoint());
  fPage->fBlankMessages.emplace_back(U("/1/fader"), 0.0f, OSCEndpoint());
  fServer.DeviceReconfigured();
  Bundle first = Next(), second = Next(), refresh = Next();
  EXPECT_EQ(Addresses(first), (std::vector<std::string>{"/0/label"}));  // pages by name
  EXPECT_EQ(Addresses(second), (std::vector<std::string>{"/1/fader"}));
  EXPECT_EQ(Addresses(refresh), (std::vector<std::string>{"/Dflip", "/bin/0/1/fade", "/flip"}));
}

// liblo's dump tool, a receiver we did not write, reads our bundle.
TEST_F(Sending, OscdumpReadsOurBundle) {
  std::string port;
  {
    LoopbackReceiver probe;  // finds a free port, then gives it up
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
  OSCDevice* dumpClient = new OSCDevice(&fServer, fServer.GetNetwork(),
                                        {osctest::kLoopback, uint32_t(std::stoi(port))}, nullptr, U("dump"));
  fServer.AdoptClient(dumpClient);
  std::string output;
  // oscdump gives no sign when it listens: send until it prints, bounded.
  for (int attempt = 0; attempt < 50 && output.find("/bin/0/1/fade") == std::string::npos; ++attempt) {
    dumpClient->BeginTransaction();
    dumpClient->SendMessage(OSCQueuedMessage(U("/bin/0/1/fade"), 0.5f, OSCEndpoint()));
    dumpClient->SendMessage(OSCQueuedMessage(U("/bus/0/mix/name"), U("Main"), OSCEndpoint()));
    dumpClient->CompleteTransaction();
    pollfd ready{out[0], POLLIN, 0};
    while (poll(&ready, 1, 100) > 0) {
      char buffer[512];
      const ssize_t n = read(out[0], buffer, sizeof(buffer));
      if (n <= 0) break;
      output.append(buffer, size_t(n));
      if (output.find("/bus/0/mix/name") != std::string::npos) break;
    }
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  close(out[0]);
  EXPECT_NE(output.find("/bin/0/1/fade f 0.5"), std::string::npos) << output;
  EXPECT_NE(output.find("/bus/0/mix/name s \"Main\""), std::string::npos) << output;
}

}  // namespace
