#include <gtest/gtest.h>

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "framework/items/Preference.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCText.h"
#include "mixer/osc/OSCUdpSocket.h"
#include "mixer/osc/OSC_CS_UDP.h"
#include "mixer/osc/OSC_NetClientHandler.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/ZarnReadWriteLock.h"
#include "mixer/osc/tests/OSCTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using osctest::kLoopback;
using osctest::LoopbackReceiver;
using osctest::OSCTestDevice;
using osctest::TestRegistrar;

UString U(const char* text) { return UString(text, UString::kASCII); }

// Waits (bounded, real time) for another thread to bring a condition about.
template <typename Condition>
bool WaitUntil(Condition condition, int milliseconds = 5000) {
  for (int waited = 0; !condition(); waited += 5) {
    if (waited >= milliseconds) return false;
    poll(nullptr, 0, 5);
  }
  return true;
}
std::string B(const UString& text) { return OSCTo7Bit(text); }

// A client device that only records what is handed to it.
class RecordingClient : public OSCDevice {
 public:
  RecordingClient(OSCServer* server, const OSCEndpoint& endpoint)
      : OSCDevice(server, server->GetNetwork(), endpoint, nullptr, UString(u"recorder")) {}
  void ProcessMessage(const OSCQueuedMessage& message) override { fReceived.push_back(message); }
  std::vector<OSCQueuedMessage> fReceived;
};

class Network : public ::testing::Test {
 protected:
  explicit Network(const char16_t* uid = u"uid-net") : fDevice(uid) {}
  ~Network() override { fDevice.SetOSCServer(nullptr); }

  void Start() {
    fServer.SetDevice(&fDevice);
    fServer.GetNetwork()->Start(&fServer, &fDevice);
    fDevice.SetOSCServer(&fServer);
  }
  uint16_t Port() const { return fServer.GetNetwork()->GetUDP()->GetSocket()->BoundPort(); }
  OSC_NetClientHandler& Handler() const { return *fServer.GetNetwork()->GetUDP()->GetHandler(); }
  void OSCSend(const std::string& arguments) {
    const std::string command = "oscsend 127.0.0.1 " + std::to_string(Port()) + " " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The machine clock stands still: nothing here waits on it.
  platform::testing::ScopedManualClock fClock;
  TestRegistrar fRegistrar;
  OSCTestDevice fDevice;
  OSCServer fServer;
};

TEST_F(Network, TheServiceIsAnnouncedWithSevenBitTextOnTheBoundPort) {
  Start();
  ASSERT_TRUE(fServer.GetNetwork()->GetUDP()->GetSocket()->IsOpen());
  EXPECT_NE(Port(), 0);
  EXPECT_EQ(fRegistrar.fLastType, "_osc._udp");
  EXPECT_EQ(fRegistrar.fLastPort, Port());
  EXPECT_EQ(fRegistrar.fLastName, "Desk  8 Quorla FX OSC on " + B(GetLocalHostName()));
  // a second start keeps the transport
  OSC_CS_UDP* transport = fServer.GetNetwork()->GetUDP();
  fServer.GetNetwork()->Start(&fServer, &fDevice);
  EXPECT_EQ(fServer.GetNetwork()->GetUDP(), transport);
  EXPECT_EQ(fRegistrar.fRegistrations.load(), 1);
}

TEST_F(Network, AMessageFromOscsendIsQueuedAndAppliedOnlyAtDispatch) {
  Start();
  Value* fader = fDevice.AddValue(BuildParamID(2, 0, 0, 4));
  fader->SetInitialValue(0.0f);
  // The sender's device (the port it listens on does not matter for
  // receiving) and a second client that shows the fader.
  LoopbackReceiver senderInbox, otherInbox;
  auto* sender = new OSCDevice(&fServer, fServer.GetNetwork(), senderInbox.Endpoint(), nullptr, U("A"));
  auto* other = new OSCDevice(&fServer, fServer.GetNetwork(), otherInbox.Endpoint(), nullptr, U("B"));
  for (OSCDevice* device : {sender, other}) {
    auto* page = new OSCPage(device, U("/1"));
    OSCBinding binding;
    binding.paramID = fader->GetParamID();
    binding.flags = OSCBinding::kFloat;
    page->fBindings[binding.paramID].push_back(binding);
    device->AddPage(page);
    device->SetCurrentPage(page);
    fServer.AdoptClient(device);
  }

  OSCSend("/bin/0/0/fade f 0.25");
  ASSERT_TRUE(Handler().WaitForQueued(1, 5000));
  EXPECT_EQ(fader->GetValue(), 0.0f);  // nothing touches the model off the UI thread
  Handler().Dispatch();
  EXPECT_FLOAT_EQ(fader->GetValue(), 0.25f);
  EXPECT_EQ(Handler().QueuedCount(), 0u);

  std::string packet;
  ASSERT_TRUE(otherInbox.Receive(packet));
  osctest::Bundle bundle = osctest::Parse(packet);
  ASSERT_EQ(bundle.messages.size(), 1u);
  EXPECT_EQ(bundle.messages[0].address, "/bin/0/0/fade");
  EXPECT_FLOAT_EQ(bundle.messages[0].value, 0.25f);
  EXPECT_TRUE(senderInbox.NothingPending());  // no echo to the sender

  // a change on the console reaches both
  fader->SetFromControlNoGang(0.5f, nullptr);
  ASSERT_TRUE(otherInbox.Receive(packet));
  ASSERT_TRUE(senderInbox.Receive(packet));
  EXPECT_FLOAT_EQ(osctest::Parse(packet).messages.at(0).value, 0.5f);
}

TEST_F(Network, FirstFloatOnlyAndNestedBundlesInOrder) {
  Start();
  LoopbackReceiver peer;
  auto* recorder = new RecordingClient(&fServer, {kLoopback, 1});
  auto* second = new RecordingClient(&fServer, {kLoopback, 2});  // same address, added later
  fServer.AdoptClient(recorder);
  fServer.AdoptClient(second);

  char buffer[1024];
  osc::OutboundPacketStream stream(buffer, sizeof(buffer));
  stream << osc::BeginBundle(12345) << osc::BeginMessage("/a") << 0.75f << "x" << osc::EndMessage
         << osc::BeginBundleImmediate << osc::BeginMessage("/b") << osc::int32(3) << osc::EndMessage
         << osc::BeginMessage("/c") << "text" << osc::EndMessage << osc::EndBundle
         << osc::BeginMessage("/d") << osc::EndMessage << osc::EndBundle;
  peer.SendTo(Port(), stream.Data(), stream.Size());
  const char malformed[] = "/bad\0\0\0";  // no type tags, odd size
  peer.SendTo(Port(), malformed, 5);
  osc::OutboundPacketStream last(buffer, sizeof(buffer));
  last << osc::BeginMessage("/e") << 1.0f << osc::EndMessage;
  peer.SendTo(Port(), last.Data(), last.Size());
  ASSERT_TRUE(Handler().WaitForQueued(5, 5000));
  Handler().Dispatch();

  ASSERT_EQ(recorder->fReceived.size(), 5u);
  EXPECT_TRUE(second->fReceived.empty());
  const char* addresses[] = {"/a", "/b", "/c", "/d", "/e"};
  const float values[] = {0.75f, -1.0f, -1.0f, -1.0f, 1.0f};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(B(recorder->fReceived[i].address), addresses[i]);
    EXPECT_EQ(recorder->fReceived[i].value, values[i]);
    EXPECT_EQ(recorder->fReceived[i].kind, OSCQueuedMessage::kFloat);
    EXPECT_EQ(recorder->fReceived[i].endpoint, peer.Endpoint());
  }
}

