// The isochronous layer against the FireWire video driver and a simulated
// Quiven4 on a booted machine on the manual clock: cycle-time arithmetic,
// the isoc's state machine and the program it tells, the driver's
// completions, and the RS-422 port's packets as the unit receives them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "hardware/fwvideo/FwVideoUnit.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/FWVideoRecords.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/firewire/CycleTime.h"
#include "video/lib/DriverClient.h"
#include "video/lib/firewire/FWApiBlock.h"
#include "video/lib/firewire/IsocDevice.h"
#include "video/lib/firewire/RS422Port.h"
#include "video/lib/tests/RequestRecorder.h"
#include "video/lib/tests/VideoMachineFixture.h"

namespace {

using namespace zarnfw;

constexpr uint32_t kCallMethod = 0x22200F;

TEST(CycleTimeTest, SumsAndDifferencesCarryAndWrapEveryField) {
  constexpr uint32_t kLargest = (7u << 25) | (7999u << 12) | 3071u;
  static_assert(kLargest == 0x0FF3FBFF);
  struct Case {
    uint32_t x, y, sum, difference;
  };
  const Case cases[] = {
      // 3000 + 100 ticks carry one cycle: 1 cycle, offset 28.
      {0x00000BB8, 0x00000064, 0x0000101C, 0x00000B54},
      // The largest time and one tick: every field wraps.
      {kLargest, 1, 0, kLargest - 1},
      // 0 - 1 borrows through every field to the largest time.
      {0, 1, 1, kLargest},
      // Cycles carry into the seconds: 7999 + 1 cycles.
      {7999u << 12, 1u << 12, 1u << 25, 7998u << 12},
      // Bits 28-31 of the inputs count for nothing.
      {0xF0000005, 0xA0000003, 8, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddTimestamp(c.x, c.y), c.sum) << std::hex << c.x << " + " << c.y;
    EXPECT_EQ(SubTimestamp(c.x, c.y), c.difference) << std::hex << c.x << " - " << c.y;
    EXPECT_EQ(AddTimestamp(c.x, c.y) >> 28, 0u);
    EXPECT_EQ(SubTimestamp(c.x, c.y) >> 28, 0u);
  }
  // Subtracting undoes adding for valid times.
  for (uint32_t y : {0u, 1u, 3071u, 0x00001000u, 0x0FF3FBFFu, 0x02ABCDEFu & 0x0FFFFFFFu}) {
    const uint32_t x = 0x0BCDE123u;
    if ((y & 0xFFF) > 3071 || ((y >> 12) & 0x1FFF) > 7999) continue;
    EXPECT_EQ(SubTimestamp(AddTimestamp(x, y), y), x) << std::hex << y;
  }
}

TEST(CycleTimeTest, DifferenceInSecondsStaysWithinHalfASecond) {
  EXPECT_DOUBLE_EQ(CycleTimeDifference(4000u << 12, 0), 0.5);
  EXPECT_DOUBLE_EQ(CycleTimeDifference(1u << 12, 0), 1.0 / 8000);
  EXPECT_DOUBLE_EQ(CycleTimeDifference(0, 1536), -0.5 / 8000);
  // 0.9 s apart counts as 0.1 s the other way.
  EXPECT_NEAR(CycleTimeDifference(7200u << 12, 0), -0.1, 1e-12);
  EXPECT_NEAR(CycleTimeDifference(0, 7200u << 12), 0.1, 1e-12);
}

// An isoc of the tests: notes the register writes it hears.
class TestIsoc : public IsocDevice {
 public:
  TestIsoc() : VideoDriverClientBase(typeid(TestIsoc)) { Register(); }
  ~TestIsoc() override { Unregister(); }
  void QuadletWritten(uint32_t address, uint32_t value) override {
    std::lock_guard<std::mutex> lock(fLock);
    fQuadlets.emplace_back(address, value);
  }
  std::vector<std::pair<uint32_t, uint32_t>> Quadlets() {
    std::lock_guard<std::mutex> lock(fLock);
    return fQuadlets;
  }

