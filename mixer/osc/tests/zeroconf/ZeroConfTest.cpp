// Announcement and browsing against a real zero-configuration daemon, and
// the daemon connection rule. ctest runs this program through
// scripts/with-avahi: a private avahi-daemon in namespaces of their own, on
// a veth pair 192.0.2.1/192.0.2.2, so nothing announced here leaves the
// machine. Outside that fixture every test is skipped.
//
// The daemon and the tools are real processes: waits for them are bounded
// condition polls; timed behaviour of our own code runs on the manual clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mixer/model/values/Value.h"
#include "mixer/osc/DNSSDServiceRegistrar.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCText.h"
#include "mixer/osc/OSCUdpSocket.h"
#include "mixer/osc/OSCZeroConf.h"
#include "mixer/osc/OSC_CS_UDP.h"
#include "mixer/osc/OSC_NetClientHandler.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/ZeroConfEngine.h"
#include "mixer/osc/tests/OSCTestSupport.h"
#include "mixer/osc/tests/zeroconf/ZeroConfTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/services.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using osctest::OSCTestDevice;

constexpr uint32_t kDaemonAddress = 0xC0000201;  // 192.0.2.1, the daemon's veth end
constexpr ParamID kFader = BuildParamID(2, 0, 1, 4);

UString U(const char* text) { return UString(text, UString::kASCII); }

using namespace zeroconf_test;

class RecordingClient : public OSCZeroConf::Client {
 public:
  void ServicesChanged(const std::vector<OSCService>& services) override { fCalls.push_back(services); }
  std::vector<std::vector<OSCService>> fCalls;
};

// A device whose display name is plain ASCII.
class NamedDevice : public OSCTestDevice {
 public:
  NamedDevice(const char16_t* uid, const char16_t* name) : OSCTestDevice(uid) { fDeviceInfo.fName = UString(name); }
};

class ZeroConf : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InFixture()) GTEST_SKIP() << "runs only inside scripts/with-avahi (a private daemon)";
    platform::ResetServiceTable();
    ASSERT_TRUE(Daemon("start"));
  }
  void TearDown() override {
    OSCServiceRegistrar::Install(nullptr);
    platform::ResetServiceTable();
  }

  // Waits for the engine's next change and lets the timer tick once.
  void TickAfterChange(OSCZeroConf& browser) {
    ASSERT_NE(browser.GetEngine(), nullptr);
    ASSERT_TRUE(browser.GetEngine()->WaitForChange(10.0));
    browser.TimerFired();
  }

  DNSSDServiceRegistrar fDNSSD;
};

TEST_F(ZeroConf, TheServerIsAnnouncedUnderItsNameOnItsPortAndWithdrawnWithIt) {
  OSCServiceRegistrar::Install(&fDNSSD);
  NamedDevice device(u"uid-announce", u"Desk 8");
  const std::string expected = "Desk 8 Quorla FX OSC on " + OSCTo7Bit(GetLocalHostName());
  uint16_t port = 0;
  {
    OSCServer server;
    server.SetDevice(&device);
    server.GetNetwork()->Start(&server, &device);
    OSCUdpSocket& socket = *server.GetNetwork()->GetUDP()->GetSocket();
    port = socket.BoundPort();
    ASSERT_TRUE(socket.IsRegistered());
    const Browsed* found = nullptr;
    std::vector<Browsed> listed;
    ASSERT_TRUE(WaitUntil([&] {
      listed = BrowseOSC();
      found = FindBrowsed(listed, expected);
      return found != nullptr;
    }));
    EXPECT_EQ(found->rawName.rfind("Desk\\0328\\032Quorla\\032FX\\032OSC\\032on\\032", 0), 0u) << found->rawName;
    EXPECT_EQ(found->port, port);
    EXPECT_EQ(found->address, "192.0.2.1");
  }
  // Gone within 2 s: a browse begun by then no longer lists it.
  const auto destroyed = std::chrono::steady_clock::now();
  bool gone = false;
  while (!gone && std::chrono::steady_clock::now() - destroyed < std::chrono::seconds(2)) {
    gone = !FindBrowsed(BrowseOSC(), expected);
    if (!gone) poll(nullptr, 0, 50);
  }
  EXPECT_TRUE(gone);
}

