// The deck controller over a test-family device's port, on the manual
// clock: what it sends, how it reads the device's byte stream, cueing,
// rates and the export set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/Sony9PinMaster.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/testing/TestVideoService.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes WithSum(Bytes message) {
  uint8_t sum = 0;
  for (uint8_t b : message) sum = static_cast<uint8_t>(sum + b);
  message.push_back(sum);
  return message;
}

Bytes FrameInfo(uint8_t type, uint32_t frame) {
  Bytes packet = {'Z', 'A', 'R', 'N', '4', '2', '2', type, 0, 0, 0, 0};
  std::memcpy(packet.data() + 8, &frame, 4);
  return packet;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class CancellingClient : public zarn::Sony9PinMaster::ExportToTapeClient {
 public:
  bool ShouldCancel() override { return true; }
};

class Sony9PinMasterTest : public ::testing::Test {
 protected:
  Sony9PinMasterTest() {
    fDevice->softwareID = 1;
    PreferredDevice::SetFactoryMaker([this] {
      return std::make_unique<TestVideoServiceFactory>(std::vector<std::shared_ptr<TestVideoDevice>>{fDevice});
    });
  }
  ~Sony9PinMasterTest() override {
    fMaster.reset();
    PreferredDevice::SetFactoryMaker(nullptr);
  }
  // A master on the device with its timecode from the deck (source 0) or
  // from elsewhere.
  void OpenMaster(uint32_t timecodeSource = 0) {
    fDevice->registers[12] = timecodeSource;
    fMaster = std::make_unique<zarn::Sony9PinMaster>(uint64_t{1} << 1);
    const int blocked = platform::Clock::BlockedThreads();
    ASSERT_TRUE(fMaster->Open());
    // The work thread is in its first pause before the clock moves.
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(blocked + 1));
    fConfig = fMaster->GetConfig();
    ASSERT_TRUE(fConfig.get());
  }
  // The clock moves a millisecond at a time; the work thread does what
  // each step woke before the next.
  void Run(int ms) {
    for (int i = 0; i < ms; ++i) {
      platform::Clock::AdvanceMs(1);
      platform::Clock::WaitForMachineThreadsAsleep(2000);
    }
  }
  // Runs until the port has taken a write with these bytes (their sum
  // added), at most `ms`; answers whether it came.
  bool RunUntilWritten(const Bytes& command, int ms = 2000) {
    const Bytes wanted = WithSum(command);
    for (int i = 0; i < ms; ++i) {
      for (const auto& [bytes, edge] : fDevice->PortWrites())
        if (bytes == wanted) return true;
      Run(1);
    }
    return false;
  }
  std::vector<Bytes> WrittenSince(size_t from) {
    std::vector<Bytes> out;
    const auto writes = fDevice->PortWrites();
    for (size_t i = from; i < writes.size(); ++i) out.push_back(writes[i].first);
    return out;
  }
  void Reply(Bytes bytes) {
    fDevice->QueuePortRead(std::move(bytes));
    Run(3);
  }

  platform::testing::ScopedManualClock fClock;
  std::shared_ptr<TestVideoDevice> fDevice = std::make_shared<TestVideoDevice>();
  std::unique_ptr<zarn::Sony9PinMaster> fMaster;
  VideoConfigPtr fConfig;
};

TEST_F(Sony9PinMasterTest, OpensThroughTheServicePortAndPollsTimeAndStatus) {
  fDevice->portOpens = false;
  {
    zarn::Sony9PinMaster closed(uint64_t{1} << 1);
    EXPECT_FALSE(closed.Open()) << "a port that does not open";
  }
  fDevice->portOpens = true;
  OpenMaster();
  EXPECT_EQ(fDevice->portsMade, 2);
  EXPECT_TRUE(RunUntilWritten({0x61, 0x0C, 0x01}));
  EXPECT_TRUE(RunUntilWritten({0x61, 0x20, 0x09}));
  EXPECT_EQ(fMaster->GetStatusText(), UString(u"No Communication")) << "the deck never answered";
  Reply(WithSum({0x10, 0x01}));
  EXPECT_TRUE(fMaster->HasRecentReply());
  EXPECT_EQ(fMaster->GetStatusText(), UString());
  Reply(WithSum({0x11, 0x12, 0x04}));
  EXPECT_EQ(fMaster->GetLastErrorByte(), 0x04) << "a NAK keeps its error byte";
}

