// The device-control entry on a booted machine: a simulated 9-pin deck
// behind the RS-422 connector of a PCI video card, driven through the
// editor's selectors and commands; the deck's log shows what reached it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "hardware/decks/NinePinDeck.h"
#include "platform/hosts/premiere/DeviceRecords.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/win32/clock.h"
#include "plugins/premiere/DeviceControl.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/Sony9PinMaster.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/pci/PCIVideoIsoc.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

using namespace premiere_host;
using zarn::DeviceControl;

namespace {

using Bytes = std::vector<uint8_t>;

// What the host's abort function answers, and how often it was asked.
std::atomic<int> gAbortAfter{-1};
std::atomic<int> gAbortCalls{0};
int32_t HostAbort() {
  const int calls = ++gAbortCalls;
  return gAbortAfter >= 0 && calls > gAbortAfter ? 1 : 0;
}
std::vector<int32_t> gPositions;
void HostPosition(int32_t frame, void*) { gPositions.push_back(frame); }

class DeviceControlMachineTest : public PCIVideoFixture {
 protected:
  void SetUp() override {
    PCIVideoFixture::SetUp();
    PreferredDevice::SetFactoryMaker([] { return std::make_unique<PCIVideoServiceFactory>(); });
    std::memset(&fRecord, 0, sizeof(fRecord));
    fRecord.fSuites = &fHost.GetSuites();
    fRecord.fNameBuffer = fName;
    fRecord.fDisplayNameBuffer = fName;
    fRecord.fAbortProc = &HostAbort;
    fRecord.fPositionProc = &HostPosition;
    gAbortAfter = -1;
    gAbortCalls = 0;
    gPositions.clear();
  }
  void TearDown() override {
    RunStepping([&] {
      if (fRecord.fPrivateHandle) Call(DeviceControl::kClose);
      fIsoc.reset();
    });
    PreferredDevice::SetFactoryMaker(nullptr);
    fHost.CheckNoBlocksLeft("the end of the test");
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
    PCIVideoFixture::TearDown();
  }
  // The card's video runs, so that its field ticks carry the deck's
  // replies; the deck is opened through the entry.
  void OpenDeck(const char* word) {
    PlugCard("2", std::string("deck=") + word);
    fDeck = fCard->Deck();
    ASSERT_TRUE(fDeck);
    bool video = false;
    RunStepping([&] {
      OpenConfig();
      fIsoc = fService->CreateVideoIsoc(fConfig, 10);
      auto* isoc = dynamic_cast<PCIVideoIsoc*>(fIsoc.get());
      if (!isoc || !isoc->Claim()) return;
      VideoMode* mode = isoc->GetCaptureMode();
      mode->SetFormat(VideoFormat(fConfig, FourCC("2vuy"), 0x004), 25);
      video = mode->Start(0);
    });
    ASSERT_TRUE(video);
    int32_t opened = -9;
    RunStepping([&] {
      opened = Call(DeviceControl::kOpen);
      zarn::Sony9PinMaster* master = Control().GetDeck();
      if (!master) return;
      zarn::Sony9PinMaster::SetRateInfo(master->GetConfig(), 25, false);
      for (int i = 0; i < 100 && !master->HasRecentReply(); ++i) Sleep(50);
    });
    ASSERT_EQ(opened, 0);
    ASSERT_NE(Control().GetDeck(), nullptr);
  }
  DeviceControl& Control() { return *DeviceControl::ForKind(2); }
  int32_t Call(int16_t selector) { return zarn::DeviceControlEntry(selector, &fRecordPtr, 2); }
  int32_t Execute(int16_t command) {
    fRecord.fCommand = command;
    return Call(DeviceControl::kExecute);
  }
  // The deck's commands since `from`, without the controller's polls.
  std::vector<Bytes> Sent(size_t from = 0) {
    std::vector<Bytes> out;
    const auto all = fDeck->Commands();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i][0] != 0x61) out.push_back(all[i]);
    return out;
  }
  size_t Logged() { return fDeck->Commands().size(); }
  // The deck's queue drains within a few polls.
  static void Settle() { Sleep(300); }

  PremiereHost fHost;
  DeviceRecord fRecord{};
  char* fRecordPtr = reinterpret_cast<char*>(&fRecord);
  char fName[kDeviceNameBufferBytes] = {};
  std::shared_ptr<hardware::NinePinDeck> fDeck;
  VideoIsocPtr fIsoc;
};

}  // namespace

TEST_F(DeviceControlMachineTest, AnAnsweringDeckReportsItsFeaturesPositionAndRate) {
  OpenDeck("9pin:01:00:00:00");
  int32_t features = -1, status = -1;
  RunStepping([&] {
    features = Execute(DeviceControl::kGetFeatures);
    status = Execute(DeviceControl::kStatus);
  });
  EXPECT_EQ(features, 0);
  EXPECT_EQ(fRecord.fFeatures, 0x11FFD68u);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fRecord.fRateClass, 25);
  EXPECT_EQ(fRecord.fTimeBaseRate, 25000);
  EXPECT_EQ(fRecord.fTimeBaseScale, 1000);
  EXPECT_EQ(fRecord.fTimecode, 90000) << "01:00:00:00 at 25";
  EXPECT_EQ(fRecord.fDropFrame, 0);
  EXPECT_EQ(fRecord.fMode, 0);
  // The time base follows the rate the device's video runs at.
  struct Rate {
    double rate;
    int16_t rateClass;
    int32_t timeBaseRate, timeBaseScale;
  };
  for (const Rate& r : {Rate{23.976, 24, 24000, 1001}, Rate{30, 30, 30000, 1000}, Rate{29.97, 30, 30000, 1001},
                        Rate{25, 25, 25000, 1000}}) {
    SCOPED_TRACE(r.rate);
    RunStepping([&] {
      zarn::Sony9PinMaster::SetRateInfo(Control().GetDeck()->GetConfig(), r.rate, false);
      status = Execute(DeviceControl::kStatus);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fRecord.fRateClass, r.rateClass);
    EXPECT_EQ(fRecord.fTimeBaseRate, r.timeBaseRate);
    EXPECT_EQ(fRecord.fTimeBaseScale, r.timeBaseScale);
  }
  std::memset(fName, 'x', sizeof(fName));
  RunStepping([&] { Execute(DeviceControl::kGetDeviceName); });
  EXPECT_NE(std::strlen(fName), 0u);
  EXPECT_LT(std::strlen(fName), sizeof(fName));
  EXPECT_NE(std::string(fName), "ZARN Device") << "the card's configuration names it";
}