TEST_F(ZeroConf, ABrowsedServiceIsHandedOnOnceResolvedAndDropsOutWhenItEnds) {
  for (const char* name : {"Pad (TouchOSC)", "P\xc3\xa4" "d\xc3\xa9 (TouchOSC)"}) {
    SCOPED_TRACE(name);
    OSCZeroConf browser(fDNSSD);
    RecordingClient client;
    browser.SetClient(&client);
    ASSERT_NE(browser.GetEngine(), nullptr);
    Child publish({"avahi-publish", "-s", name, "_osc._udp", "9000"});
    ASSERT_TRUE(publish.WaitForOutput("Established")) << publish.Output();

    TickAfterChange(browser);
    ASSERT_EQ(client.fCalls.size(), 1u);
    ASSERT_EQ(client.fCalls[0].size(), 1u);
    const OSCService& service = client.fCalls[0][0];
    EXPECT_EQ(service.name, UString(name, UString::kUTF8));
    EXPECT_EQ(service.host.ToUTF8(), HostName() + ".local.");
    EXPECT_EQ(service.address, kDaemonAddress);
    EXPECT_EQ(service.port, 9000u);
    EXPECT_NE(service.entryID, 0u);
    EXPECT_EQ(browser.GetServices().size(), 1u);

    browser.TimerFired();  // nothing changed: nothing handed on
    EXPECT_EQ(client.fCalls.size(), 1u);

    publish.Stop();
    TickAfterChange(browser);
    ASSERT_EQ(client.fCalls.size(), 2u);
    EXPECT_TRUE(client.fCalls[1].empty());
  }
}

// Forty services at once: with a resolve and an address lookup each, the
// engine waits on more than 64 sockets; every service is resolved.
TEST_F(ZeroConf, FortyServicesPublishedAtOnceAreAllResolved) {
  constexpr int kServices = 40;
  std::vector<std::unique_ptr<Child>> publishers;
  for (int i = 0; i < kServices; ++i)
    publishers.push_back(std::make_unique<Child>(std::vector<std::string>{
        "avahi-publish", "-s", "Pad " + std::to_string(i), "_osc._udp", std::to_string(9100 + i)}));
  for (auto& p : publishers) ASSERT_TRUE(p->WaitForOutput("Established")) << p->Output();
  // The browse then finds all forty at once.
  OSCZeroConf browser(fDNSSD);
  ASSERT_NE(browser.GetEngine(), nullptr);
  auto resolved = [&] {
    browser.TimerFired();
    int count = 0;
    for (const OSCService& service : browser.GetServices())
      if (!service.name.empty() && service.address == kDaemonAddress && service.port >= 9100 &&
          service.port < 9100 + kServices)
        ++count;
    return count;
  };
  EXPECT_TRUE(WaitUntil([&] { return resolved() == kServices; }, 20000)) << resolved() << " of " << kServices;
}

