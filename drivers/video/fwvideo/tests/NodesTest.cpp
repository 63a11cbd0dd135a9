// The nodes of a video interface on the simulated bus: the class by
// software version, the base properties, register access and its failures,
// block writes and stream transfers, the configuration node's claims and
// uploads, and the RS-422 node's packets.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "drivers/video/fwvideo/ConfigFWNode.h"
#include "drivers/video/fwvideo/FireWireNode.h"
#include "drivers/video/fwvideo/Quiven3IsocFWNode.h"
#include "drivers/video/fwvideo/RS422FWNode.h"
#include "drivers/video/fwvideo/tests/FWVideoTestSupport.h"
#include "platform/win32/clock.h"

namespace {

using hardware::FwVideoNode;
using Role = hardware::FwVideoNode::Role;
using Post = fwvideo_test::RecordingEvents::Post;

constexpr ULONG kIsoc = FourCC("isoc");
constexpr ULONG kAvid = FourCC("avid");
constexpr ULONG kProp = FourCC("PROP");
constexpr ULONG kQwrt = FourCC("QWRT");

struct NodeDeleter {
  void operator()(FireWireNode* n) const { delete n; }
};
using NodePtr = std::unique_ptr<FireWireNode, NodeDeleter>;

class NodesTest : public ::testing::Test {
 protected:
  NodePtr Make(Role role, ULONG osClass = 4) {
    FWVideoNodeContext context;
    context.lower = fBus.Pdo(role);
    context.gate = &fGates[static_cast<int>(role)];
    context.osClass = osClass;
    context.events = &fEvents;
    return NodePtr(FireWireNode::Create(context, FireWireNode::ReadDeviceType(context.lower)));
  }
  void TearDown() override { fBus.Settle(); }

