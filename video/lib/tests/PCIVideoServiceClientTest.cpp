// The PCI video service client against the PCI video driver's service
// host on a booted machine with a simulated card: each method's records
// (the driver refuses any other size), the answers of a client whose open
// failed, the 9-pin records, the device status of a card that no longer
// answers, and the delivery of driver notifications to owners.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/PCIVideoServiceClient.h"
#include "video/lib/PCIVideoUserServiceHost.h"
#include "video/lib/tests/VideoMachineFixture.h"

namespace {

class Owner : public PCIVideoServiceClient::Client {
 public:
  void Notify(const PCIVideoUserClientNotificationMessage* message, uint32_t size) override {
    EXPECT_EQ(size, 32u);
    fKinds.push_back(message->kind);
    fConnections.push_back(message->connection);
    fValues.push_back(message->value1);
  }
  std::vector<uint32_t> fKinds;
  std::vector<uint64_t> fValues;
  std::vector<uint32_t> fConnections;
};

// The library's connection with TearDown in reach.
class Connection : public PCIVideoServiceClient {
 public:
  using PCIVideoServiceClient::PCIVideoServiceClient;
  using PCIVideoServiceClient::StructureIStructureO;
  using PCIVideoServiceClient::TearDown;
};

class PCIVideoServiceClientTest : public VideoMachineFixture {
 protected:
  void PlugCard(const char* model = "1") {
    const auto slots = Plug(std::string("pcie Sarvex product=pcivideo model=") + model);
    for (uint32_t slot : slots)
      if (auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot))) fCard = card;
    ASSERT_NE(fCard, nullptr);
    PCIVideoUserServiceHost& host = PCIVideoUserServiceHost::Instance();
    ASSERT_TRUE(host.IsOpen() || host.Open());
    const auto services = host.FindServices("com_zarn_driver_PCIVideo_Device");
    ASSERT_EQ(services.size(), 1u);
    fService = services[0];
  }
  std::shared_ptr<hardware::PciVideoCard> fCard;
  uint32_t fService = 0;
};

TEST_F(PCIVideoServiceClientTest, AClientWhoseOpenFailedAnswersNotOpen) {
  PlugCard();
  Connection client(fService + 77, nullptr, kUserClientTypeConfig);
  EXPECT_FALSE(client.OpenedSuccessfully());
  EXPECT_EQ(client.GetHandle(), 0u);
  uint8_t buffer[4096];
  uint32_t counter = 0;
  bool pending = true;
  EXPECT_EQ(client.MapBuffer(buffer, sizeof buffer, true), 6u);
  EXPECT_EQ(client.UnmapBuffer(), 6u);
  EXPECT_EQ(client.StartVideo(4, 100, &counter, pending), 6u);
  EXPECT_TRUE(pending) << "left as it was";
  EXPECT_EQ(client.StopVideo(), 6u);
  EXPECT_EQ(client.SetVideoActive(true), 6u);
  EXPECT_EQ(client.SetIsochPriority(10, u"Capture"), 2u);
  bool locked = true, present = true;
  EXPECT_FALSE(client.GetDeviceStatus(locked, present));
  EXPECT_TRUE(locked && present);
  uint32_t value = 0x1234;
  uint64_t time = 0;
  EXPECT_FALSE(client.ReadQuadlet(0, value));
  EXPECT_FALSE(client.WriteQuadlets(0x30, 1, 2, 3, 4));
  EXPECT_FALSE(client.SendTimecode(1, 2, 3));
  EXPECT_FALSE(client.WaitForNthFrame(1, 10));
  EXPECT_FALSE(client.SetProperty(12, 1));
  EXPECT_FALSE(client.GetProperty(12, value));
  EXPECT_FALSE(client.GetFrameTimeInfo(value, time));
  EXPECT_EQ(value, 0x1234u);
  EXPECT_TRUE(client.GetVideoClientName().IsEmpty());
  uint8_t received[128];
  EXPECT_EQ(client.Receive9Pin(received, sizeof received), 0u);
  EXPECT_EQ(client.StructureIStructureO(kPCIVideoReadQuadlets, &value, 4, buffer, 20), 6u);
}