TEST_F(Network, AMessageFromAnUnknownAddressIsDropped) {
  Start();
  auto* recorder = new RecordingClient(&fServer, {0x0A000001, 9000});
  fServer.AdoptClient(recorder);
  OSCSend("/x f 1.0");
  ASSERT_TRUE(Handler().WaitForQueued(1, 5000));
  Handler().Dispatch();
  EXPECT_TRUE(recorder->fReceived.empty());
}

TEST_F(Network, APacketIsOfferedAgainWhileTheManagerIsWriteLocked) {
  Start();
  auto* recorder = new RecordingClient(&fServer, {kLoopback, 1});
  fServer.AdoptClient(recorder);
  char buffer[64];
  osc::OutboundPacketStream stream(buffer, sizeof(buffer));
  stream << osc::BeginMessage("/held") << 0.5f << osc::EndMessage;
  ZarnReadWriteLock& lock = *fServer.GetNetwork()->GetLock();
  lock.lockForWrite();
  lock.lockForWrite();  // nested by the owner
  EXPECT_TRUE(lock.tryLockForRead());  // the owner may read
  lock.unlock();
  bool taken = true;
  std::thread other([&] { taken = Handler().HandlePacket(stream.Data(), stream.Size(), {kLoopback, 1}); });
  other.join();
  EXPECT_FALSE(taken);
  lock.unlock();
  std::thread stillHeld([&] { taken = Handler().HandlePacket(stream.Data(), stream.Size(), {kLoopback, 1}); });
  stillHeld.join();
  EXPECT_FALSE(taken);
  lock.unlock();
  std::thread free([&] { taken = Handler().HandlePacket(stream.Data(), stream.Size(), {kLoopback, 1}); });
  free.join();
  EXPECT_TRUE(taken);
  Handler().Dispatch();
  ASSERT_EQ(recorder->fReceived.size(), 1u);
  EXPECT_EQ(B(recorder->fReceived[0].address), "/held");
}