TEST_F(Sony9PinMasterTest, SendCommandAddsTheSumAndSendsNothingOfSixBytes) {
  OpenMaster(1);
  Run(200);  // the first polls are out
  const size_t from = fDevice->PortWrites().size();
  const uint8_t six[6] = {0x20, 0x01, 0x02, 0x03, 0x04, 0x05};
  fMaster->SendCommand(six, 6);
  const uint8_t play[2] = {0x20, 0x01};
  fMaster->SendCommand(play, 2);
  ASSERT_TRUE(RunUntilWritten({0x20, 0x01}));
  for (const Bytes& written : WrittenSince(from)) {
    ASSERT_FALSE(written.empty());
    if (written[0] == 0x20) {
      EXPECT_EQ(written, WithSum({0x20, 0x01})) << "nothing of the six bytes";
    }
  }
}

TEST_F(Sony9PinMasterTest, ATimeReplyAtDropFrameRateSetsDropFrameAndIgnoresTheDevicesOwnTimecode) {
  OpenMaster(0);
  zarn::Sony9PinMaster::SetRateInfo(fConfig, 29.97, false);
  EXPECT_FALSE(fMaster->IsDropFrame());
  bool dropFrame = true;
  EXPECT_FALSE(zarn::Sony9PinMaster::IsDetectedTimeCodeDropFrame(fConfig, dropFrame)) << "not seen yet";
  Reply(Join({FrameInfo(3, 10), WithSum({0x74, 0x04, 0x40, 0x00, 0x00, 0x00})}));
  EXPECT_TRUE(fMaster->IsDropFrame());
  EXPECT_EQ(fMaster->GetCurrentFrame(), 0u);
  ASSERT_TRUE(zarn::Sony9PinMaster::IsDetectedTimeCodeDropFrame(fConfig, dropFrame));
  EXPECT_TRUE(dropFrame);
  // The device's own timecode reader (frame-info type 2) does not move a
  // deck's position.
  Reply(Join({FrameInfo(2, 11), WithSum({0x74, 0x04, 0x42, 0x00, 0x01, 0x00})}));
  EXPECT_EQ(fMaster->GetCurrentFrame(), 0u);
  Reply(Join({FrameInfo(3, 12), WithSum({0x74, 0x04, 0x42, 0x00, 0x01, 0x00})}));
  EXPECT_EQ(fMaster->GetCurrentFrame(), 1800u) << "00:01:00;02";
  Reply(Join({FrameInfo(3, 13), WithSum({0x74, 0x04, 0x02, 0x00, 0x01, 0x00})}));
  EXPECT_FALSE(fMaster->IsDropFrame()) << "a frames byte without bit 6";
}

TEST_F(Sony9PinMasterTest, SetRateInfoHalvesDoubleRatesAndKeepsDropFrameOnlyAtTwentyNineNineSeven) {
  OpenMaster();
  struct Case {
    double rate;
    bool dropFrame;
    double stored;
    bool doubled;
    bool storedDropFrame;
  };
  for (const Case c : {Case{59.94, true, 29.97, true, true}, Case{25, true, 25, false, false},
                       Case{30, false, 30, false, false}, Case{50, false, 25, true, false}}) {
    SCOPED_TRACE(c.rate);
    zarn::Sony9PinMaster::SetRateInfo(fConfig, c.rate, c.dropFrame);
    EXPECT_DOUBLE_EQ(fMaster->GetFrameRate(), c.stored);
    EXPECT_EQ(fMaster->IsDoubleRate(), c.doubled);
    EXPECT_EQ(fMaster->IsDropFrame(), c.storedDropFrame);
  }
  EXPECT_EQ(fMaster->SpeedToShuttleByte(1.0), 0x40);
  EXPECT_EQ(fMaster->SpeedToShuttleByte(0.2), 42);
  EXPECT_EQ(fMaster->SpeedToShuttleByte(32.0), 112);
}