 private:
  std::mutex fLock;
  std::vector<std::pair<uint32_t, uint32_t>> fQuadlets;
};

// A program that notes what the isoc tells it.
class RecordingProgram : public NuDCLProgram {
 public:
  bool Prepare() override { return false; }
  void IsocStateChanged(IsocState from, IsocState to) override { fChanges.emplace_back(from, to); }
  void BufferComplete(uint32_t index, uint32_t cycleTime) override {
    fCompletions.emplace_back(index, cycleTime);
    if (fOnComplete) fOnComplete();
  }
  std::vector<std::pair<IsocState, IsocState>> fChanges;
  std::vector<std::pair<uint32_t, uint32_t>> fCompletions;
  std::function<void()> fOnComplete;
};

class IsocLayerTest : public VideoMachineFixture {
 protected:
  void SetUp() override {
    VideoMachineFixture::SetUp();
    fSlots = Plug("firewire Video product=36 video=1 unique=0x5A524E0000240001");
    // The driver publishes the unit's nodes as it starts them.
    ASSERT_TRUE(Until([] { return FindFireWireIsocNode() != 0 && FindFireWireRS422Node() != 0; }));
  }
  hardware::FwVideoNode& Node() {
    return std::dynamic_pointer_cast<hardware::FwVideoUnit>(fHardware.Find(fSlots[0]))->Node();
  }
  // The call-method requests of a selector among those recorded.
  static std::vector<RecordedRequest> OfSelector(const std::vector<RecordedRequest>& requests, uint32_t selector) {
    std::vector<RecordedRequest> found;
    for (const auto& r : requests)
      if (r.code == kCallMethod && r.Word(24) == selector) found.push_back(r);
    return found;
  }
  // The bytes of the parameter block a call carries: the library's own
  // records, or the layer's blocks of 44.
  static size_t BlockBytes(uint32_t selector) {
    switch (selector) {
      case kFWVideoApiUnregisterClient:
      case kFWVideoApiGetNodeCount:
      case kFWVideoApiGetNthNode:
        return sizeof(FWVideoIdBlock);
      case kFWVideoApiGetNodeProperty:
        return sizeof(FWVideoNodePropertyBlock);
      default:
        return 44;
    }
  }
  // Copies the parameter block (and a write block's data) of each request.
  static void CopyBlock(RecordedRequest& request) {
    if (request.code != kCallMethod || request.Word(24) < kFWVideoApiRegisterClient) return;
    const auto* block = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(request.Quad(8)));
    if (!block) return;
    request.extra.assign(block, block + BlockBytes(request.Word(24)));
    if (request.Word(24) == kFWVideoApiWriteBlock) {
      uint64_t data = 0;
      uint32_t length = 0;
      std::memcpy(&data, block + 16, 8);
      std::memcpy(&length, block + 24, 4);
      if (data && length <= 252) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(data));
        request.extra.insert(request.extra.end(), bytes, bytes + length);
      }
    }
  }
  static uint32_t ExtraWord(const RecordedRequest& r, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= r.extra.size()) std::memcpy(&v, r.extra.data() + at, 4);
    return v;
  }
  std::unique_ptr<TestIsoc> OpenIsoc() {
    auto isoc = std::make_unique<TestIsoc>();
    isoc->Init(FindFireWireIsocNode());
    isoc->Open();
    return isoc;
  }
  void TearDown() override {
    if (fRecorder) {
      RunWhile([] { DestroyFWVideoSession(); });
      EXPECT_TRUE(fRecorder->Detach());
      fRecorder.reset();
    }
    VideoMachineFixture::TearDown();
  }
  void Record() {
    fRecorder = std::make_unique<RequestRecorder>(*fMachine, u"\\DosDevices\\ZARNFWVideo", CopyBlock);
    ASSERT_TRUE(fRecorder->Attached());
  }

  std::vector<uint32_t> fSlots;
  std::unique_ptr<RequestRecorder> fRecorder;
};

