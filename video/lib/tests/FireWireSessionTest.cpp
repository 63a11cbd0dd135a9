// The FireWire video driver session against the FireWire video driver on a
// booted machine with a video interface: the shared header, one session
// for threads that start together, the version check, the ring's
// consumer index, the process registration and the construction guard.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/win32/sync.h"
#include "video/lib/DriverClient.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/VideoClientModeApiSession.h"
#include "video/lib/VideoDriverClient.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "video/lib/tests/RequestRecorder.h"
#include "video/lib/tests/VideoMachineFixture.h"

namespace {

constexpr uint32_t kAvid = 0x61766964;  // 'avid'
constexpr uint32_t kProp = 0x50524F50;  // 'PROP'

uint64_t Word(const void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }

// A device object of the library that hears the driver: registers at its
// own level, as every such class does.
class NodeClient : public VideoDriverClient {
 public:
  NodeClient() : VideoDriverClientBase(typeid(NodeClient)) { Register(); }
  ~NodeClient() override { Unregister(); }
  void HandleNotification(uint32_t code, uint32_t node, uint32_t a, uint32_t b) override {
    if (code == kProp && a == kAvid) ++fProps;
    (void)node, (void)b;
  }
  std::atomic<int> fProps{0};
};

// A node client's own derived class: the base's Register and Unregister
// calls happen while it is not the most derived object and do nothing.
class PortClient : public NodeClient {
 public:
  PortClient() : VideoDriverClientBase(typeid(PortClient)) {
    fListedBefore = DriverClient::Instance().ListedClients();
    Register();
  }
  ~PortClient() override { Unregister(); }
  size_t fListedBefore = 99;
};

class FireWireSessionTest : public VideoMachineFixture {
 protected:
  void PlugInterface() { Plug("firewire Video product=36 video=1 unique=0x5A524E0000240001"); }
  // The node ids of the device type.
  static std::vector<uint32_t> NodesOfType(uint32_t type) {
    std::vector<uint32_t> nodes;
    FWVideoApiStatus status{};
    FWVideoIdBlock count{Word(&status), 0};
    const uint32_t n = CallFWVideoApi(kFWVideoApiGetNodeCount, &count);
    for (uint32_t i = 0; i < n; ++i) {
      FWVideoIdBlock nth{Word(&status), i};
      const uint32_t node = CallFWVideoApi(kFWVideoApiGetNthNode, &nth);
      FWVideoNodePropertyBlock property{Word(&status), DriverClient::Instance().GetClientID(), node, 0};
      if (CallFWVideoApi(kFWVideoApiGetNodeProperty, &property) == type) nodes.push_back(node);
    }
    return nodes;
  }
  // Claims and drops 'avid' on the configuration node: two 'PROP'
  // notifications to every client.
  static void ToggleAvid(uint32_t client, uint32_t node) {
    for (uint32_t value : {1u, 0u}) {
      FWVideoApiStatus status{};
      uint8_t block[24] = {};
      const uint64_t at = Word(&status);
      std::memcpy(block, &at, 8);
      const uint32_t fields[4] = {client, node, kAvid, value};
      std::memcpy(block + 8, fields, 16);
      CallFWVideoApi(kFWVideoApiSetNodeProperty, block);
      EXPECT_EQ(status.error, 0u);
    }
  }
  void TearDown() override {
    zarnvideo::SetFWVideoClientVersion(kFWVideoClientVersion);
    VideoMachineFixture::TearDown();
  }
};

TEST_F(FireWireSessionTest, TheHeaderCarriesItsMagicWordsAndTheDriversRing) {
  PlugInterface();
  FWVideoApiStatus status{};
  FWVideoIdBlock block{Word(&status), 0};
  EXPECT_EQ(CallFWVideoApi(kFWVideoApiNop, &block), 1u);
  EXPECT_EQ(status.error, 0u);
  Video_ClientModeApiSession* session = zarnvideo::CurrentFWVideoSession();
  ASSERT_NE(session, nullptr);
  const uint8_t* header = session->Header();
  EXPECT_EQ(std::memcmp(header, "NRAZ", 4), 0);
  uint32_t length = 0;
  std::memcpy(&length, header + 4, 4);
  EXPECT_EQ(length, 92u);
  EXPECT_EQ(std::memcmp(header + 88, "ZARN", 4), 0);
  uint64_t self = 0, owner = 0;
  std::memcpy(&self, header + 64, 8);
  std::memcpy(&owner, header + 72, 8);
  EXPECT_EQ(self, Word(header));
  EXPECT_EQ(owner, Word(session));
  auto quad = [&](size_t at) {
    uint64_t value = 0;
    std::memcpy(&value, header + at, 8);
    return value;
  };
  // The holder of the open device handle, the thread, the direct entry and
  // the notification event; the three unused words stay zero.
  ASSERT_NE(quad(8), 0u);
  EXPECT_NE(*reinterpret_cast<const HANDLE*>(static_cast<uintptr_t>(quad(8))), INVALID_HANDLE_VALUE);
  EXPECT_NE(quad(16), 0u);
  EXPECT_EQ(quad(24), Word(reinterpret_cast<const void*>(&VideoClientModeApiSession::DirectCallback)));
  EXPECT_NE(quad(32), 0u);
  EXPECT_EQ(quad(48), 0u);
  EXPECT_EQ(quad(56), 0u);
  EXPECT_EQ(quad(80), 0u);
  ASSERT_NE(session->Ring(), nullptr) << "the driver stored the ring's address at 40";
  uint32_t size = 0;
  std::memcpy(&size, session->Ring(), 4);
  EXPECT_EQ(size, 301072u);
}

TEST_F(FireWireSessionTest, TwoThreadsCallingFirstAtOnceMakeOneSession) {
  PlugInterface();
  const uint32_t before = zarnvideo::FWVideoSessionsCreated();
  std::atomic<int> ready{0};
  uint32_t answers[2] = {};
  auto call = [&](int i) {
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();
    FWVideoApiStatus status{};
    FWVideoIdBlock block{Word(&status), 0};
    answers[i] = CallFWVideoApi(kFWVideoApiNop, &block);
  };
  std::thread a(call, 0), b(call, 1);
  a.join();
  b.join();
  EXPECT_EQ(answers[0], 1u);
  EXPECT_EQ(answers[1], 1u);
  EXPECT_EQ(zarnvideo::FWVideoSessionsCreated(), before + 1);
}

TEST_F(FireWireSessionTest, ANewerClientIsToldSoAndTheNextCallOpensANewSession) {
  PlugInterface();
  const uint32_t before = zarnvideo::FWVideoSessionsCreated();
  zarnvideo::SetFWVideoClientVersion(3);
  FWVideoApiStatus status{};
  std::strcpy(status.text, "left");
  FWVideoIdBlock block{Word(&status), 0};
  EXPECT_EQ(CallFWVideoApi(kFWVideoApiNop, &block), 0u);
  EXPECT_EQ(status.error, 1u) << "the driver's answer to a newer client";
  EXPECT_EQ(status.text[0], 0);
  EXPECT_EQ(zarnvideo::CurrentFWVideoSession(), nullptr) << "the session is deleted";
  zarnvideo::SetFWVideoClientVersion(kFWVideoClientVersion);
  status = FWVideoApiStatus{};
  EXPECT_EQ(CallFWVideoApi(kFWVideoApiNop, &block), 1u);
  EXPECT_EQ(status.error, 0u);
  EXPECT_EQ(zarnvideo::FWVideoSessionsCreated(), before + 2);
}

TEST_F(FireWireSessionTest, WithoutTheDriversDeviceEveryCallAnswersNoSession) {
  // The driver is not loaded: its control device is not there.
  fMachine->UnloadDriver(kFWVideoServiceName);
  fFireWireLoaded = false;
  FWVideoApiStatus status{};
  FWVideoIdBlock block{Word(&status), 0};
  EXPECT_EQ(CallFWVideoApi(kFWVideoApiNop, &block), 0u);
  EXPECT_EQ(status.error, 5u);
  {
    NodeClient refused;
    EXPECT_FALSE(refused.GetIsValidClient());
    EXPECT_EQ(DriverClient::Instance().ListedClients(), 0u) << "a refused registration lists nothing";
  }
  // The next client tries again, and now the driver is there.
  fFireWireLoaded = NT_SUCCESS(fMachine->LoadDriver(kFWVideoServiceName));
  ASSERT_TRUE(fFireWireLoaded);
  PlugInterface();
  NodeClient accepted;
  EXPECT_TRUE(accepted.GetIsValidClient());
  EXPECT_EQ(DriverClient::Instance().ListedClients(), 1u);
}

// The driver takes only so many clients: once its table is full it answers
// a registration with 0 while the session stands.
void NoCallback(void*, uint32_t, uint32_t, uint32_t, uint32_t) {}

TEST_F(FireWireSessionTest, ARegistrationAnsweredZeroListsNothingAndTheNextClientTriesAgain) {
  PlugInterface();
  const FWVideoRegistration registration{Word(reinterpret_cast<const void*>(&NoCallback)), 0, 0};
  std::vector<uint32_t> held;
  for (int i = 0; i < 1000; ++i) {
    FWVideoApiStatus status{};
    const uint32_t id = RegisterFWVideoClient(&status, registration);
    if (id == 0) {
      EXPECT_NE(status.error, 0u) << "the driver says why";
      break;
    }
    held.push_back(id);
  }
  ASSERT_FALSE(held.empty());
  ASSERT_LT(held.size(), 1000u) << "the driver's client table has an end";
  ASSERT_NE(zarnvideo::CurrentFWVideoSession(), nullptr) << "the session itself is sound";
  {
    NodeClient refused;
    EXPECT_FALSE(refused.GetIsValidClient());
    EXPECT_EQ(refused.GetID(), 0u);
    EXPECT_EQ(DriverClient::Instance().ListedClients(), 0u);
    EXPECT_EQ(DriverClient::Instance().GetClientID(), 0u);
  }
  // One place free: the next client registers the process.
  auto unregister = [](uint32_t id) {
    FWVideoApiStatus status{};
    FWVideoIdBlock block{Word(&status), id};
    CallFWVideoApi(kFWVideoApiUnregisterClient, &block);
    EXPECT_EQ(status.error, 0u);
  };
  unregister(held.back());
  held.pop_back();
  {
    NodeClient accepted;
    EXPECT_TRUE(accepted.GetIsValidClient());
    EXPECT_EQ(DriverClient::Instance().ListedClients(), 1u);
    for (uint32_t id : held) EXPECT_NE(accepted.GetID(), id);
  }
  for (uint32_t id : held) unregister(id);
}

TEST_F(FireWireSessionTest, ADerivedClientRegistersOnceAndTheLastOneUnregistersTheProcess) {
  PlugInterface();
  uint32_t firstID = 0;
  std::vector<uint32_t> nodes;
  {
    NodeClient client;
    ASSERT_TRUE(client.GetIsValidClient());
    nodes = NodesOfType(36);
    EXPECT_EQ(DriverClient::Instance().ListedClients(), 1u) << "only the most derived level registers";
    firstID = client.GetID();
    NodeClient second;
    EXPECT_EQ(second.GetID(), firstID) << "one registration per process";
    EXPECT_EQ(DriverClient::Instance().ListedClients(), 2u);
  }
  EXPECT_EQ(DriverClient::Instance().ListedClients(), 0u);
  EXPECT_EQ(DriverClient::Instance().GetClientID(), 0u);
  // The driver forgot the id: setting a property as that client fails.
  ASSERT_EQ(nodes.size(), 1u);
  FWVideoApiStatus status{};
  uint8_t block[24] = {};
  const uint64_t at = Word(&status);
  std::memcpy(block, &at, 8);
  const uint32_t fields[4] = {firstID, nodes[0], kAvid, 1};
  std::memcpy(block + 8, fields, 16);
  CallFWVideoApi(kFWVideoApiSetNodeProperty, block);
  EXPECT_NE(status.error, 0u);
  NodeClient again;
  ASSERT_TRUE(again.GetIsValidClient());
  EXPECT_NE(again.GetID(), firstID) << "registered anew";
}

TEST_F(FireWireSessionTest, AClientDerivedTwiceRegistersOnlyAtItsLastLevel) {
  PlugInterface();
  {
    PortClient port;
    EXPECT_EQ(port.fListedBefore, 0u) << "not listed by its bases' constructors";
    EXPECT_TRUE(port.GetIsValidClient());
    EXPECT_EQ(DriverClient::Instance().ListedClients(), 1u);
    const auto nodes = NodesOfType(36);
    ASSERT_EQ(nodes.size(), 1u);
    ToggleAvid(port.GetID(), nodes[0]);
    ASSERT_TRUE(Until([&] { return port.fProps.load() >= 2; }));
    for (int i = 0; i < 20; ++i) Settle();
    EXPECT_EQ(port.fProps.load(), 2) << "heard once per notification";
  }
  EXPECT_EQ(DriverClient::Instance().ListedClients(), 0u);
  EXPECT_EQ(DriverClient::Instance().GetClientID(), 0u) << "the last client unregistered the process";
}

TEST_F(FireWireSessionTest, TheConsumerIndexWrapsAndOtherTypesAreConsumedUnheard) {
  PlugInterface();
  NodeClient client;
  ASSERT_TRUE(client.GetIsValidClient());
  const auto nodes = NodesOfType(36);
  ASSERT_EQ(nodes.size(), 1u);
  ToggleAvid(client.GetID(), nodes[0]);
  ASSERT_TRUE(Until([&] { return client.fProps.load() == 2; }));
  uint8_t* ring = zarnvideo::CurrentFWVideoSession()->Ring();
  ASSERT_NE(ring, nullptr);
  auto* producer = reinterpret_cast<volatile LONG*>(ring + 301064);
  auto* consumer = reinterpret_cast<volatile LONG*>(ring + 301068);
  ASSERT_EQ(*producer, *consumer) << "drained";
  // The ring is idle: its next entries go at 1022 and on.
  InterlockedExchange(consumer, 1022);
  InterlockedExchange(producer, 1022);
  ToggleAvid(client.GetID(), nodes[0]);
  ToggleAvid(client.GetID(), nodes[0]);
  ASSERT_TRUE(Until([&] { return client.fProps.load() == 6; }));
  EXPECT_EQ(*consumer, 2) << "1022, 1023, 0, 1 read";
  EXPECT_EQ(*producer, 2);
  // An entry of another type is passed over without a word to anyone.
  uint8_t* entry = ring + 2 * 294;
  std::memset(entry, 0, 294);
  const uint32_t type = 7;
  std::memcpy(entry + 32, &type, 4);
  InterlockedExchange(producer, 3);
  uint64_t event = 0;
  std::memcpy(&event, zarnvideo::CurrentFWVideoSession()->Header() + 32, 8);
  SetEvent(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(event)));
  ASSERT_TRUE(Until([&] { return InterlockedCompareExchange(consumer, 0, 0) == 3; }));
  EXPECT_EQ(client.fProps.load(), 6);
}