TEST_F(PCIVideoServiceClientTest, EveryMethodSendsTheRecordsTheDriverTakes) {
  PlugCard("1");
  Connection client(fService, nullptr, kUserClientTypeConfig);
  ASSERT_TRUE(client.OpenedSuccessfully());
  EXPECT_NE(client.GetHandle(), 0u);
  uint32_t model = 0;
  ASSERT_TRUE(client.ReadQuadlet(0, model));
  EXPECT_EQ(model, 1u);
  EXPECT_EQ(client.SetIsochPriority(10, u"Capture Tool"), 0u);
  EXPECT_EQ(client.GetVideoClientName(), UString(u"Capture Tool"));
  bool locked = true, present = false;
  EXPECT_TRUE(client.GetDeviceStatus(locked, present));
  EXPECT_TRUE(present);
  EXPECT_TRUE(client.WriteQuadlets(200, 7, 8, 9, 0));
  uint32_t q[4] = {};
  ASSERT_TRUE(client.ReadQuadlets(200, q[0], q[1], q[2], q[3]));
  EXPECT_EQ(q[0], 7u);
  EXPECT_EQ(q[1], 8u);
  uint32_t value = 0;
  EXPECT_TRUE(client.GetProperty(12, value)) << "the firmware version word";
  EXPECT_EQ(client.SetVideoActive(true), 0u);
  EXPECT_EQ(client.SetVideoActive(false), 0u);
  EXPECT_TRUE(client.WaitForNthFrame(1, 10)) << "the engine does not run: at once";
  // The typed calls' record sizes, against a size the driver refuses: the
  // Sarvex has no deck port, so its timecode answer is the driver's own.
  const uint32_t words[8] = {};
  uint32_t answer[8] = {};
  struct Sizes {
    PCIVideoMethod selector;
    uint32_t in, out;
  };
  for (const Sizes& sizes : {Sizes{kPCIVideoSendTimecode, 12, 4}, Sizes{kPCIVideoSetProperty, 8, 4},
                             Sizes{kPCIVideoWaitForNthFrame, 8, 4}, Sizes{kPCIVideoStartVideo, 16, 8}}) {
    EXPECT_EQ(client.StructureIStructureO(sizes.selector, words, sizes.in + 4, answer, sizes.out),
              static_cast<uint32_t>(ERROR_INVALID_PARAMETER))
        << sizes.selector;
    EXPECT_EQ(client.StructureIStructureO(sizes.selector, words, sizes.in, answer, sizes.out + 4),
              static_cast<uint32_t>(ERROR_INVALID_PARAMETER))
        << sizes.selector;
  }
  EXPECT_FALSE(client.SendTimecode(0x01020304, 0, 2));
  EXPECT_NE(client.StructureIStructureO(kPCIVideoSendTimecode, words, 12, answer, 4),
            static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
  void* frames = std::aligned_alloc(4096, 8 << 20);
  EXPECT_EQ(client.MapBuffer(frames, 8 << 20, true), 0u);
  uint32_t counter = 0;
  bool pending = true;
  uint32_t started = 87, stopped = 87, unmapped = 87;
  // The card moves frames on the machine clock meanwhile.
  RunWhile([&] {
    started = client.StartVideo(4, 0, &counter, pending);
    stopped = client.StopVideo();
    unmapped = client.UnmapBuffer();
  });
  EXPECT_NE(started, static_cast<uint32_t>(ERROR_INVALID_PARAMETER)) << "the driver takes the 16/8 records";
  EXPECT_EQ(stopped, 0u);
  EXPECT_EQ(unmapped, 0u);
  std::free(frames);
  uint64_t time = 0;
  EXPECT_FALSE(client.GetFrameTimeInfo(value, time)) << "no frame time is known yet";
  // A wrong size is refused by the driver: the generic call passes its
  // error through.
  uint8_t out[20] = {};
  uint32_t address = 0;
  EXPECT_EQ(client.StructureIStructureO(kPCIVideoReadQuadlets, &address, 8, out, 20),
            static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(client.StructureIStructureO(kPCIVideoReadQuadlets, &address, 4, out, 20), 0u);
}

TEST_F(PCIVideoServiceClientTest, ANameOfMoreThan127UnitsIsCutAndTerminated) {
  PlugCard();
  Connection client(fService, nullptr, kUserClientTypeConfig);
  std::u16string name;
  for (int i = 0; i < 200; ++i) name += static_cast<char16_t>(u'A' + i % 26);
  ASSERT_EQ(client.SetIsochPriority(10, name.c_str()), 0u);
  EXPECT_EQ(client.GetVideoClientName(), UString(name.substr(0, 127).c_str()));
}

TEST_F(PCIVideoServiceClientTest, NinePinRecords) {
  PlugCard("2");  // the card with the deck port
  Connection client(fService, nullptr, kUserClientTypeConfig);
  ASSERT_EQ(client.SetIsochPriority(10, u"Deck"), 0u);
  const uint8_t bytes[8] = {0x61, 0x0C, 0x00, 0x03, 0x04, 0x05, 0x06, 0x07};
  auto sent = [&] {
    std::vector<hardware::PciVideoCard::SerialMessage> deck;
    for (const auto& m : fCard->SerialSent())
      if (m.kind == 1) deck.push_back(m);
    return deck;
  };
  client.Send9Pin(bytes, 8, false);
  Settle();
  EXPECT_TRUE(sent().empty()) << "8 bytes send nothing";
  auto deckSent = [&](size_t n) {
    return Until([&] {
      platform::Clock::AdvanceMs(5);
      return sent().size() == n;
    });
  };
  client.Send9Pin(bytes, 0, false);
  ASSERT_TRUE(deckSent(1));
  EXPECT_EQ(sent()[0].message, 0u) << "a record of count 0";
  fCard->ScriptSerialReply({{0x10, 0x01}});
  client.Send9Pin(bytes, 3, false);
  ASSERT_TRUE(deckSent(2));
  EXPECT_EQ(sent()[1].message, 0x000C6103ull) << "count, then the three bytes, the rest zero";
  // The reply arrives on the card's field ticks; a destination of less than
  // 128 bytes takes none of it.
  uint8_t small[64];
  uint8_t received[128] = {};
  uint32_t count = 0;
  for (int i = 0; i < 200 && count == 0; ++i) {
    platform::Clock::AdvanceMs(5);
    Settle();
    EXPECT_EQ(client.Receive9Pin(small, sizeof small), 0u);
    count = client.Receive9Pin(received, sizeof received);
  }
  ASSERT_GT(count, 0u) << "the bytes stayed with the driver";
  EXPECT_LE(count, 128u);
}

TEST_F(PCIVideoServiceClientTest, ACardThatNoLongerAnswersIsNotPresent) {
  PlugCard();
  Owner owner;
  Connection client(fService, &owner, kUserClientTypeConfig);
  auto run = [&](int ms) {
    for (int t = 0; t < ms; t += 50) {
      platform::Clock::AdvanceMs(50);
      Settle();
    }
  };
  run(6000);  // the card's reports arm the driver's watchdog
  fCard->SetFault(hardware::PciVideoCard::Fault::kPulled);
  // The watchdog finds the silent card.
  for (int i = 0; i < 220; ++i) {
    platform::Clock::AdvanceMs(50);
    Settle();
  }
  bool locked = true, present = true;
  ASSERT_TRUE(Until([&] { return client.GetDeviceStatus(locked, present) && !present; }))
      << "a device that no longer answers is an answer";
  EXPECT_FALSE(locked);
  uint8_t in = 0;
  uint32_t out[2];
  EXPECT_EQ(client.StructureIStructureO(kPCIVideoGetDeviceStatus, &in, 1, out, 8), 21u) << "ERROR_NOT_READY";
}

TEST_F(PCIVideoServiceClientTest, NotificationsReachTheOwnersOfOtherConnectionsOnly) {
  PlugCard();
  Owner first, second;
  Connection a(fService, &first, kUserClientTypeConfig);
  Connection b(fService, &second, kUserClientTypeConfig);
  ASSERT_TRUE(a.OpenedSuccessfully() && b.OpenedSuccessfully());
  ASSERT_EQ(a.SetIsochPriority(10, u"Capture"), 0u);
  EXPECT_EQ(PCIVideoUserServiceHost::Instance().ListedClients(), 2u);
  ASSERT_EQ(a.SetVideoActive(true), 0u);
  auto heardActive = [](const Owner& owner) {
    for (size_t i = 0; i < owner.fKinds.size(); ++i)
      if (owner.fKinds[i] == kPCIVideoNotifyVideoActive && owner.fValues[i] == 1) return true;
    return false;
  };
  ASSERT_TRUE(Until([&] { return heardActive(second); }));
  // Each owner hears only the messages of its own connection.
  for (uint32_t connection : first.fConnections) EXPECT_EQ(connection, a.GetHandle());
  for (uint32_t connection : second.fConnections) EXPECT_EQ(connection, b.GetHandle());

  // A message for a connection no client holds, or of another size, goes
  // nowhere.
  const size_t before = first.fKinds.size() + second.fKinds.size();
  PCIVideoUserClientNotificationMessage message{};
  message.connection = static_cast<uint32_t>(a.GetHandle() + b.GetHandle() + 100);
  message.kind = kPCIVideoNotifyVideoStopped;
  PCIVideoUserServiceHost::Instance().Notify(2, 32, &message);
  message.connection = static_cast<uint32_t>(a.GetHandle());
  PCIVideoUserServiceHost::Instance().Notify(2, 28, &message);
  PCIVideoUserServiceHost::Instance().Notify(3, 32, &message);
  EXPECT_EQ(first.fKinds.size() + second.fKinds.size(), before);
  PCIVideoUserServiceHost::Instance().Notify(2, 32, &message);
  ASSERT_FALSE(first.fKinds.empty());
  EXPECT_EQ(first.fKinds.back(), static_cast<uint32_t>(kPCIVideoNotifyVideoStopped));
}

TEST_F(PCIVideoServiceClientTest, TearDownWaitsForHoldersAndNoNotificationReachesItMeanwhile) {
  PlugCard();
  Owner owner;
  auto client = std::make_unique<Connection>(fService, &owner, kUserClientTypeConfig);
  const uint32_t connection = static_cast<uint32_t>(client->GetHandle());
  ASSERT_TRUE(client->Lock());  // a notification being delivered
  std::atomic<bool> done{false};
  const int blocked = platform::Clock::BlockedThreads();
  std::thread tearing([&] {
    client->TearDown();
    done = true;
  });
  // Removal has started once no new hold is granted.
  while (client->Lock()) client->Unlock();
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(blocked + 1));
  PCIVideoUserClientNotificationMessage message{};
  message.connection = connection;
  message.kind = kPCIVideoNotifyDeviceGone;
  const size_t heard = owner.fKinds.size();
  PCIVideoUserServiceHost::Instance().Notify(2, 32, &message);
  EXPECT_EQ(owner.fKinds.size(), heard) << "the client is being torn down";
  platform::Clock::AdvanceMs(4999);
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_FALSE(done.load());
  client->Unlock();
  tearing.join();
  EXPECT_FALSE(client->OpenedSuccessfully());
  EXPECT_EQ(PCIVideoUserServiceHost::Instance().ListedClients(), 0u);

  // A holder that keeps its hold past the remove lock's diagnostic: the
  // owner frees the client after TearDown, so TearDown still waits.
  auto stuck = std::make_unique<Connection>(fService, &owner, kUserClientTypeConfig);
  ASSERT_TRUE(stuck->Lock());
  done = false;
  const int blockedNow = platform::Clock::BlockedThreads();
  std::thread waiting([&] {
    stuck->TearDown();
    done = true;
  });
  while (stuck->Lock()) stuck->Unlock();
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(blockedNow + 1));
  for (int i = 0; i < 3; ++i) {
    platform::Clock::AdvanceMs(5000);
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(blockedNow + 1));
  }
  EXPECT_FALSE(done.load()) << "torn down while a notification holds it";
  stuck->Unlock();
  waiting.join();
  EXPECT_TRUE(done.load());
  EXPECT_FALSE(stuck->OpenedSuccessfully());
}