TEST_F(IsocLayerTest, TheNodeSearchFindsTheQuiven4sNodes) {
  const int32_t isoc = FindFireWireIsocNode();
  const int32_t rs422 = FindFireWireRS422Node();
  EXPECT_NE(isoc, 0);
  EXPECT_NE(rs422, 0);
  EXPECT_NE(isoc, rs422);
  EXPECT_EQ(FindFireWireNodeOfType(19), 0) << "no Quiven3 on the bus";
  EXPECT_EQ(FindFireWireNodeOfType(36), FindFireWireNodeOfType(36));
  EXPECT_NE(FindFireWireNodeOfType(36), 0);
}

TEST_F(IsocLayerTest, OpensAtTheNodesSpeedAndKeepsAnEarlierNodeWhileClosed) {
  auto isoc = std::make_unique<TestIsoc>();
  ASSERT_TRUE(isoc->GetIsValidClient());
  const int32_t node = FindFireWireIsocNode();
  isoc->Init(node);
  EXPECT_EQ(isoc->GetIsocNode(), node);
  // Never opened: Close leaves the node alone and Init keeps it.
  isoc->Init(node + 1000);
  EXPECT_EQ(isoc->GetIsocNode(), node);
  EXPECT_EQ(isoc->GetState(), kIsocStateClosed);
  // GetSpeed opens first.
  EXPECT_EQ(isoc->GetSpeed(), 512u) << "the unit is on an S400 link";
  EXPECT_EQ(isoc->GetState(), kIsocStateOpen);
  EXPECT_NE(isoc->GetCycleTime(), 0u);
  // Closing forgets the node; a new Init takes the one given.
  isoc->Close();
  EXPECT_EQ(isoc->GetState(), kIsocStateClosed);
  EXPECT_EQ(isoc->GetIsocNode(), 0);
  auto other = std::make_unique<TestIsoc>();
  other->Init(node);
  other->Open();
  EXPECT_EQ(other->GetState(), kIsocStateOpen);
}

TEST_F(IsocLayerTest, AnOpenRefusedBecauseAnotherClientHoldsTheNodeStaysClosed) {
  auto isoc = std::make_unique<TestIsoc>();
  const uint32_t node = static_cast<uint32_t>(FindFireWireIsocNode());
  // Another client of the session holds the isochronous node.
  FWVideoApiStatus status{};
  const FWVideoRegistration registration{
      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&DriverClient::DispatchNotification)), 0, 0};
  const uint32_t other = RegisterFWVideoClient(&status, registration);
  ASSERT_NE(other, 0u);
  ASSERT_NE(other, isoc->GetID());
  FWApiBlock(&status).U32(other).U32(node).Call(kFWVideoApiOpenIsoc);
  ASSERT_EQ(status.error, 0u);
  isoc->Init(static_cast<int32_t>(node));
  isoc->Open();
  EXPECT_EQ(isoc->GetState(), kIsocStateClosed) << "the driver answered 11";
  EXPECT_EQ(isoc->GetSpeed(), 512u) << "the speed is read all the same";
  FWApiBlock(&status).U32(other).U32(node).Call(kFWVideoApiCloseIsoc);
  FWApiBlock(&status).U32(other).Call(kFWVideoApiUnregisterClient);
  isoc->Open();
  EXPECT_EQ(isoc->GetState(), kIsocStateOpen);
}