TEST_F(FireWireSessionTest, ADirectlyDeliveredRecordReachesTheClientsAndIsCompletedWhenAReplyIsWanted) {
  PlugInterface();
  NodeClient client;
  ASSERT_TRUE(client.GetIsValidClient());
  Video_ClientModeApiSession* session = zarnvideo::CurrentFWVideoSession();
  ASSERT_NE(session, nullptr);
  FWVideoCallbackPayload payload{Word(reinterpret_cast<const void*>(&DriverClient::DispatchNotification)),
                                 Word(&DriverClient::Instance()), 0, kProp, 7, kAvid, 1};
  alignas(8) uint8_t record[32] = {};
  const uint64_t header = Word(session->Header()), at = Word(&payload);
  std::memcpy(record, &header, 8);
  std::memcpy(record + 8, &at, 8);
  const uint32_t type = kFWVideoNotifyCallback;
  std::memcpy(record + 24, &type, 4);
  record[29] = 1;  // busy
  EXPECT_EQ(VideoClientModeApiSession::DirectCallback(record), 0u);
  EXPECT_EQ(client.fProps.load(), 1);
  EXPECT_EQ(record[29], 0) << "no reply wanted: the record is free again";
  record[28] = 1;
  EXPECT_EQ(VideoClientModeApiSession::DirectCallback(record), 1u) << "the driver's answer to the completion";
  EXPECT_EQ(client.fProps.load(), 2);
  // A callback this process never registered is not called.
  payload.callback = Word(reinterpret_cast<const void*>(&FireWireSessionTest::ToggleAvid));
  record[28] = 0;
  VideoClientModeApiSession::DirectCallback(record);
  EXPECT_EQ(client.fProps.load(), 2);
}