TEST_F(Network, ALostDaemonConnectionIsRegisteredAgain) {
  Start();
  auto* recorder = new RecordingClient(&fServer, {kLoopback, 1});
  fServer.AdoptClient(recorder);
  ASSERT_EQ(fRegistrar.fRegistrations.load(), 1);
  const char word = 1;
  ASSERT_EQ(write(fRegistrar.fLastPeer.load(), &word, 1), 1);  // the daemon answers an error
  LoopbackReceiver peer;
  char buffer[64];
  osc::OutboundPacketStream stream(buffer, sizeof(buffer));
  stream << osc::BeginMessage("/after") << 0.5f << osc::EndMessage;
  peer.SendTo(Port(), stream.Data(), stream.Size());
  ASSERT_TRUE(Handler().WaitForQueued(1, 5000));
  EXPECT_TRUE(WaitUntil([&] { return fRegistrar.fRegistrations.load() == 2; }));
  Handler().Dispatch();
  ASSERT_EQ(recorder->fReceived.size(), 1u);
}

TEST(NetworkPort, TheBoundPortIsSavedAndBoundAgainNextRun) {
  TestRegistrar registrar;
  OSCTestDevice device(u"uid-port");
  uint16_t first = 0;
  {
    OSCServer server;
    server.SetDevice(&device);
    server.GetNetwork()->Start(&server, &device);
    first = server.GetNetwork()->GetUDP()->GetSocket()->BoundPort();
    ASSERT_NE(first, 0);
  }
  {
    Orvanta::Preference group(device.GetUID());
    int32_t saved = 0;
    ASSERT_TRUE(group.GetSInt32(U("OSCUDPPort"), saved));
    EXPECT_EQ(saved, first);
  }
  OSCServer server;
  server.SetDevice(&device);
  server.GetNetwork()->Start(&server, &device);
  EXPECT_EQ(server.GetNetwork()->GetUDP()->GetSocket()->BoundPort(), first);
  // A port taken by someone else: the transport stays closed, status 0.
  OSCTestDevice twin(u"uid-port");
  OSCServer blocked;
  blocked.SetDevice(&twin);
  blocked.GetNetwork()->Start(&blocked, &twin);
  EXPECT_FALSE(blocked.GetNetwork()->GetUDP()->GetSocket()->IsOpen());
  EXPECT_EQ(blocked.GetNetwork()->BoundPort(), 0u);
}

// Stands for a daemon that cannot be reached until told otherwise.
class UnreachableRegistrar : public TestRegistrar {
 public:
  Registration* Register(const std::string& serviceName, const char* type, uint16_t port) override {
    ++fAttempts;
    return fReachable.load() ? TestRegistrar::Register(serviceName, type, port) : nullptr;
  }
  std::atomic<int> fAttempts{0};
  std::atomic<bool> fReachable{false};
};

TEST(NetworkRegistration, DatagramsAreReadWithoutADaemonAndRegistrationIsRetriedWithAGrowingPause) {
  platform::testing::ScopedManualClock clock;
  UnreachableRegistrar registrar;
  OSCTestDevice device(u"uid-daemon");
  OSCServer server;
  server.SetDevice(&device);
  server.GetNetwork()->Start(&server, &device);
  OSC_CS_UDP& udp = *server.GetNetwork()->GetUDP();
  ASSERT_TRUE(udp.GetSocket()->IsOpen());
  EXPECT_FALSE(udp.GetSocket()->IsRegistered());
  EXPECT_EQ(registrar.fAttempts.load(), 1);

  // A client entered by hand is heard with no daemon at all.
  LoopbackReceiver peer;
  char buffer[64];
  osc::OutboundPacketStream stream(buffer, sizeof(buffer));
  stream << osc::BeginMessage("/manual") << 1.0f << osc::EndMessage;
  peer.SendTo(udp.GetSocket()->BoundPort(), stream.Data(), stream.Size());
  EXPECT_TRUE(udp.GetHandler()->WaitForQueued(1, 5000));

  // Each failed attempt doubles the pause, up to 30 s; meanwhile the
  // registration thread waits on the machine clock instead of spinning.
  int attempts = 1;
  for (unsigned pause : {1000u, 2000u, 4000u, 8000u, 16000u, 30000u, 30000u}) {
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    EXPECT_EQ(platform::Clock::NextDeadline() - platform::Clock::Now(), pause * platform::kTicksPerMillisecond);
    platform::Clock::AdvanceMs(pause - 1);
    EXPECT_EQ(registrar.fAttempts.load(), attempts);
    if (pause == 30000u && attempts == 7) registrar.fReachable.store(true);
    platform::Clock::AdvanceMs(1);
    ++attempts;
    ASSERT_TRUE(WaitUntil([&] { return registrar.fAttempts.load() == attempts; })) << pause;
  }
  ASSERT_TRUE(WaitUntil([&] { return udp.GetSocket()->IsRegistered(); }));
  EXPECT_EQ(registrar.fRegistrations.load(), 1);
}

}  // namespace