TEST_F(IsocLayerTest, ARefusedSetupIsSentFourTimesWithAWaitAfterEach) {
  Record();
  RecordingProgram program;
  auto isoc = OpenIsoc();
  ASSERT_EQ(isoc->GetState(), kIsocStateOpen);
  fRecorder->Take();
  const platform::Ticks before = platform::Clock::Now();
  // The driver refuses a ring of more than 128 entries every time.
  // When the setup gave up is read on its own thread: the test's clock
  // moves on until it sees the work done, which on a slow machine can be
  // long after.
  platform::Ticks gaveUp = 0;
  RunWhile([&] {
    isoc->Setup(&program, false, 480, 4096, 129);
    gaveUp = platform::Clock::Now();
  });
  const platform::Ticks after = platform::Clock::Now();
  const auto setups = OfSelector(fRecorder->Take(), kFWVideoApiSetupIsoc);
  ASSERT_EQ(setups.size(), 4u);
  // A wait of 250 ms after each refusal, the last one too, and no more:
  // the clock moves on while the work runs, so a wait may come out longer
  // on a busy computer, never shorter and never twice.
  auto ms = [](platform::Ticks t) { return static_cast<int64_t>(t / platform::kTicksPerMillisecond); };
  EXPECT_GE(ms(after - before), 4 * 250);
  for (size_t i = 1; i < setups.size(); ++i) EXPECT_GE(ms(setups[i].at - setups[i - 1].at), 250) << i;
  EXPECT_GE(ms(gaveUp - setups.back().at), 250);
  EXPECT_LT(ms(gaveUp - setups.back().at), 2 * 250) << "no fifth wait";
  EXPECT_EQ(isoc->GetState(), kIsocStateOpen);
  EXPECT_EQ(isoc->GetBufferBase(), nullptr);
  EXPECT_TRUE(program.fChanges.empty());
  // Each send carried the 40-byte record: length 40, receive, the sizes.
  for (const auto& s : setups) {
    ASSERT_GE(s.extra.size(), 24u);
    EXPECT_EQ(ExtraWord(s, 8), isoc->GetID());
    EXPECT_EQ(ExtraWord(s, 20), 40u);
  }
}

TEST_F(IsocLayerTest, TheProgramHearsEveryTransitionFromAttachUntilTeardown) {
  RecordingProgram program;
  auto isoc = OpenIsoc();
  ASSERT_EQ(isoc->GetState(), kIsocStateOpen);
  isoc->Setup(&program, true, 480, 4096, 8);
  ASSERT_EQ(isoc->GetState(), kIsocStateReady);
  using Change = std::pair<IsocState, IsocState>;
  EXPECT_EQ(program.fChanges, (std::vector<Change>{{kIsocStateOpen, kIsocStateReady}}));
  ASSERT_NE(isoc->GetBufferBase(), nullptr);
  EXPECT_EQ(isoc->GetBufferSize(), 4096);
  EXPECT_LT(isoc->GetChannel(), 64);
  // The ring is the process's: every entry can be written.
  std::memset(isoc->GetBufferBase(), 0x5A, 8 * 4096);
  EXPECT_TRUE(isoc->AttachBuffer(3, 0x1234));
  isoc->Start();
  isoc->Stop();
  EXPECT_EQ(isoc->GetState(), kIsocStateReady);
  EXPECT_EQ(program.fChanges, (std::vector<Change>{{kIsocStateOpen, kIsocStateReady},
                                                   {kIsocStateReady, kIsocStateStarting},
                                                   {kIsocStateStarting, kIsocStateRunning},
                                                   {kIsocStateRunning, kIsocStateReady}}));
  isoc->Teardown();
  EXPECT_EQ(program.fChanges.back(), Change(kIsocStateReady, kIsocStateOpen));
  EXPECT_EQ(isoc->GetChannel(), 0xFFF);
  EXPECT_EQ(isoc->GetCallbackProgram(), nullptr);
  const size_t heard = program.fChanges.size();
  // Detached: later transitions and completions reach it no more.
  isoc->Close();
  isoc->HandleNotification(kFWNotifyBufferComplete, static_cast<uint32_t>(FindFireWireIsocNode()), 1, 2);
  EXPECT_EQ(program.fChanges.size(), heard);
  EXPECT_TRUE(program.fCompletions.empty());
}