TEST_F(ZeroConf, ABrowsedSavedClientIsDrivenBothWaysAndAManualClientNeedsNoDaemon) {
  OSCServiceRegistrar::Install(&fDNSSD);
  NamedDevice device(u"uid-e2e", u"Desk 8");
  Value* fader = device.AddValue(kFader);
  fader->SetInitialValue(0.25f);
  const UString saved = U("Pad (TouchOSC)");
  {
    Orvanta::Preference names(device.GetUID() + U("_OSCClients"));
    names.SetSInt32(U("numElements"), 1);
    names.SetUString(U("0"), saved);
  }
  OSCServer server;
  server.SetDevice(&device);
  server.GetNetwork()->Start(&server, &device);
  device.SetOSCServer(&server);
  server.LoadClientList();
  ASSERT_TRUE(server.GetClients().empty());  // a browsed name waits for its service

  Child dump({"oscdump", "-L", "9000"});
  Child publish({"avahi-publish", "-s", "Pad (TouchOSC)", "_osc._udp", "9000"});
  ASSERT_TRUE(publish.WaitForOutput("Established")) << publish.Output();
  OSCZeroConf browser(fDNSSD);
  std::vector<OSCService> services;
  ASSERT_TRUE(WaitUntil([&] {
    if (browser.GetEngine()->WaitForChange(0.2)) browser.TimerFired();
    services = browser.GetServices();
    // The server's own service is listed, too.
    for (const OSCService& service : services)
      if (service.name == saved && service.address != 0) return true;
    return false;
  }));
  server.SyncWithServices(services);
  ASSERT_EQ(server.GetClients().size(), 1u);
  OSCDevice* pad = server.GetClients()[0];
  EXPECT_EQ(pad->GetName(), saved);
  EXPECT_EQ(pad->GetEndpoint(), (OSCEndpoint{kDaemonAddress, 9000}));
  auto* page = new OSCPage(pad, U("/1"));
  pad->AddPage(page);
  pad->SetCurrentPage(page);
  OSCBinding binding;
  binding.paramID = kFader;
  binding.flags = OSCBinding::kFloat;
  binding.url = U("/1/fader");
  page->fBindings[kFader].push_back(binding);
  pad->RebuildURLMap();

  // A change on the console reaches the browsed client: oscdump hears the
  // bundle (it gives no sign when it listens: change until it prints).
  float level = 0.25f;
  ASSERT_TRUE(WaitUntil([&] {
    level = level == 0.5f ? 0.25f : 0.5f;
    fader->SetFromControlNoGang(level, nullptr);
    return dump.WaitForOutput("/bin/0/1/fade f 0.5", 100);
  })) << dump.Output();

  // The client answers to the announced address and port.
  const uint16_t port = server.GetNetwork()->GetUDP()->GetSocket()->BoundPort();
  const Browsed* announced = nullptr;
  std::vector<Browsed> listed;
  ASSERT_TRUE(WaitUntil([&] {
    listed = BrowseOSC();
    announced = FindBrowsed(listed, "Desk 8 Quorla FX OSC on " + OSCTo7Bit(GetLocalHostName()));
    return announced != nullptr;
  }));
  ASSERT_EQ(announced->port, port);
  const std::string send = "oscsend " + announced->address + " " + std::to_string(port) + " /1/fader f 0.75";
  ASSERT_EQ(std::system(send.c_str()), 0);
  OSC_NetClientHandler& handler = *server.GetNetwork()->GetUDP()->GetHandler();
  ASSERT_TRUE(handler.WaitForQueued(1, 5000));
  handler.Dispatch();
  EXPECT_FLOAT_EQ(fader->GetValue(), 0.75f);
  device.SetOSCServer(nullptr);

  // With no daemon at all a client entered by hand still works.
  publish.Stop();
  ASSERT_TRUE(Daemon("stop"));
  NamedDevice manual(u"uid-manual", u"Desk 9");
  Value* other = manual.AddValue(kFader);
  other->SetInitialValue(0.25f);
  OSCServer lone;
  lone.SetDevice(&manual);
  lone.GetNetwork()->Start(&lone, &manual);
  manual.SetOSCServer(&lone);
  EXPECT_FALSE(lone.GetNetwork()->GetUDP()->GetSocket()->IsRegistered());
  lone.AddClient({osctest::kLoopback, 9001}, 1, U("IP=127.0.0.1:9001"));
  ASSERT_EQ(lone.GetClients().size(), 1u);
  OSCDevice* byHand = lone.GetClients()[0];
  auto* handPage = new OSCPage(byHand, U("/1"));
  byHand->AddPage(handPage);
  byHand->SetCurrentPage(handPage);
  handPage->fBindings[kFader].push_back(binding);
  byHand->RebuildURLMap();
  const std::string toLone =
      "oscsend 127.0.0.1 " + std::to_string(lone.GetNetwork()->GetUDP()->GetSocket()->BoundPort()) +
      " /1/fader f 0.125";
  ASSERT_EQ(std::system(toLone.c_str()), 0);
  OSC_NetClientHandler& loneHandler = *lone.GetNetwork()->GetUDP()->GetHandler();
  ASSERT_TRUE(loneHandler.WaitForQueued(1, 5000));
  loneHandler.Dispatch();
  EXPECT_FLOAT_EQ(other->GetValue(), 0.125f);
  manual.SetOSCServer(nullptr);
  ASSERT_TRUE(Daemon("start"));
}

// The connection rule on the manual clock: the retries wait on it.
class ConnectionRule : public ZeroConf {
 protected:
  // Runs one browse on another thread, as the UI thread would be held.
  void BrowseInBackground() {
    fWorker = std::thread([this] {
      fResult = fDNSSD.Browse(&fRef, 0, 0, "_osc._udp", nullptr, &Ignore, nullptr);
      fDone = true;
    });
  }
  // Lets the next one-second pause pass once the caller waits in it.
  void PassOnePause() {
    ASSERT_TRUE(WaitUntil([] {
      return platform::Clock::BlockedThreads() >= 1 &&
             platform::Clock::NextDeadline() == platform::Clock::Now() + 1000 * platform::kTicksPerMillisecond;
    }));
    platform::Clock::AdvanceMs(1000);
  }
  void Finish() {
    if (fWorker.joinable()) fWorker.join();
    if (fRef) fDNSSD.RefDeallocate(fRef);
    fRef = nullptr;
  }
  void TearDown() override {
    Finish();
    ZeroConf::TearDown();
  }
  static void DNSSD_API Ignore(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char*,
                               const char*, const char*, void*) {}