  fwvideo_test::VideoBus fBus;
  fwvideo_test::RecordingEvents fEvents;
  RemovalGate fGates[3];
  FWVideoApiStatus fStatus{};
};

TEST_F(NodesTest, TheSoftwareVersionChoosesTheClassAndTheBasePropertiesAnswer) {
  struct Case {
    ULONG type;
    const char* kind;
  };
  FWVideoNodeContext context;
  context.lower = fBus.Pdo(Role::kConfig);
  context.gate = &fGates[2];
  for (const Case& c : {Case{18, "rs422"}, Case{34, "rs422"}, Case{19, "isoc"}, Case{35, "isoc"}, Case{20, "config"},
                        Case{36, "config"}, Case{21, "none"}, Case{0, "none"}, Case{37, "none"}}) {
    SCOPED_TRACE(c.type);
    NodePtr node(FireWireNode::Create(context, c.type));
    const std::string kind = !node                                          ? "none"
                             : dynamic_cast<RS422FWNode*>(node.get())       ? "rs422"
                             : dynamic_cast<Quiven3IsocFWNode*>(node.get()) ? "isoc"
                             : dynamic_cast<ConfigFWNode*>(node.get())      ? "config"
                                                                            : "?";
    EXPECT_EQ(kind, c.kind);
    fBus.Settle();
  }
  for (Role role : {Role::kRs422, Role::kIsoc, Role::kConfig})
    EXPECT_EQ(FireWireNode::ReadDeviceType(fBus.Pdo(role)), 34u + static_cast<ULONG>(role));

  NodePtr node = Make(Role::kConfig);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(fEvents.Joined(), 1);
  EXPECT_EQ(node->GetProperty(&fStatus, 0, 0), 36u);
  const uint64_t eui = fBus.Unit(Role::kConfig).UniqueId();
  EXPECT_EQ(node->GetProperty(&fStatus, 0, 1), static_cast<ULONG>(eui));
  EXPECT_EQ(node->GetProperty(&fStatus, 0, 2), static_cast<ULONG>(eui >> 32));
  EXPECT_EQ(node->GetProperty(&fStatus, 0, 5), 0x40000u);
  EXPECT_EQ(node->GetProperty(&fStatus, 0, 6), 0x82586u);
  EXPECT_EQ(node->GetProperty(&fStatus, 0, 99), 0u);
  EXPECT_EQ(node->SetProperty(&fStatus, 0, 5, 7), 0x40000u) << "the base answers as GetProperty";
  platform::Clock::AdvanceMs(1234);
  const ULONG cycle = node->GetProperty(&fStatus, 0, 4);
  EXPECT_EQ((cycle >> 12) & 0x1FFF, platform::Clock::Now() / 1250 % 8000) << "the bus cycle time now";
  EXPECT_EQ(node->GetProperty(&fStatus, 0, 3), 512u) << "the bus's S400";
  node.reset();
  EXPECT_EQ(fEvents.Left(), 1);

  // The speed to the node on every system, its link's when slower than
  // the bus; a bus reset has it asked again.
  fBus.Buses().SetSpeed1394(SPEED_FLAGS_800);
  struct SpeedCase {
    ULONG link, code;
  } speeds[] = {{SPEED_FLAGS_100, 0}, {SPEED_FLAGS_200, 256}, {SPEED_FLAGS_400, 512}, {SPEED_FLAGS_800, 768}, {0, 768}};
  for (ULONG osClass : {4u, 5u}) {
    for (const SpeedCase& c : speeds) {
      fBus.Unit(Role::kConfig).SetLinkSpeed(c.link);
      EXPECT_EQ(Make(Role::kConfig, osClass)->GetProperty(&fStatus, 0, 3), c.code) << osClass << " " << c.link;
    }
  }
  fBus.Unit(Role::kConfig).SetLinkSpeed(SPEED_FLAGS_800);
  NodePtr kept = Make(Role::kConfig);
  EXPECT_EQ(kept->GetProperty(&fStatus, 0, 3), 768u);
  fBus.Unit(Role::kConfig).SetLinkSpeed(SPEED_FLAGS_200);
  EXPECT_EQ(kept->GetProperty(&fStatus, 0, 3), 768u) << "known until the next reset";
  kept->BusReset();
  EXPECT_EQ(kept->GetProperty(&fStatus, 0, 3), 256u) << "read again after the reset";
  fBus.Unit(Role::kConfig).SetLinkSpeed(0);
}

TEST_F(NodesTest, RegisterAccessReportsBusFailuresAsNineOrTen) {
  NodePtr node = Make(Role::kConfig);
  ASSERT_NE(node, nullptr);
  auto& unit = fBus.Unit(Role::kConfig);
  fBus.Node().SetRegister(0x80000040, 0xBEEF);
  struct Case {
    const char* name;
    int ignore, resets;
    ULONG code, value;
  };
  for (const Case& c : {Case{"answered", 0, 0, 0, 0xBEEF}, Case{"timed out", 1, 0, 10, 0},
                        Case{"a reset the retry gets past", 0, 1, 0, 0xBEEF},
                        Case{"a reset on both tries", 0, 2, 9, 0}}) {
    SCOPED_TRACE(c.name);
    FWVideoApiStatus status{};
    unit.IgnoreNext(c.ignore);
    unit.ResetBusDuringNext(c.resets);
    EXPECT_EQ(node->ReadQuadlet(&status, 0x80000040), c.value);
    EXPECT_EQ(status.code, c.code);
    if (c.code) {
      EXPECT_EQ(std::string(status.text).rfind("FireWireNode ", 0), 0u) << status.text;
    }
    FWVideoApiStatus write{};
    unit.IgnoreNext(c.ignore);
    unit.ResetBusDuringNext(c.resets);
    node->WriteQuadlet(&write, 0, 52, 0x1234);
    EXPECT_EQ(write.code, c.code) << "a write that never arrived is reported";
    EXPECT_EQ(fBus.Node().Register(52), c.code ? 0u : 0x1234u);
    fBus.Node().SetRegister(52, 0);
  }
}

TEST_F(NodesTest, BlockWritesOfUpTo248BytesAreSentAndOneInFlightRefusesTheNext) {
  NodePtr node = Make(Role::kRs422);
  ASSERT_NE(node, nullptr);
  std::vector<UCHAR> record(248, 0x55);
  record[0] = record[1] = 0;
  record[2] = 244;
  record[3] = 1;
  EXPECT_EQ(node->WriteBlock(&fStatus, FwVideoNode::kRs422Port, record.data(), 248), 0u);
  fBus.Settle();
  EXPECT_EQ(fBus.Node().DeckReceived(), std::vector<uint8_t>(244, 0x55));
  std::vector<UCHAR> big(249, 1);
  big[2] = 4;
  big[3] = 1;
  EXPECT_EQ(node->WriteBlock(&fStatus, FwVideoNode::kRs422Port, big.data(), 249), 0u);
  fBus.Settle();
  EXPECT_EQ(fBus.Node().DeckReceived().size(), 244u) << "249 bytes are ignored";

  fBus.Buses().Pause1394(true);
  const std::vector<UCHAR> small = {0, 0, 1, 1, 0x41, 0, 0, 0};
  EXPECT_EQ(node->WriteBlock(&fStatus, FwVideoNode::kRs422Port, small.data(), 8), 0u);
  EXPECT_EQ(node->WriteBlock(&fStatus, FwVideoNode::kRs422Port, small.data(), 8), 1u) << "still in flight";
  fBus.Buses().Pause1394(false);
  fBus.Settle();
  EXPECT_EQ(fBus.Node().DeckReceived().back(), 0x41);
  EXPECT_EQ(node->WriteBlock(&fStatus, FwVideoNode::kRs422Port, small.data(), 8), 0u);
}

TEST_F(NodesTest, TheIsocClaimGoesToAHigherLevelAndAvidTellsWhenItEmpties) {
  NodePtr node = Make(Role::kConfig);
  ASSERT_NE(node, nullptr);
  const ULONG a = 0x800000, b = 0x800001;
  struct Step {
    ULONG client;
    ULONG level;
    ULONG answer;
    ULONG levelAfter;
  };
  for (const Step& s : {Step{a, 3, 0, 3}, Step{b, 3, 2, 3}, Step{b, 0, 2, 3}, Step{b, 4, 1, 4}, Step{a, 5, 1, 5},
                        Step{a, 6, 0, 6}, Step{a, 0, 0, 0}, Step{b, 1, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << s.client << " level " << s.level);
    fEvents.Clear();
    EXPECT_EQ(node->SetProperty(&fStatus, s.client, kIsoc, s.level), s.answer);
    EXPECT_EQ(node->GetProperty(&fStatus, s.client, kIsoc), s.levelAfter);
    const auto posts = fEvents.Posts(kProp);
    if (s.answer == 2) {
      EXPECT_TRUE(posts.empty()) << "a refused claim changes nothing";
    } else {
      EXPECT_EQ(posts, (std::vector<Post>{{0, kProp, node->Handle(), kIsoc, s.level, 0}}));
    }
  }
  fEvents.Clear();
  EXPECT_EQ(node->SetProperty(&fStatus, a, kAvid, 1), 0u);
  EXPECT_EQ(node->SetProperty(&fStatus, a, kAvid, 1), 0u);
  EXPECT_EQ(node->SetProperty(&fStatus, b, kAvid, 1), 0u);
  EXPECT_EQ(node->GetProperty(&fStatus, 0, kAvid), 1u);
  EXPECT_EQ(node->SetProperty(&fStatus, a, kAvid, 0), 0u);
  EXPECT_EQ(node->GetProperty(&fStatus, 0, kAvid), 1u) << "b still holds it";
  EXPECT_EQ(node->SetProperty(&fStatus, b, kAvid, 0), 0u);
  EXPECT_EQ(node->GetProperty(&fStatus, 0, kAvid), 0u);
  EXPECT_EQ(fEvents.Posts(kProp), (std::vector<Post>{{0, kProp, node->Handle(), kAvid, 1, 0},
                                                     {0, kProp, node->Handle(), kAvid, 0, 0}}));
}

TEST_F(NodesTest, TheStoredConfigurationUploadsOverTheStreamInChunksOf2048) {
  NodePtr node = Make(Role::kConfig);
  ASSERT_NE(node, nullptr);
  struct Op {
    ULONG operation;
    ULONG code;
  };
  // Nothing stored yet.
  for (const Op& op : {Op{2, 14}, Op{0, 14}, Op{4, 14}, Op{5, 0}, Op{9, 6}}) {
    FWVideoApiStatus status{};
    node->UploadConfig(&status, op.operation, nullptr, 0);
    EXPECT_EQ(status.code, op.code) << "operation " << op.operation;
  }
  FWVideoApiStatus status{};
  node->UploadConfig(&status, 1, nullptr, 0);
  EXPECT_EQ(status.code, 6u) << "nothing to store";
  std::vector<UCHAR> config(4097);
  std::iota(config.begin(), config.end(), 0);
  node->UploadConfig(&status, 1, config.data(), 4097);
  EXPECT_EQ(status.code, 0u);
  node->UploadConfig(&status, 1, config.data(), 10);
  EXPECT_EQ(status.code, 6u) << "one stored configuration";
  fBus.Unit(Role::kConfig).ClearAccesses();
  node->UploadConfig(&status, 2, nullptr, 0);
  EXPECT_EQ(status.code, 0u);
  fBus.Settle();
  ASSERT_EQ(fBus.Node().Uploads().size(), 1u);
  EXPECT_EQ(fBus.Node().Uploads()[0], std::vector<uint8_t>(config.begin(), config.end()));
  EXPECT_EQ(fBus.Node().UploadPacketSizes(), (std::vector<uint32_t>{2048, 2048, 1}));
  const auto control = fBus.Unit(Role::kConfig).WritesTo(FwVideoNode::kStreamControl);
  EXPECT_EQ(control, (std::vector<uint32_t>{4, 8}));
  const auto channel = fBus.Unit(Role::kConfig).WritesTo(FwVideoNode::kChannel);
  ASSERT_EQ(channel.size(), 1u);
  EXPECT_EQ(channel[0] & ~0x3Fu, 0x200u);
  EXPECT_EQ(fBus.Buses().ChannelsInUse1394(), 0u) << "the channel went back";

  // A stream transfer's arguments.
  struct Send {
    const UCHAR* data;
    ULONG length, channel, code;
  };
  for (const Send& s : {Send{nullptr, 4, 1, 6}, Send{config.data(), 0, 1, 6}, Send{config.data(), 4, 64, 6},
                        Send{config.data(), 4, 63, 0}}) {
    FWVideoApiStatus st{};
    node->SendStream(&st, s.data, s.length, s.channel);
    EXPECT_EQ(st.code, s.code);
  }
}

TEST_F(NodesTest, TheDeferredUploadRunsASecondAfterArmingUnlessDisarmed) {
  NodePtr node = Make(Role::kConfig);
  ASSERT_NE(node, nullptr);
  auto* config = static_cast<ConfigFWNode*>(node.get());
  std::vector<UCHAR> data(64, 0xC3);
  node->UploadConfig(&fStatus, 1, data.data(), 64);
  node->UploadConfig(&fStatus, 4, nullptr, 0);
  EXPECT_EQ(fStatus.code, 0u);
  EXPECT_TRUE(config->TimerArmed());
  platform::wdm::AdvanceAndSettle(500 * platform::kTicksPerMillisecond);
  node->UploadConfig(&fStatus, 5, nullptr, 0);
  platform::wdm::AdvanceAndSettle(2 * platform::kTicksPerSecond);
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  fBus.Settle();
  EXPECT_TRUE(fBus.Node().Uploads().empty()) << "disarmed within the second";

  node->UploadConfig(&fStatus, 4, nullptr, 0);
  platform::wdm::AdvanceAndSettle(platform::kTicksPerSecond);
  // The timer thread uploads on its own; the disarm after its run waits
  // for the run.
  for (int i = 0; i < 1000 && config->TimerArmed(); ++i) platform::Clock::WaitForBlockedThreads(1, 1);
  node->UploadConfig(&fStatus, 5, nullptr, 0);
  fBus.Settle();
  ASSERT_EQ(fBus.Node().Uploads().size(), 1u);
  EXPECT_EQ(fBus.Node().Uploads()[0], std::vector<uint8_t>(64, 0xC3));
}

TEST_F(NodesTest, TheUnitsQuadletsInTheConfigurationAddressBecomeQwrtAndOversizeWritesAreIgnored) {
  NodePtr node = Make(Role::kConfig);
  ASSERT_NE(node, nullptr);
  EXPECT_NE(fBus.Node().ArmedAddress(FwVideoNode::kConfigNotifyHigh), 0u) << "armed at 24/28 when built";
  EXPECT_EQ(fBus.Node().ArmedAddress(FwVideoNode::kConfigNotifyHigh) >> 48, 0xFFC0u);
  // The unit tells the new address where it stands: locked, its audio
  // too.
  fBus.Settle();
  const uint32_t locked = FwVideoNode::kStatusGenlocked | FwVideoNode::kStatusAudioLocked;
  EXPECT_EQ(fEvents.Posts(kQwrt), (std::vector<Post>{{0, kQwrt, node->Handle(), 28, locked, 0}}));
  // A write longer than an element (a fault of the unit's) is dropped.
  const uint8_t twelve[12] = {};
  EXPECT_FALSE(fBus.Node().WriteToHost(Role::kConfig, twelve, 12));
  // The cable at its input pulled, it loses the lock and says so.
  fBus.Node().SetInputSignal(false);
  fBus.Settle();
  EXPECT_EQ(fEvents.Posts(kQwrt).size(), 2u);
  EXPECT_EQ(fEvents.Posts(kQwrt).back(), (Post{0, kQwrt, node->Handle(), 28, 0, 0}));
  // A bus reset re-arms at a new address, which hears the status again.
  node->OnBusReset();
  fBus.Settle();
  ASSERT_EQ(fEvents.Posts(kQwrt).size(), 3u);
  EXPECT_EQ(fEvents.Posts(kQwrt).back(), (Post{0, kQwrt, node->Handle(), 28, 0, 0}));
  EXPECT_EQ(fBus.Buses().AddressRanges1394(), 1u) << "the old range was given back";
  fBus.Buses().Reset1394();
  fBus.Settle();
  EXPECT_GE(fEvents.Resets(), 1) << "the bus reset reaches the API";
}

TEST_F(NodesTest, RS422PacketsBecomeTimecodeAndDataRecordsWhileThePortIsEnabled) {
  NodePtr node = Make(Role::kRs422);
  ASSERT_NE(node, nullptr);
  auto& hw = fBus.Node();
  const uint8_t tc[4] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_TRUE(hw.DeckSend(2, tc, {0, 0, 0, 0}));
  fBus.Settle();
  UCHAR out[64];
  EXPECT_EQ(node->ReadBlock(&fStatus, out, sizeof out), 0u) << "the port is off";
  EXPECT_EQ(node->SetProperty(&fStatus, 0, 128, 1), 1u);
  EXPECT_EQ(fEvents.Posts(kProp), (std::vector<Post>{{0, kProp, node->Handle(), 128, 1, 0}}));
  EXPECT_EQ(node->GetProperty(&fStatus, 0, 128), 1u);

  platform::Clock::AdvanceMs(777);
  EXPECT_TRUE(hw.DeckSend(2, tc, {0, 0, 0, 0}));
  EXPECT_TRUE(hw.DeckSend(2, tc, {}));  // no payload: dropped
  EXPECT_TRUE(hw.DeckSend(7, tc, {1}));  // unknown type: dropped
  const uint8_t seq[4] = {0x10, 0x20, 0x30, 0x40};
  EXPECT_TRUE(hw.DeckSend(3, seq, {0xA1, 0xA2, 0xA3}));
  fBus.Settle();
  ASSERT_EQ(static_cast<RS422FWNode*>(node.get())->Queued(), 19u + 15u);
  ULONG n = node->ReadBlock(&fStatus, out, 19);
  ASSERT_EQ(n, 19u);
  const std::vector<UCHAR> header = {'Z', 'A', 'R', 'N', '4', '2', '2', 0x02};
  EXPECT_EQ(std::vector<UCHAR>(out, out + 8), header);
  const ULONG cycle = out[8] | (out[9] << 8) | (out[10] << 16) | (static_cast<ULONG>(out[11]) << 24);
  EXPECT_EQ((cycle >> 12) & 0x1FFF, platform::Clock::Now() / 1250 % 8000);
  EXPECT_EQ(std::vector<UCHAR>(out + 12, out + 19), (std::vector<UCHAR>{0x74, 0x04, 0x04, 0x03, 0x02, 0x01, 0x82}));
  n = node->ReadBlock(&fStatus, out, sizeof out);
  EXPECT_EQ(std::vector<UCHAR>(out, out + n),
            (std::vector<UCHAR>{'Z', 'A', 'R', 'N', '4', '2', '2', 0x03, 0x40, 0x30, 0x20, 0x10, 0xA1, 0xA2, 0xA3}));
  EXPECT_TRUE(hw.DeckSend(3, seq, {1}));
  fBus.Settle();
  node->SetProperty(&fStatus, 0, 128, 1);
  EXPECT_EQ(static_cast<RS422FWNode*>(node.get())->Queued(), 0u) << "enabling empties the queue";
}

}  // namespace