TEST_F(Sony9PinMasterTest, GotoShuttlesOrJogsByTheDistanceAtTwentyNineNineSeven) {
  struct Case {
    uint32_t target;
    Bytes command;
  };
  const Case cases[] = {
      {200, {0x21, 0x13, 0x57}},  // 200 frames at 25 count as 239
      {3, {0x21, 0x11, 0x16}},    // within five frames: jog
      {40, {0x21, 0x13, 0x40}},   // 47
      {700, {0x21, 0x13, 0x76}},  // 839
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    OpenMaster(1);
    zarn::Sony9PinMaster::SetRateInfo(fConfig, 25, false);
    Run(100);
    const size_t from = fDevice->PortWrites().size();
    fMaster->Goto(c.target);
    EXPECT_EQ(fMaster->GetTransportState(), zarn::Sony9PinMaster::kCueing);
    ASSERT_TRUE(RunUntilWritten(c.command, 500));
    for (const Bytes& written : WrittenSince(from))
      if (written[0] == 0x21) {
        EXPECT_EQ(written, WithSum(c.command)) << "the first cue command";
        break;
      }
    fMaster->Stop();
    EXPECT_EQ(fMaster->GetTransportState(), zarn::Sony9PinMaster::kIdle);
    fMaster.reset();
  }
}