  platform::testing::ScopedManualClock fClock;
  std::thread fWorker;
  std::atomic<bool> fDone{false};
  DNSServiceErrorType fResult = 1;
  DNSServiceRef fRef = nullptr;
};

TEST_F(ConnectionRule, WithoutThePortValueBrowsingNeverStarts) {
  constexpr const char16_t* kKey = u"HKLM\\SOFTWARE\\ZARN\\ZARN_ZeroConf";
  platform::RegistryValue installed;
  ASSERT_EQ(platform::RegistryQueryValue(kKey, u"Port", &installed), ERROR_SUCCESS);
  ASSERT_EQ(platform::RegistryDeleteValue(kKey, u"Port"), ERROR_SUCCESS);
  struct Restore {
    const platform::RegistryValue& value;
    ~Restore() {
      platform::RegistrySetValue(u"HKLM\\SOFTWARE\\ZARN\\ZARN_ZeroConf", u"Port", value.type, value.data.data(),
                                 value.data.size());
    }
  } restore{installed};
  EXPECT_EQ(DNSSDServiceRegistrar::ReadZeroConfDaemonPort(), 0);
  ASSERT_FALSE(DNSSDServiceRegistrar::IsZeroConfServiceStopped());  // the daemon runs all the same
  OSCZeroConf* browser = nullptr;
  fWorker = std::thread([&] { browser = new OSCZeroConf(fDNSSD); });
  for (int i = 0; i < DNSSDServiceRegistrar::kConnectRetries; ++i) PassOnePause();
  fWorker.join();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->GetEngine(), nullptr);
  RecordingClient client;
  browser->SetClient(&client);
  browser->TimerFired();
  EXPECT_TRUE(client.fCalls.empty());
  EXPECT_TRUE(browser->GetServices().empty());
  delete browser;
}

TEST_F(ConnectionRule, ADaemonDownWithItsServiceStoppedFailsAtOnce) {
  ASSERT_TRUE(Daemon("stop"));
  EXPECT_TRUE(DNSSDServiceRegistrar::IsZeroConfServiceStopped());
  const platform::Ticks start = platform::Clock::Now();
  EXPECT_EQ(fDNSSD.Browse(&fRef, 0, 0, "_osc._udp", nullptr, &Ignore, nullptr),
            DNSSDServiceRegistrar::kServiceNotRunning);
  EXPECT_LT(platform::Clock::Now() - start, 100 * platform::kTicksPerMillisecond);
  // A paused service counts as stopped, too.
  ASSERT_TRUE(platform::PinServiceState(platform::kZeroConfServiceName, SERVICE_PAUSED));
  EXPECT_TRUE(DNSSDServiceRegistrar::IsZeroConfServiceStopped());
  EXPECT_EQ(fDNSSD.Browse(&fRef, 0, 0, "_osc._udp", nullptr, &Ignore, nullptr),
            DNSSDServiceRegistrar::kServiceNotRunning);
  EXPECT_EQ(platform::Clock::Now(), start);
  ASSERT_TRUE(Daemon("start"));
}

TEST_F(ConnectionRule, WithTheServiceUnknownThreeRetriesOneSecondApartThenNotRunning) {
  ASSERT_TRUE(Daemon("stop"));
  ASSERT_TRUE(platform::RemoveService(platform::kZeroConfServiceName));
  EXPECT_FALSE(DNSSDServiceRegistrar::IsZeroConfServiceStopped());
  const platform::Ticks start = platform::Clock::Now();
  BrowseInBackground();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(fDone.load());
    PassOnePause();
  }
  Finish();
  EXPECT_EQ(fResult, DNSSDServiceRegistrar::kServiceNotRunning);
  EXPECT_EQ(platform::Clock::Now() - start, 3 * platform::kTicksPerSecond);
  ASSERT_TRUE(Daemon("start"));
}

TEST_F(ConnectionRule, ADaemonThatStartsDuringTheRetriesIsReached) {
  ASSERT_TRUE(Daemon("stop"));
  ASSERT_TRUE(platform::PinServiceState(platform::kZeroConfServiceName, SERVICE_RUNNING));
  BrowseInBackground();
  PassOnePause();  // the second attempt fails too
  ASSERT_TRUE(WaitUntil([] {
    return platform::Clock::NextDeadline() == platform::Clock::Now() + 1000 * platform::kTicksPerMillisecond;
  }));
  ASSERT_TRUE(Daemon("start"));  // two seconds into the call
  PassOnePause();
  EXPECT_TRUE(WaitUntil([&] { return fDone.load(); }));
  if (!fDone.load()) PassOnePause();  // let the call end all the same
  Finish();
  EXPECT_EQ(fResult, kDNSServiceErr_NoError);
}