// An owner that, like a device configuration, handles its notifications
// under the library's lock.
class LibraryLockOwner : public PCIVideoServiceClient::Client {
 public:
  void Notify(const PCIVideoUserClientNotificationMessage*, uint32_t) override {
    Orvanta::GlobalMutex::WithLock library;
    ++fHeard;
  }
  std::atomic<int> fHeard{0};
};

TEST_F(PCIVideoServiceClientTest, AClientTornDownUnderTheLibraryLockIsNotHeldByANotificationWaitingForIt) {
  PlugCard();
  LibraryLockOwner owner;
  auto client = std::make_unique<Connection>(fService, &owner, kUserClientTypeConfig);
  PCIVideoUserClientNotificationMessage message{};
  message.connection = static_cast<uint32_t>(client->GetHandle());
  message.kind = kPCIVideoNotifyValueChanged;
  PCIVideoUserServiceHost::Instance().Notify(2, 32, &message);
  ASSERT_EQ(owner.fHeard.load(), 1);

  // The last user of a device drops it under the library's lock while the
  // service host's thread delivers a message of its connection.
  const int blocked = platform::Clock::BlockedThreads();
  std::atomic<bool> delivering{false}, tornDown{false};
  std::thread notifying;
  std::thread dropping([&] {
    Orvanta::GlobalMutex::WithLock library;
    notifying = std::thread([&] {
      delivering = true;
      PCIVideoUserServiceHost::Instance().Notify(2, 32, &message);
    });
    while (!delivering.load()) std::this_thread::yield();
    platform::Clock::WaitForBlockedThreads(blocked + 1);  // the delivery waits for the library's lock
    client->TearDown();
    tornDown = true;
  });
  // Either the drop ends, or it waits for the delivery's hold beside the
  // delivery waiting for its lock.
  while (!tornDown.load() && platform::Clock::BlockedThreads() < blocked + 2) std::this_thread::yield();
  EXPECT_TRUE(tornDown.load()) << "TearDown waits for a hold whose holder waits for the library's lock";
  // Unblocks a wait that gives up after a while; one that does not hangs here.
  for (int i = 0; i < 3 && !tornDown.load(); ++i) platform::Clock::AdvanceMs(5000);
  dropping.join();
  notifying.join();
  EXPECT_EQ(owner.fHeard.load(), 1) << "the message reached a torn-down client";
  EXPECT_EQ(PCIVideoUserServiceHost::Instance().ListedClients(), 0u);
  client.reset();
}

