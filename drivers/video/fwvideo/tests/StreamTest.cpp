// The isochronous node's stream on the simulated bus: the buffer geometry
// and its descriptors, the start window and the transmit gap, continuous
// playback, and whole frames played into the unit's sink and captured from
// its source with a 'BCPT' for each buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "drivers/video/fwvideo/FireWireNode.h"
#include "drivers/video/fwvideo/IsocStream.h"
#include "drivers/video/fwvideo/Quiven3IsocFWNode.h"
#include "drivers/video/fwvideo/tests/FWVideoTestSupport.h"
#include "platform/win32/clock.h"

namespace {

using hardware::FwVideoNode;
using Role = hardware::FwVideoNode::Role;

constexpr ULONG kBcpt = FourCC("BCPT");
constexpr ULONG kClient = 0x800000;

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FWVideoNodeContext context;
    context.lower = fBus.Pdo(Role::kIsoc);
    context.gate = &fGate;
    context.events = &fEvents;
    fNode.reset(static_cast<Quiven3IsocFWNode*>(FireWireNode::Create(context, 35)));
    ASSERT_NE(fNode, nullptr);
    fStream = fNode->OpenIsoc(&fStatus, kClient, 1);
    ASSERT_NE(fStream, nullptr);
  }
  void TearDown() override {
    fNode->CloseIsoc(&fStatus, kClient);
    fBus.Settle();
    fNode.reset();
  }
  ULONG Now() { return fNode->ReadBusCycleTime(); }
  // Moves the clock a millisecond at a time, letting the bus and the
  // stream's completion thread work, until `done` holds (or the steps run
  // out).
  template <typename Done>
  bool StepUntil(Done done, int steps = 400) {
    for (int i = 0; i < steps; ++i) {
      if (done()) return true;
      platform::Clock::AdvanceMs(1);
      fBus.Settle();
      platform::Clock::WaitForBlockedThreads(1, 5);
    }
    return done();
  }
  std::vector<ULONG> Completed() {
    std::vector<ULONG> out;
    for (const auto& p : fEvents.Posts(kBcpt)) {
      EXPECT_EQ(p.to, kClient);
      EXPECT_EQ(p.a, fNode->Handle());
      out.push_back(p.b);
    }
    return out;
  }

  fwvideo_test::VideoBus fBus;
  fwvideo_test::RecordingEvents fEvents;
  RemovalGate fGate;
  std::unique_ptr<Quiven3IsocFWNode> fNode;
  IsocStream* fStream = nullptr;
  FWVideoApiStatus fStatus{};
};

TEST_F(StreamTest, TheStreamIsOneClientsAndHoldsAtMost128Buffers) {
  FWVideoApiStatus other{};
  EXPECT_EQ(fNode->OpenIsoc(&other, kClient + 1, 1), nullptr);
  EXPECT_EQ(other.code, 11u);
  EXPECT_EQ(std::string(other.text).rfind("Quiven3IsocFWNode ", 0), 0u);
  EXPECT_EQ(fNode->IsocOwner(), kClient);
  EXPECT_FALSE(fStream->Setup(true, 480, 4800, 129));
  EXPECT_TRUE(fStream->Setup(true, 480, 4800, 128));
  EXPECT_EQ(fStream->BufferBytes(), 128u * 4800);
  EXPECT_EQ(fStream->Owner(), kClient);
  EXPECT_LT(fStream->Channel(), 64u);
  // The node's notification address went to the unit with the setup:
  // from then on the unit's vertical syncs (29.97 a second at rest) come
  // as register 8, each the cycle time of its sync.
  EXPECT_NE(fBus.Node().ArmedAddress(FwVideoNode::kIsocNotifyHigh), 0u);
  const uint64_t before = fBus.Node().VSyncsReported();
  for (int i = 0; i < 10; ++i) {
    platform::Clock::AdvanceMs(33);
    fBus.Settle();
  }
  const auto syncs = fEvents.Posts(FourCC("QWRT"));
  ASSERT_EQ(syncs.size(), fBus.Node().VSyncsReported() - before);
  ASSERT_GE(syncs.size(), 9u);
  for (size_t i = 0; i < syncs.size(); ++i) {
    EXPECT_EQ(syncs[i].a, fNode->Handle());
    EXPECT_EQ(syncs[i].b, 8u);
    if (i == 0) continue;
    // 266.93 cycles apart: 266 cycles and 2867 offset ticks, give or take
    // the offset's carry.
    const ULONG a = syncs[i - 1].c, b = syncs[i].c;
    const int64_t at = (a >> 25) * 8000 * 3072 + ((a >> 12) & 0x1FFF) * 3072 + (a & 0xFFF);
    int64_t bt = (b >> 25) * 8000 * 3072 + ((b >> 12) & 0x1FFF) * 3072 + (b & 0xFFF);
    if (bt < at) bt += 128LL * 8000 * 3072;
    EXPECT_NEAR(static_cast<double>(bt - at), 8000.0 * 1001 / 30000 * 3072, 3.0) << i;
  }
  fStream->Teardown();
  EXPECT_EQ(fBus.Node().ArmedAddress(FwVideoNode::kIsocNotifyHigh), 0u) << "disarmed";
  EXPECT_EQ(fBus.Buses().Resources1394(), 0u);
  EXPECT_EQ(fBus.Buses().ChannelsInUse1394(), 0u);
  EXPECT_FALSE(fStream->Setup(true, 4801, 4800, 1)) << "a packet larger than the buffer";
  EXPECT_EQ(fBus.Buses().Resources1394(), 0u) << "a failed setup leaves nothing";
}