TEST_F(ZeroConf, ARestartedDaemonGetsTheServerRegisteredAgain) {
  OSCServiceRegistrar::Install(&fDNSSD);
  NamedDevice device(u"uid-restart", u"Desk 8");
  const std::string expected = "Desk 8 Quorla FX OSC on " + OSCTo7Bit(GetLocalHostName());
  OSCServer server;
  server.SetDevice(&device);
  server.GetNetwork()->Start(&server, &device);
  OSCUdpSocket& socket = *server.GetNetwork()->GetUDP()->GetSocket();
  ASSERT_TRUE(socket.IsRegistered());
  ASSERT_TRUE(WaitUntil([&] { return FindBrowsed(BrowseOSC(), expected) != nullptr; }));

  ASSERT_TRUE(Daemon("stop"));
  EXPECT_TRUE(WaitUntil([&] { return !socket.IsRegistered(); }));  // the daemon's error ends it
  ASSERT_TRUE(Daemon("start"));
  EXPECT_TRUE(WaitUntil([&] { return socket.IsRegistered(); }, 40000));
  EXPECT_TRUE(WaitUntil([&] { return FindBrowsed(BrowseOSC(), expected) != nullptr; }, 20000));
}

// A reference the library made holds reply pointers the call did not set;
// when the daemon goes away the library calls the first one that is not
// null. Every heap block the library can get first holds the address of a
// trap, as a reused block may: the lookups still hear the failure only in
// their own replies.
std::atomic<int> gStrayReplies{0};

void DNSSD_API StrayReply(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char*, const char*,
                          const char*, void*) {
  gStrayReplies.fetch_add(1);
}

void FillFreedBlocksWithTheTrap() {
  std::vector<void*> blocks;
  for (size_t size = 16; size <= 1024; size += 16) {
    for (int i = 0; i < 8; ++i) {
      auto* block = static_cast<DNSServiceBrowseReply*>(std::malloc(size));
      if (!block) continue;
      for (size_t word = 0; word < size / sizeof(DNSServiceBrowseReply); ++word) block[word] = &StrayReply;
      blocks.push_back(block);
    }
  }
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

struct HeardError {
  std::atomic<DNSServiceErrorType> error{kDNSServiceErr_NoError};
};

TEST_F(ZeroConf, LookupsOpenWhenTheDaemonStopsHearItOnlyInTheirOwnReplies) {
  gStrayReplies = 0;
  HeardError resolved, queried;
  DNSServiceRef resolve = nullptr, query = nullptr;
  FillFreedBlocksWithTheTrap();
  ASSERT_EQ(DNSServiceResolve(
                &resolve, 0, 0, "Nobody (TouchOSC)", "_osc._udp", "local.",
                [](DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error, const char*, const char*,
                   uint16_t, uint16_t, const unsigned char*, void* context) {
                  if (error) static_cast<HeardError*>(context)->error = error;
                },
                &resolved),
            kDNSServiceErr_NoError);
  FillFreedBlocksWithTheTrap();
  ASSERT_EQ(DNSServiceQueryRecord(
                &query, 0, 0, "nobody.local.", kDNSServiceType_A, kDNSServiceClass_IN,
                [](DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error, const char*, uint16_t,
                   uint16_t, uint16_t, const void*, uint32_t, void* context) {
                  if (error) static_cast<HeardError*>(context)->error = error;
                },
                &queried),
            kDNSServiceErr_NoError);
  ASSERT_TRUE(Daemon("stop"));
  EXPECT_TRUE(WaitUntil([&] {
    for (DNSServiceRef ref : {resolve, query}) {
      pollfd ready{DNSServiceRefSockFD(ref), POLLIN, 0};
      if (poll(&ready, 1, 0) > 0) DNSServiceProcessResult(ref);
    }
    return resolved.error != kDNSServiceErr_NoError && queried.error != kDNSServiceErr_NoError;
  }));
  EXPECT_EQ(gStrayReplies.load(), 0);
  DNSServiceRefDeallocate(resolve);
  DNSServiceRefDeallocate(query);
}

}  // namespace