// What the ZARNFWVideo device receives from the session: the 294-byte
// call block of each request under its code, and the registration block.
TEST_F(FireWireSessionTest, TheSessionsRequestsReachTheDeviceAsItsCallBlocks) {
  PlugInterface();
  ASSERT_EQ(zarnvideo::CurrentFWVideoSession(), nullptr) << "no session before the first call";
  // The block a call-method request points at, copied while it is there.
  auto copyBlock = [](RecordedRequest& request) {
    if (request.code != 0x22200F || request.Word(24) != kFWVideoApiRegisterClient) return;
    const auto* block = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(request.Quad(8)));
    if (block) request.extra.assign(block, block + 44);
  };
  auto recorder = std::make_unique<RequestRecorder>(*fMachine, u"\\DosDevices\\ZARNFWVideo", copyBlock);
  ASSERT_TRUE(recorder->Attached());
  auto client = std::make_unique<NodeClient>();
  ASSERT_TRUE(client->GetIsValidClient());
  Video_ClientModeApiSession* session = zarnvideo::CurrentFWVideoSession();
  ASSERT_NE(session, nullptr);
  const uint64_t header = Word(session->Header());
  // A directly delivered record that wants a reply is completed.
  FWVideoCallbackPayload payload{Word(reinterpret_cast<const void*>(&DriverClient::DispatchNotification)),
                                 Word(&DriverClient::Instance()), 0, kProp, 7, kAvid, 1};
  alignas(8) uint8_t record[32] = {};
  const uint64_t at = Word(&payload);
  std::memcpy(record, &header, 8);
  std::memcpy(record + 8, &at, 8);
  const uint32_t type = kFWVideoNotifyCallback;
  std::memcpy(record + 24, &type, 4);
  record[28] = 1;
  VideoClientModeApiSession::DirectCallback(record);
  const uint32_t id = client->GetID();
  client.reset();  // the last client: the process unregisters
  const std::vector<RecordedRequest> requests = recorder->Take();
  struct Expected {
    uint32_t code, selector;
    uint64_t parameter;  // 0: an address, checked below
  };
  const Expected sequence[] = {
      {0x222007, 0, kFWVideoUserSessionOpen},  // attach, from the notification thread
      {0x22200F, kFWVideoApiCheckVersion, 2},  // the version the library speaks
      {0x22201B, 0, 0},                        // the gateway entry
      {0x22200F, kFWVideoApiRegisterClient, 0},
      {0x222013, 0, Word(record)},             // the completion of the record
      {0x22200F, kFWVideoApiUnregisterClient, 0},
  };
  ASSERT_EQ(requests.size(), std::size(sequence));
  for (size_t i = 0; i < requests.size(); ++i) {
    const RecordedRequest& request = requests[i];
    EXPECT_EQ(request.code, sequence[i].code) << "request " << i;
    EXPECT_EQ(request.inputBytes, 294u) << "request " << i;
    EXPECT_EQ(request.outputBytes, 4u) << "request " << i << ": one u32 answer";
    EXPECT_EQ(request.Quad(0), header) << "request " << i << ": the session's header";
    EXPECT_EQ(request.Quad(16), 0u) << "request " << i;
    EXPECT_EQ(request.Word(24), sequence[i].selector) << "request " << i;
    if (sequence[i].parameter) EXPECT_EQ(request.Quad(8), sequence[i].parameter) << "request " << i;
    else EXPECT_NE(request.Quad(8), 0u) << "request " << i << ": an address";
    for (size_t b = 28; b < request.input.size(); ++b) ASSERT_EQ(request.input[b], 0) << "request " << i;
  }
  // The registration: the status, kind 1, the process's dispatcher and
  // its context, a zero word, and the gateway entry.
  const RecordedRequest& registration = requests[3];
  ASSERT_EQ(registration.extra.size(), 44u);
  auto field = [&](size_t offset, size_t width) {
    uint64_t value = 0;
    std::memcpy(&value, registration.extra.data() + offset, width);
    return value;
  };
  EXPECT_NE(field(0, 8), 0u);
  EXPECT_EQ(field(8, 4), 1u);
  EXPECT_EQ(field(12, 8), Word(reinterpret_cast<const void*>(&DriverClient::DispatchNotification)));
  EXPECT_EQ(field(20, 8), Word(&DriverClient::Instance()));
  EXPECT_EQ(field(28, 8), 0u);
  EXPECT_EQ(field(36, 8), 0u) << "the driver's gateway entry is zero";
  EXPECT_NE(id, 0u);
  // The session ends before the filter goes.
  RunWhile([] { DestroyFWVideoSession(); });
  EXPECT_TRUE(recorder->Detach());
}

}  // namespace