TEST_F(StreamTest, A120000ByteBufferOf480BytePacketsIsTwentySixDescriptors) {
  struct Case {
    bool receive;
    ULONG leadIns;
  };
  for (const Case& c : {Case{true, 0}, Case{false, 22}}) {
    SCOPED_TRACE(c.receive ? "receive" : "transmit");
    ASSERT_TRUE(fStream->Setup(c.receive, 480, 120000, 2));
    EXPECT_EQ(fStream->PacketsPerBuffer(), 250u);
    const IsocStream::IsocBuffer& b = fStream->Buffers()[1];
    ASSERT_EQ(b.leadInCount, c.leadIns);
    ASSERT_EQ(b.dataCount, 26u);
    std::vector<ULONG> lengths;
    for (ULONG i = b.leadInCount; i < b.descriptorCount; ++i) lengths.push_back(b.descriptors[i].ulLength);
    std::vector<ULONG> expected = {480};
    expected.insert(expected.end(), 24, 4800);
    expected.push_back(4320);
    EXPECT_EQ(lengths, expected);
    const ISOCH_DESCRIPTOR& first = b.descriptors[b.leadInCount];
    EXPECT_EQ(first.ulSynch, 1u);
    EXPECT_EQ(first.fulFlags, c.receive ? 9u : 1u);
    EXPECT_EQ(b.descriptors[b.descriptorCount - 1].nMaxBytesPerFrame, 480u);
    EXPECT_NE(b.descriptors[b.descriptorCount - 1].Callback, nullptr);
    EXPECT_EQ(b.descriptors[b.descriptorCount - 1].Context2, reinterpret_cast<PVOID>(1));
    // The data descriptors cover the buffer's bytes in order.
    const auto* base = static_cast<UCHAR*>(fStream->BufferAddress()) + 120000;
    ULONG at = 0;
    for (ULONG i = b.leadInCount; i < b.descriptorCount; ++i) {
      EXPECT_EQ(MmGetMdlVirtualAddress(b.descriptors[i].Mdl), base + at);
      at += b.descriptors[i].ulLength;
    }
    EXPECT_EQ(at, 120000u);
    for (ULONG i = 0; i < b.leadInCount; ++i) {
      EXPECT_EQ(b.descriptors[i].ulLength, 40u);
      EXPECT_EQ(b.descriptors[i].nMaxBytesPerFrame, 4u);
      EXPECT_EQ(b.descriptors[i].ulSynch, 2u);
    }
    fStream->Teardown();
  }
  // A rest of one packet or less is a descriptor of its own.
  ASSERT_TRUE(fStream->Setup(true, 480, 4800 + 100, 1));
  const IsocStream::IsocBuffer& b = fStream->Buffers()[0];
  ASSERT_EQ(b.dataCount, 3u);
  EXPECT_EQ(b.descriptors[2].ulLength, 100u);
  EXPECT_EQ(b.descriptors[2].nMaxBytesPerFrame, 100u);
}