TEST_F(IsocLayerTest, ACompletionDetachesItsEntryBeforeTheProgramHearsOfIt) {
  Record();
  RecordingProgram program;
  auto isoc = OpenIsoc();
  isoc->Setup(&program, false, 480, 4096, 16);
  const uint32_t node = static_cast<uint32_t>(isoc->GetIsocNode());
  // Outside a run a completion is dropped without a detach.
  fRecorder->Take();
  isoc->HandleNotification(kFWNotifyBufferComplete, node, 5, 0xFFFFFFFF);
  EXPECT_TRUE(program.fCompletions.empty());
  EXPECT_TRUE(OfSelector(fRecorder->Take(), kFWVideoApiDetachBuffer).empty());
  isoc->Start();
  ASSERT_EQ(isoc->GetState(), kIsocStateRunning);
  fRecorder->Take();
  std::vector<RecordedRequest> detachedFirst;
  program.fOnComplete = [&] { detachedFirst = OfSelector(fRecorder->Take(), kFWVideoApiDetachBuffer); };
  isoc->HandleNotification(kFWNotifyBufferComplete, node, 5, 0xFFFFFFFF);
  ASSERT_EQ(program.fCompletions.size(), 1u);
  EXPECT_EQ(program.fCompletions[0], std::make_pair(5u, 0x1FFFFFFu)) << "cycles and offset only";
  ASSERT_EQ(detachedFirst.size(), 1u);
  EXPECT_EQ(ExtraWord(detachedFirst[0], 12), 5u);
  // Another node's completion and register writes are not this isoc's.
  isoc->HandleNotification(kFWNotifyBufferComplete, node + 1, 6, 0);
  isoc->HandleNotification(kFWNotifyQuadletWritten, node + 1, 8, 1);
  isoc->HandleNotification(kFWNotifyQuadletWritten, node, 8, 0xABC);
  EXPECT_EQ(program.fCompletions.size(), 1u);
  EXPECT_EQ(isoc->Quadlets(), (std::vector<std::pair<uint32_t, uint32_t>>{{8u, 0xABCu}}));
}