// A read may end inside a reply: the rest comes with the next read, behind
// a frame-info packet of the device's own or not.
TEST_F(Sony9PinMasterTest, AReplyCutAtTheEndOfAReadIsCompletedByTheNext) {
  const Bytes time = WithSum({0x74, 0x04, 0x00, 0x00, 0x00, 0x01});  // 01:00:00:00
  // Standby, which the stand-in status of a device without a deck never
  // shows.
  const Bytes status = WithSum({0x79, 0x20, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  for (bool packetBeforeTheRest : {false, true}) {
    SCOPED_TRACE(packetBeforeTheRest ? "the rest behind a packet" : "the rest alone");
    OpenMaster(1);  // the device's timecode: frame-info type 2 counts
    zarn::Sony9PinMaster::SetRateInfo(fConfig, 25, false);
    Run(60);
    fDevice->QueuePortRead(Join({FrameInfo(2, 77), time, Bytes(status.begin(), status.begin() + 5)}));
    Run(3);
    ASSERT_EQ(fDevice->PortReadsLeft(), 0u);
    EXPECT_EQ(fMaster->GetCurrentFrame(), 90000u) << "the complete time reply";
    uint32_t timecodeFrame = 0, deviceFrame = 0;
    ASSERT_TRUE(zarn::Sony9PinMaster::GetTimecodeInfo(fConfig, zarn::Sony9PinMaster::kCurrentFrame, timecodeFrame,
                                                      deviceFrame));
    EXPECT_EQ(timecodeFrame, 90000u);
    EXPECT_EQ(deviceFrame, 77u) << "the packet's frame number";
    EXPECT_FALSE(fMaster->IsStandby()) << "half a status reply is not taken";
    const Bytes rest(status.begin() + 5, status.end());
    fDevice->QueuePortRead(packetBeforeTheRest ? Join({FrameInfo(3, 78), rest}) : rest);
    Run(2);
    EXPECT_TRUE(fMaster->IsStandby());
    fMaster.reset();
  }
}

// Once an edit command went out, the deck's position for an export is the
// one it rolls at: the cue position before it, and the positions of its
// roll back by the preroll, do not count until one moves forward.
TEST_F(Sony9PinMasterTest, AnExportsDeckPositionCountsFromTheFirstForwardReadingAfterTheEdit) {
  OpenMaster(0);
  zarn::Sony9PinMaster::SetRateInfo(fConfig, 25, false);
  Run(200);
  const auto time = [](uint8_t minutes, uint8_t seconds, uint8_t frames) {
    return WithSum({0x74, 0x04, frames, seconds, minutes, static_cast<uint8_t>(minutes == 0 ? 0x01 : 0x00)});
  };
  Reply(Join({FrameInfo(1, 10), time(0x00, 0x00, 0x00)}));  // cued at 01:00:00:00
  uint32_t deck = 0, in = 0;
  ASSERT_TRUE(zarn::Sony9PinMaster::GetExportToTapeInfo(fConfig, deck, in)) << "no edit yet: the reading stands";
  EXPECT_EQ(deck, 90000u);
  const uint8_t edit[2] = {0x20, 0x42};
  fMaster->SendCommand(edit, 2);
  ASSERT_TRUE(RunUntilWritten({0x20, 0x42}));
  Reply(WithSum({0x10, 0x01}));
  EXPECT_FALSE(zarn::Sony9PinMaster::GetExportToTapeInfo(fConfig, deck, in)) << "the cue position";
  Reply(Join({FrameInfo(1, 12), time(0x59, 0x55, 0x00)}));  // rolled back by 5 s
  EXPECT_FALSE(zarn::Sony9PinMaster::GetExportToTapeInfo(fConfig, deck, in)) << "rolling back";
  Reply(Join({FrameInfo(1, 14), time(0x59, 0x55, 0x01)}));
  ASSERT_TRUE(zarn::Sony9PinMaster::GetExportToTapeInfo(fConfig, deck, in));
  EXPECT_EQ(deck, 89876u) << "00:59:55:01, rolling forward";
}

TEST_F(Sony9PinMasterTest, TheExportSetUpPresetsInOutAndPrerollAndACancelAnswersCanceled) {
  struct Case {
    uint32_t preroll;
    uint8_t seconds;
  };
  for (const Case c : {Case{300, 0x12}, Case{25, 0x02}}) {
    SCOPED_TRACE(c.preroll);
    OpenMaster(0);
    zarn::Sony9PinMaster::SetRateInfo(fConfig, 25, false);
    Reply(WithSum({0x10, 0x01}));
    const size_t from = fDevice->PortWrites().size();
    CancellingClient client;
    EXPECT_EQ(fMaster->StartExportToTape(0, c.preroll, 90000, 100, &client), UString(u"Canceled"));
    EXPECT_EQ(fMaster->GetExportStatus(), zarn::Sony9PinMaster::kExportCancelled);
    EXPECT_EQ(zarn::Sony9PinMaster::GetExportState(fConfig), 3u);
    // Each message is answered, so each goes out once.
    std::vector<Bytes> sent;
    for (int i = 0; i < 4000 && !(sent.size() && sent.back() == WithSum({0x20, 0x04})); ++i) {
      const auto now = WrittenSince(from);
      if (now.size() > sent.size()) {
        sent = now;
        fDevice->QueuePortRead(WithSum({0x10, 0x01}));
      }
      Run(1);
    }
    auto position = [&](const Bytes& command) {
      return std::find(sent.begin(), sent.end(), WithSum(command)) - sent.begin();
    };
    const auto in = position({0x44, 0x14, 0x00, 0x00, 0x00, 0x01});
    const auto out = position({0x44, 0x15, 0x00, 0x04, 0x00, 0x01});
    const auto preroll = position({0x44, 0x31, 0x00, c.seconds, 0x00, 0x00});
    const auto rewind = position({0x21, 0x23, 0x57});
    const auto stop = position({0x20, 0x00});
    ASSERT_LT(stop, static_cast<long>(sent.size())) << "the cancel stops the deck";
    EXPECT_LT(in, out);
    EXPECT_LT(out, preroll);
    EXPECT_LT(preroll, rewind);
    EXPECT_LT(rewind, stop);
    EXPECT_LT(position({0x41, 0x30, 0x00}), position({0x42, 0x30, 0x40, 0x01})) << "the edit presets come first";
    EXPECT_LT(position({0x40, 0x21}), in);
    fMaster.reset();
  }
}

}  // namespace