// An owner whose handling of a message waits until the test lets it go.
class HoldingOwner : public PCIVideoServiceClient::Client {
 public:
  HoldingOwner() : fGo(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~HoldingOwner() { CloseHandle(fGo); }
  void Notify(const PCIVideoUserClientNotificationMessage*, uint32_t) override {
    fIn = true;
    WaitForSingleObject(fGo, INFINITE);
    ++fHeard;
  }
  HANDLE fGo;
  std::atomic<bool> fIn{false};
  std::atomic<int> fHeard{0};
};

// The target of an assignment is being told a message of its connection
// (the delivery holds its remove lock): the assignment waits for the
// delivery before the target's lock goes, and the lock that comes over
// keeps its holds right.
TEST_F(PCIVideoServiceClientTest, AnAssignmentWaitsForTheMessageBeingDeliveredToItsTarget) {
  PlugCard();
  HoldingOwner held;
  Owner owner;
  auto target = std::make_unique<Connection>(fService, &held, kUserClientTypeConfig);
  Connection source(fService, &owner, kUserClientTypeConfig);
  PCIVideoUserClientNotificationMessage message{};
  message.connection = static_cast<uint32_t>(target->GetHandle());
  message.kind = kPCIVideoNotifyValueChanged;
  const int blocked = platform::Clock::BlockedThreads();
  std::thread delivering([&] { PCIVideoUserServiceHost::Instance().Notify(2, 32, &message); });
  while (!held.fIn.load()) std::this_thread::yield();
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(blocked + 1)) << "the delivery waits in its owner";
  // The assignment on a thread of the machine's, so that its wait for
  // the library's lock counts as asleep.
  struct Assignment {
    Connection* target;
    Connection* source;
    std::atomic<bool> done{false};
  } assignment{target.get(), &source};
  HANDLE assigning = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* a = static_cast<Assignment*>(p);
        *a->target = *a->source;
        a->done = true;
        return 0;
      },
      &assignment, 0, nullptr);
  ASSERT_NE(assigning, nullptr);
  // Once every thread of the machine sleeps the assignment has either
  // ended or waits for the delivery.
  ASSERT_TRUE(platform::Clock::WaitForMachineThreadsAsleep());
  EXPECT_FALSE(assignment.done.load()) << "the target's lock went while a delivery held it";
  SetEvent(held.fGo);
  delivering.join();
  WaitForSingleObject(assigning, INFINITE);
  CloseHandle(assigning);
  EXPECT_TRUE(assignment.done.load());
  EXPECT_EQ(held.fHeard.load(), 1);
  EXPECT_EQ(PCIVideoUserServiceHost::Instance().ListedClients(), 1u) << "the target's own connection closed";
  // The connection that came over hears its messages; the target goes
  // without waiting on a hold nobody gives back.
  message.connection = static_cast<uint32_t>(target->GetHandle());
  PCIVideoUserServiceHost::Instance().Notify(2, 32, &message);
  EXPECT_EQ(owner.fKinds.size(), 1u);
  target.reset();
  EXPECT_EQ(PCIVideoUserServiceHost::Instance().ListedClients(), 0u);
}