TEST_F(StreamTest, ATransmitStartsTwoTo3999CyclesAheadAndItsGapsAreAtMost220Packets) {
  struct Case {
    LONG ahead;
    bool accepted;
  };
  for (const Case& c : {Case{1, false}, Case{2, true}, Case{3999, true}, Case{4000, false}, Case{0, false}}) {
    SCOPED_TRACE(c.ahead);
    ASSERT_TRUE(fStream->Setup(false, 480, 4800, 3));
    ASSERT_TRUE(fStream->Start());
    EXPECT_EQ(fStream->State(), IsocStream::kStartRequested);
    EXPECT_EQ(fStream->AttachBuffer(0, cycle_time::Add(Now(), c.ahead)), c.accepted);
    EXPECT_EQ(fStream->AttachedCount(), c.accepted ? 1u : 0u);
    EXPECT_EQ(fStream->State(), c.accepted ? IsocStream::kRunning : IsocStream::kStartRequested);
    fStream->Teardown();
  }
  ASSERT_TRUE(fStream->Setup(false, 480, 4800, 3));
  ASSERT_TRUE(fStream->Start());
  const ULONG s0 = cycle_time::Add(Now(), 100);
  ASSERT_TRUE(fStream->AttachBuffer(0, s0));
  const ULONG ppb = fStream->PacketsPerBuffer();
  EXPECT_FALSE(fStream->AttachBuffer(1, cycle_time::Add(s0, ppb + 221))) << "a gap above 220 packets";
  EXPECT_FALSE(fStream->AttachBuffer(1, cycle_time::Add(s0, ppb - 1))) << "an overlap";
  ASSERT_TRUE(fStream->AttachBuffer(1, cycle_time::Add(s0, ppb + 15)));
  const IsocStream::IsocBuffer& b1 = fStream->Buffers()[1];
  EXPECT_EQ(b1.firstAttached, 20u) << "two lead-ins carry the 15 packets";
  EXPECT_EQ(b1.descriptors[20].ulLength, 20u);
  EXPECT_EQ(b1.descriptors[21].ulLength, 40u);
  ASSERT_TRUE(fStream->AttachBuffer(2, cycle_time::Add(s0, 2 * ppb + 15 + 220)));
  EXPECT_EQ(fStream->Buffers()[2].firstAttached, 0u) << "all 22 lead-ins";
  EXPECT_EQ(fStream->AttachedCount(), 3u);
  fStream->Stop();
  EXPECT_EQ(fStream->AttachedCount(), 0u);
  EXPECT_EQ(fBus.Buses().AttachedLists1394(), 0u);
}