TEST_F(DeviceControlMachineTest, ModesAndShuttleReachTheDeckAsTheirCommands) {
  OpenDeck("9pin:01:00:00:00");
  struct Step {
    int16_t command;
    int16_t mode;
    std::vector<Bytes> sent;
  };
  const Step steps[] = {
      {DeviceControl::kNewMode, 7, {}},
      {DeviceControl::kNewMode, 1, {{0x20, 0x01}}},
      {DeviceControl::kNewMode, 4, {{0x21, 0x13, 0x00}}},
      {DeviceControl::kShuttle, -100, {{0x21, 0x23, 0x4A}}},
      {DeviceControl::kShuttle, 1, {{0x21, 0x13, 0x00}}},
      {DeviceControl::kShuttle, 0, {{0x21, 0x13, 0x00}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.command) + " " + std::to_string(s.mode));
    const size_t from = Logged();
    int32_t result = -9;
    fRecord.fMode = s.mode;
    RunStepping([&] {
      result = Execute(s.command);
      Settle();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Sent(from), s.sent);
  }
  EXPECT_EQ(Control().GetLastMode(), 4) << "a zero shuttle";
}

TEST_F(DeviceControlMachineTest, APauseWaitsForTheCueToEnd) {
  OpenDeck("9pin:01:00:00:00");
  uint32_t stateDuringCue = 99, stateAfterPause = 99;
  int32_t modeDuringCue = -1, modeAfterCue = -1;
  uint32_t reached = 0;
  size_t from = 0;
  RunStepping([&] {
    fRecord.fTimecode = 90000 + 250;
    Execute(DeviceControl::kGoto);
    Sleep(20);
    stateDuringCue = Control().GetDeck()->GetTransportState();
    // A pause asked for while the Goto cues does not stop the cue.
    fRecord.fMode = 0;
    Execute(DeviceControl::kNewMode);
    stateAfterPause = Control().GetDeck()->GetTransportState();
    fRecord.fMode = 8;
    Execute(DeviceControl::kNewMode);
    Execute(DeviceControl::kGetFeatures);
    modeDuringCue = Control().GetLastMode();
    for (int i = 0; i < 600 && Control().GetDeck()->GetTransportState() == zarn::Sony9PinMaster::kCueing; ++i)
      Sleep(50);
    reached = fDeck->Frame(platform::Clock::Now());
    Settle();
    from = Logged();
    // The cue ended: the next command ends the fast polling first (mode
    // 4), and NewMode 0 then pauses.
    fRecord.fMode = 0;
    Execute(DeviceControl::kGetFeatures);
    modeAfterCue = Control().GetLastMode();
    Execute(DeviceControl::kNewMode);
    Settle();
  });
  ASSERT_EQ(stateDuringCue, zarn::Sony9PinMaster::kCueing);
  EXPECT_EQ(stateAfterPause, zarn::Sony9PinMaster::kCueing);
  EXPECT_EQ(modeDuringCue, 8);
  EXPECT_NEAR(static_cast<double>(reached), 90250.0, 2.0) << "the cue reached its frame";
  EXPECT_EQ(modeAfterCue, 4);
  EXPECT_EQ(Sent(from), (std::vector<Bytes>{{0x21, 0x13, 0x00}}));
}

TEST_F(DeviceControlMachineTest, LocateCuesBeforeTheTargetPlaysUpToItAndStopsForTheHost) {
  OpenDeck("9pin:00:00:02:00");
  int32_t result = -9;
  RunStepping([&] {
    fRecord.fTimecode = 40;
    fRecord.fPreroll = 100;  // more than the target: cue to frame 0
    result = Execute(DeviceControl::kLocate);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fRecord.fMode, 1);
  EXPECT_EQ(Control().GetLastMode(), 1);
  ASSERT_FALSE(gPositions.empty());
  EXPECT_LE(*std::min_element(gPositions.begin(), gPositions.end()), 10) << "cued back to the start";
  EXPECT_GE(fDeck->Frame(platform::Clock::Now()), 40u);
  const auto sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{0x20, 0x01}), sent.end()) << "played up to the target";

  // The host aborts while the deck cues: the deck stops.
  gAbortAfter = 3;
  gAbortCalls = 0;
  const size_t from = Logged();
  RunStepping([&] {
    fRecord.fTimecode = 2000;
    fRecord.fPreroll = 125;
    result = Execute(DeviceControl::kLocate);
    Settle();
  });
  EXPECT_EQ(result, 5);
  EXPECT_EQ(fRecord.fErrorCode, 5);
  EXPECT_EQ(fRecord.fMode, 0);
  const auto stopped = Sent(from);
  ASSERT_GE(stopped.size(), 2u);
  EXPECT_EQ(stopped[stopped.size() - 2], (Bytes{0x20, 0x00})) << "STOP";
  EXPECT_EQ(gAbortCalls.load(), 4) << "asked until it said abort";
}