TEST_F(PCIVideoServiceClientTest, AssignmentLeavesTheOtherTornDownAndItsConnectionWithTheTarget) {
  PlugCard();
  Owner owner;
  auto source = std::make_unique<Connection>(fService, &owner, kUserClientTypeConfig);
  Connection target(fService, nullptr, kUserClientTypeConfig);
  const unsigned long connection = source->GetHandle();
  ASSERT_NE(connection, target.GetHandle());
  target = *source;
  EXPECT_FALSE(source->OpenedSuccessfully());
  EXPECT_EQ(source->GetHandle(), 0u);
  EXPECT_TRUE(source->IsTornDown());
  EXPECT_EQ(target.GetHandle(), connection);
  source.reset();  // neither waits on the lock it gave away nor closes the target's connection
  uint32_t model = 0;
  EXPECT_TRUE(target.ReadQuadlet(0, model));
  EXPECT_EQ(model, 1u);
  EXPECT_EQ(PCIVideoUserServiceHost::Instance().ListedClients(), 1u) << "the target's first connection was closed";
  // Notifications of the connection now reach the target's owner.
  PCIVideoUserClientNotificationMessage message{};
  message.connection = static_cast<uint32_t>(connection);
  message.kind = kPCIVideoNotifyVideoStopped;
  PCIVideoUserServiceHost::Instance().Notify(2, 32, &message);
  ASSERT_EQ(owner.fKinds.size(), 1u);
}

}  // namespace