TEST_F(StreamTest, ContinuousPlaybackTalksFromTheThirdAttachAndTheSinkGetsTheFramesByteExact) {
  fBus.Node().SetFrameBytes(4800);
  ASSERT_TRUE(fStream->Setup(false, 480, 4800, 6));
  fNode->SetProperty(&fStatus, kClient, FourCC("cpbk"), 1);
  fNode->SetProperty(&fStatus, kClient + 1, FourCC("cpbk"), 0);  // not the owner: nothing
  auto* memory = static_cast<UCHAR*>(fStream->BufferAddress());
  std::vector<std::vector<uint8_t>> frames;
  for (ULONG k = 0; k < 6; ++k) {
    frames.push_back(fBus.Node().SourceFrame(100 + k));
    std::memcpy(memory + k * 4800, frames.back().data(), 4800);
  }
  // The unit plays what it hears on the stream's channel.
  fBus.Node().SetRegister(FwVideoNode::kMode, FwVideoNode::kModePlayback);
  fBus.Node().SetRegister(FwVideoNode::kChannel, fStream->Channel());
  fBus.Node().SetRegister(FwVideoNode::kStreamControl, 1);
  ASSERT_TRUE(fStream->Start());
  const ULONG s0 = cycle_time::Add(Now(), 40);
  const ULONG ppb = fStream->PacketsPerBuffer();
  const ULONG states[3] = {IsocStream::kSynchronising, IsocStream::kSynchronising, IsocStream::kRunning};
  for (ULONG k = 0; k < 6; ++k) {
    ASSERT_TRUE(fStream->AttachBuffer(k, cycle_time::Add(s0, static_cast<LONG>(k * ppb)))) << k;
    if (k < 3) {
      EXPECT_EQ(fStream->State(), states[k]) << "attach " << k;
    }
  }
  EXPECT_EQ(fStream->AttachedCount(), 3u) << "the others wait in the attach queue";
  ASSERT_TRUE(StepUntil([&] { return Completed().size() == 6; })) << Completed().size();
  EXPECT_EQ(Completed(), (std::vector<ULONG>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(fBus.Node().PlayedFrames(), frames);
  EXPECT_EQ(fStream->State(), IsocStream::kStartRequested) << "the last buffer alone: the client fell behind";
  // Each stamp is the completion's cycle (its offset cleared) less the
  // buffer's time on the bus: no later than a buffer before now, and in
  // order.
  const auto posts = fEvents.Posts(kBcpt);
  for (size_t i = 0; i < posts.size(); ++i) {
    EXPECT_EQ(posts[i].c & 0xFFF, 0u);
    EXPECT_GE(cycle_time::Cycles(Now(), posts[i].c), static_cast<LONG>(ppb));
    if (i) {
      EXPECT_GE(cycle_time::Cycles(posts[i].c, posts[i - 1].c), 0);
    }
  }
}

// On a host with the DMA capabilities, the transmit workaround ('wkar',
// the owner's only) follows a lone attached buffer with null packets, so
// the controller never runs dry; without it nothing follows.
TEST_F(StreamTest, TheWorkaroundFollowsALoneBufferWithNullPacketsAndOnlyTheOwnerSetsIt) {
  struct Case {
    const char* what;
    ULONG setter, value;
    bool filler;
  } cases[] = {{"workaround on", kClient, 1, true},
               {"set by another client", kClient + 1, 1, false},
               {"workaround off", kClient, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A class-5 system, whose host answers the capability query.
    fNode->CloseIsoc(&fStatus, kClient);
    fNode.reset();
    fEvents.Clear();
    FWVideoNodeContext context;
    context.lower = fBus.Pdo(Role::kIsoc);
    context.gate = &fGate;
    context.events = &fEvents;
    context.osClass = 5;
    fNode.reset(static_cast<Quiven3IsocFWNode*>(FireWireNode::Create(context, 35)));
    ASSERT_NE(fNode, nullptr);
    ASSERT_TRUE(fNode->HostHasCapability());
    fStream = fNode->OpenIsoc(&fStatus, kClient, 1);
    ASSERT_NE(fStream, nullptr);
    EXPECT_EQ(fNode->SetProperty(&fStatus, c.setter, FourCC("wkar"), c.value), 0u);
    fBus.Node().SetFrameBytes(4800);
    ASSERT_TRUE(fStream->Setup(false, 480, 4800, 3));
    EXPECT_EQ(fStream->HasFiller(), c.filler);
    fBus.Node().SetRegister(FwVideoNode::kMode, FwVideoNode::kModePlayback);
    fBus.Node().SetRegister(FwVideoNode::kChannel, fStream->Channel());
    fBus.Node().SetRegister(FwVideoNode::kStreamControl, 1);
    const uint64_t played = fBus.Node().FramesPlayed();
    ASSERT_TRUE(fStream->Start());
    ASSERT_TRUE(fStream->AttachBuffer(0, cycle_time::Add(Now(), 40)));
    // The lone buffer and, with the workaround, the filler behind it.
    EXPECT_EQ(fBus.Buses().AttachedLists1394(), c.filler ? 2u : 1u);
    ASSERT_TRUE(StepUntil([&] { return Completed().size() == 1; })) << Completed().size();
    EXPECT_EQ(fBus.Node().FramesPlayed(), played + 1);
    fStream->Teardown();
    EXPECT_EQ(fBus.Buses().AttachedLists1394(), 0u);
  }
}

TEST_F(StreamTest, CaptureDeliversTheSourcesFramesWithABcptForEachBuffer) {
  fBus.Node().SetFrameBytes(4800);
  ASSERT_TRUE(fStream->Setup(true, 480, 4800, 4));
  ASSERT_TRUE(fStream->Start());
  EXPECT_EQ(fStream->State(), IsocStream::kRunning) << "a receive runs at once";
  for (ULONG k = 0; k < 4; ++k) ASSERT_TRUE(fStream->AttachBuffer(k, 0));
  fBus.Node().SetRegister(FwVideoNode::kMode, FwVideoNode::kModeCapture);
  fBus.Node().SetRegister(FwVideoNode::kChannel, fStream->Channel());
  const std::vector<uint8_t> start = {0, 0, 0, 1};
  fBus.Unit(Role::kIsoc).Write(FwVideoNode::kStreamControl, start.data(), 4, nullptr);
  ASSERT_TRUE(StepUntil([&] { return Completed().size() == 4; })) << Completed().size();
  EXPECT_EQ(Completed(), (std::vector<ULONG>{0, 1, 2, 3}));
  const auto* memory = static_cast<const UCHAR*>(fStream->BufferAddress());
  for (ULONG k = 0; k < 4; ++k)
    EXPECT_EQ(std::vector<uint8_t>(memory + k * 4800, memory + (k + 1) * 4800), fBus.Node().SourceFrame(k))
        << "frame " << k;
}

}  // namespace