// The unit captures on the isoc's channel: the driver's completions reach
// the program, each after its entry was detached, with a 25-bit time.
TEST_F(IsocLayerTest, TheUnitsCaptureCompletesRingEntriesOnTheProgram) {
  RecordingProgram program;
  std::atomic<int> completions{0};
  program.fOnComplete = [&] { ++completions; };
  auto isoc = OpenIsoc();
  constexpr uint32_t kPacket = 480, kEntry = 4 * 480;
  isoc->Setup(&program, false, kPacket, kEntry, 4);
  ASSERT_EQ(isoc->GetState(), kIsocStateReady);
  for (uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(isoc->AttachBuffer(i, 0));
  isoc->Start();
  ASSERT_EQ(isoc->GetState(), kIsocStateRunning);
  // The unit talks its frame source on the channel once capture runs.
  Node().SetPacketBytes(kPacket);
  Node().SetRegister(hardware::FwVideoNode::kChannel, static_cast<uint32_t>(isoc->GetChannel()));
  Node().SetRegister(hardware::FwVideoNode::kMode, hardware::FwVideoNode::kModeCapture);
  const uint8_t go[4] = {0, 0, 0, 1};
  ASSERT_TRUE(Node().Write(hardware::FwVideoNode::kStreamControl, go, 4));
  // The bus runs its cycles as the clock moves on.
  for (int step = 0; step < 2000 && completions.load() < 2; ++step) {
    platform::Clock::AdvanceMs(1);
    fBuses->Settle1394();
    platform::wdm::SettleKernel(true, 5);
    std::this_thread::yield();
  }
  ASSERT_GE(completions.load(), 2);
  isoc->Stop();
  Node().SetRegister(hardware::FwVideoNode::kStreamControl, 0);
  Orvanta::GlobalMutex::WithLock lock;
  ASSERT_GE(program.fCompletions.size(), 2u);
  EXPECT_EQ(program.fCompletions[0].first, 0u);
  EXPECT_EQ(program.fCompletions[1].first, 1u);
  for (const auto& [index, cycle] : program.fCompletions) EXPECT_EQ(cycle >> 25, 0u) << index;
  // Entry 0 holds the unit's first frame bytes.
  const std::vector<uint8_t> first = Node().SourceFrame(0);
  EXPECT_EQ(std::memcmp(isoc->GetBufferBase(), first.data(), 64), 0);
}

TEST_F(IsocLayerTest, TheUnitsVerticalSyncReportReachesTheIsoc) {
  RecordingProgram program;
  auto isoc = OpenIsoc();
  // The set-up gives the unit the host address of its reports.
  isoc->Setup(&program, false, 480, 4096, 8);
  ASSERT_EQ(isoc->GetState(), kIsocStateReady);
  Settle();
  // The unit writes its vertical-sync cycle time to the host a frame
  // after another; the driver tells the isoc node's clients as register 8.
  const int64_t start = platform::Clock::Now() / 1250;
  for (int ms = 0; ms < 200 && isoc->Quadlets().size() < 3; ms += 5) {
    platform::Clock::AdvanceMs(5);
    Settle();
  }
  ASSERT_TRUE(Until([&] { return isoc->Quadlets().size() >= 3; }));
  const auto quadlets = isoc->Quadlets();
  for (size_t i = 0; i < quadlets.size(); ++i) {
    EXPECT_EQ(quadlets[i].first, 8u);
    const uint32_t cycles = (quadlets[i].second >> 12) & 0x1FFF;
    EXPECT_GE((cycles + 8000 - start % 8000) % 8000, 1u) << "a sync after the set-up";
    if (i > 0) {
      EXPECT_EQ((cycles + 8000 - ((quadlets[i - 1].second >> 12) & 0x1FFF)) % 8000 / 10, 26u) << "266.93 cycles on";
    }
  }
}

TEST_F(IsocLayerTest, TheRS422PortSendsPaddedPacketsAndOpensOnce) {
  Record();
  RS422Port port;
  ASSERT_NE(port.GetNode(), 0u);
  fRecorder->Take();
  ASSERT_TRUE(port.Open());
  EXPECT_TRUE(port.Open());
  const auto requests = fRecorder->Take();
  const auto sets = OfSelector(requests, kFWVideoApiSetNodeProperty);
  ASSERT_EQ(sets.size(), 1u) << "one property request for two opens";
  EXPECT_EQ(ExtraWord(sets[0], 16), 128u);
  EXPECT_EQ(ExtraWord(sets[0], 20), 1u);

  const uint8_t command[5] = {0x61, 0x0C, 0x03, 0xFE, 0x6E};
  port.Write(command, sizeof command, false);
  std::vector<uint8_t> tooLong(249, 0x20);
  port.Write(tooLong.data(), 249, false);
  Settle();
  const auto writes = OfSelector(fRecorder->Take(), kFWVideoApiWriteBlock);
  ASSERT_EQ(writes.size(), 1u) << "the 249-byte write sends nothing";
  EXPECT_EQ(ExtraWord(writes[0], 8), port.GetNode());
  EXPECT_EQ(ExtraWord(writes[0], 12), 44u);
  EXPECT_EQ(ExtraWord(writes[0], 24), 12u);
  ASSERT_EQ(writes[0].extra.size(), 44u + 12u);
  const std::vector<uint8_t> packet(writes[0].extra.begin() + 44, writes[0].extra.end());
  EXPECT_EQ(packet, (std::vector<uint8_t>{0, 0, 5, 1, 0x61, 0x0C, 0x03, 0xFE, 0x6E, 0, 0, 0}));
  EXPECT_EQ(Node().DeckReceived(), std::vector<uint8_t>(command, command + 5)) << "the deck took the data";

  // The deck's answer comes back through the driver's receive ring, behind
  // its frame-info header.
  const uint8_t header[4] = {0, 0, 0, 7};
  ASSERT_TRUE(Node().DeckSend(3, header, {0x10, 0x01}));
  Settle();
  uint8_t received[64] = {};
  uint32_t count = 0;
  ASSERT_TRUE(Until([&] { return (count = port.Read(received, sizeof received)) != 0; }));
  ASSERT_EQ(count, 14u);
  EXPECT_EQ(std::memcmp(received, "ZARN422", 7), 0);
  EXPECT_EQ(received[7], 3);
  EXPECT_EQ(received[8], 7) << "the frame number";
  EXPECT_EQ(received[12], 0x10);
  EXPECT_EQ(received[13], 0x01);
}

TEST_F(IsocLayerTest, AClosedPortNeitherSendsNorReads) {
  Record();
  {
    RS422Port port;
    fRecorder->Take();
    const uint8_t byte = 0x20;
    port.Write(&byte, 1, false);
    uint8_t buffer[8];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(fRecorder->Take().empty());
    ASSERT_TRUE(port.Open());
  }
  // The port closes as it goes.
  const auto sets = OfSelector(fRecorder->Take(), kFWVideoApiSetNodeProperty);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(ExtraWord(sets[1], 20), 0u);
}

}  // namespace
