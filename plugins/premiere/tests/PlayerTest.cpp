// The playback instance over the editor harness and the video library's
// test family: its suites, the device format it negotiates for each
// sequence, activation through the library's arbitration, and the
// selectors that change its settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/debugapi.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/PlaybackSetting.h"
#include "plugins/premiere/Player.h"
#include "plugins/premiere/RenderRequestRegistry.h"
#include "plugins/premiere/SafePPix.h"
#include "video/lib/AudioClass.h"
#include "video/lib/AudioClassPtr.h"
#include "video/lib/VideoConfig.h"
#include "plugins/premiere/tests/CaptureTestDevices.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/Sony9PinMaster.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/testing/TestVideoMode.h"
#include "video/lib/testing/TestVideoService.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoIsocPtr.h"

using namespace premiere_host;
using premiere_test::Family;
using zarn::HostPixelFormat;
using zarn::Player;
using zarn::PlayerOpenRecord;

namespace {

// The test family's service whose configurations answer as the family's.
class FamilyService : public TestVideoServiceImpl {
 public:
  FamilyService(int32_t service, std::shared_ptr<TestVideoDevice> device, Family family)
      : TestVideoServiceImpl(service, device), fFamily(family) {}
  std::unique_ptr<VideoServiceImpl> Clone() const override {
    return std::make_unique<FamilyService>(fService, GetDevice(), fFamily);
  }
  VideoConfigPtr CreateVideoConfig(const VideoService& service) const override {
    return VideoConfigPtr(new premiere_test::FamilyTestConfig(service, GetDevice(), fFamily));
  }

 private:
  Family fFamily;
};

class FamilyFactory : public VideoServiceFactory {
 public:
  FamilyFactory(std::shared_ptr<TestVideoDevice> device, Family family) : fDevice(std::move(device)), fFamily(family) {}

 protected:
  void SetupList() override { Append(std::make_unique<FamilyService>(1, fDevice, fFamily)); }

 private:
  std::shared_ptr<TestVideoDevice> fDevice;
  Family fFamily;
};

constexpr uint32_t Code(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

struct Sequence {
  int32_t width = 720, height = 486;
  uint32_t codec = Code("2vuy");
  uint32_t rateNumerator = 30000;
  int32_t rateDenominator = 1001;
  int32_t fieldType = 2;
  int32_t aspectNumerator = 10, aspectDenominator = 11;
};

constexpr int32_t kPlaybackID = 4711;
constexpr int32_t kTimeline = 3;

const char* const kRequired[] = {"PremierePlaymodRenderSuite", "Premiere Playmod Audio Suite",
                                 "Premiere Legacy Suite",        "Premiere Playmod Device Control Suite",
                                 "Premiere PPix Creator Suite",  "Premiere PPix Suite",
                                 "Premiere PPix 2 Suite",        "Premiere Scope Render Suite"};

class PlayerTest : public ::testing::Test {
 protected:
  void UseDevice(Family family) {
    fDevice->softwareID = family == Family::kFireWire ? 20 : 2;
    fDevice->fireWireFormats = family == Family::kFireWire;
    fMask = family == Family::kFireWire ? kFireWireFamilyMask : kPCIFamilyMask;
    auto device = fDevice;
    PreferredDevice::SetFactoryMaker([device, family] { return std::make_unique<FamilyFactory>(device, family); });
  }
  void TearDown() override {
    fPlayer.reset();
    fOther.reset();
    PreferredDevice::SetFactoryMaker(nullptr);
    for (const auto& [name, version] : fSuites) EXPECT_EQ(fHost.Holds(name, version), 0) << name << " " << version;
    if (fSetting) fHost.FreeBlock(fSetting);
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
  }
  int32_t Open(const Sequence& s) {
    fPlayer = std::make_unique<Player>(fMask);
    PlayerOpenRecord record{};
    record.fRateNumerator = s.rateNumerator;
    record.fRateDenominator = s.rateDenominator;
    record.fPlaybackID = kPlaybackID;
    record.fTimelineID = kTimeline;
    record.fSetting = fSetting;
    record.fWidth = s.width;
    record.fHeight = s.height;
    record.fAspectNumerator = s.aspectNumerator;
    record.fAspectDenominator = s.aspectDenominator;
    record.fFieldType = s.fieldType;
    record.fCodec = s.codec;
    return fPlayer->Open(&fHost.GetStandardParms(), &record);
  }
  void Store1080p() { zarn::WriteScanSetting(&fHost.GetSuites(), &fSetting, zarn::kScan1080p); }

  platform::testing::ScopedManualClock fClock;
  PremiereHost fHost;
  PlaybackHost fPlayback{fHost};
  std::shared_ptr<TestVideoDevice> fDevice = std::make_shared<TestVideoDevice>();
  uint64_t fMask = kPCIFamilyMask;
  char* fSetting = nullptr;
  std::unique_ptr<Player> fPlayer;
  std::unique_ptr<PreferredDevice::Client> fOther;
  const std::vector<std::pair<std::string, int32_t>> fSuites = {
      {"PremierePlaymodRenderSuite", 4},   {"PremierePlaymodRenderSuite", 3},     {"Premiere Playmod Audio Suite", 2},
      {"Premiere Legacy Suite", 1},        {"Premiere Playmod Device Control Suite", 1},
      {"Premiere PPix Creator Suite", 1},  {"Premiere PPix Suite", 1},           {"Premiere PPix 2 Suite", 1},
      {"Premiere Scope Render Suite", 2},  {"Premiere Image Processing Suite", 1},
      {"MediaCore Playmod Overlay Suite", 1}, {"Captioning Suite", 1}};
};

}  // namespace

TEST_F(PlayerTest, EachSequenceGetsTheDeviceFormatThatFitsIt) {
  struct Case {
    const char* name;
    Family family;
    Sequence sequence;
    bool store1080p;
    uint32_t code;
    uint32_t flags;
    int32_t width, height;
  };
  const Case cases[] = {
      {"720 x 486 'v210' at 29.97", Family::kPCI, {720, 486, Code("v210"), 30000, 1001, 2, 10, 11}, false,
       Code("v210"), 0xC84, 720, 486},
      {"1080 progressive 23.976 on PCI", Family::kPCI, {1920, 1080, Code("2vuy"), 24000, 1001, 0, 1, 1}, false,
       Code("2vuy"), 0xF90, 1920, 1080},
      {"1080 progressive 23.976 on PCI stored as 1080p", Family::kPCI,
       {1920, 1080, Code("2vuy"), 24000, 1001, 0, 1, 1}, true, Code("2vuy"), 0xE90, 1920, 1080},
      {"1080 interlaced on PCI", Family::kPCI, {1920, 1080, Code("2vuy"), 30000, 1001, 1, 1, 1}, false,
       Code("2vuy"), 0xD90, 1920, 1080},
      {"640 x 360 at 29.97 on PCI", Family::kPCI, {640, 360, Code("avc1"), 30000, 1001, 2, 1, 1}, false,
       Code("2vuy"), 0xCA4, 720, 480},
      {"640 x 360 at 25 on PCI", Family::kPCI, {640, 360, Code("avc1"), 25, 1, 2, 1, 1}, false, Code("2vuy"),
       0xCC2, 720, 576},
      {"640 x 360 progressive at 23.976 on PCI", Family::kPCI, {640, 360, Code("avc1"), 24000, 1001, 0, 1, 1}, false,
       Code("2vuy"), 0xC88, 1280, 720},
      {"640 x 360 progressive at 23.976 on FireWire", Family::kFireWire,
       {640, 360, Code("avc1"), 24000, 1001, 0, 1, 1}, false, Code("2vuy"), 0xCA4, 720, 480},
      {"640 x 360 progressive at 50 on FireWire", Family::kFireWire, {640, 360, Code("avc1"), 50, 1, 0, 1, 1}, false,
       Code("dvhp"), 0xC88, 960, 720},
      {"1280 x 1080 interlaced on FireWire", Family::kFireWire, {1280, 1080, Code("avc1"), 30000, 1001, 1, 1, 1},
       false, Code("dvh6"), 0xD90, 1280, 1080},
      {"1600 x 1080 interlaced on FireWire", Family::kFireWire, {1600, 1080, Code("avc1"), 30000, 1001, 1, 1, 1},
       false, Code("dvh5"), 0xD90, 1440, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseDevice(c.family);
    if (c.store1080p) Store1080p();
    ASSERT_EQ(Open(c.sequence), 0);
    EXPECT_EQ(fPlayer->GetClientFormat().QTFormat(), c.code);
    EXPECT_TRUE(fPlayer->GetClientFormat() == VideoFormat(fPlayer->PreferredDevice::Client::GetConfig(), c.code, c.flags))
        << std::hex << fPlayer->GetClientFormat().GetFlags();
    EXPECT_EQ(fPlayer->GetOutputWidth(), c.width);
    EXPECT_EQ(fPlayer->GetOutputHeight(), c.height);
    fPlayer->Close();
    fPlayer.reset();
    if (fSetting) {
      fHost.FreeBlock(fSetting);
      fSetting = nullptr;
    }
  }
}

TEST_F(PlayerTest, SquarePixelsOnAnNTSCDeviceShowAtTheDeviceAspect) {
  UseDevice(Family::kFireWire);
  ASSERT_EQ(Open({720, 480, Code("dvsd"), 30000, 1001, 2, 1, 1}), 0);
  EXPECT_EQ(fPlayer->GetClientFormat().QTFormat(), Code("dvc "));
  EXPECT_EQ(fPlayer->GetDeviceAspectNumerator(), 10);
  EXPECT_EQ(fPlayer->GetDeviceAspectDenominator(), 11);
  EXPECT_EQ(fPlayer->GetDisplayWidth(), 720);
  EXPECT_EQ(fPlayer->GetDisplayHeight(), 436);
  EXPECT_EQ(fPlayer->GetClientPixelFormat(), HostPixelFormat("dvn2"));
  fPlayer->Close();
}

TEST(PlayerSuitesTest, AMissingRequiredSuiteRefusesTheOpenAndEverySuiteGoesBack) {
  platform::testing::ScopedManualClock clock;
  auto device = std::make_shared<TestVideoDevice>();
  device->softwareID = 2;
  PreferredDevice::SetFactoryMaker([device] { return std::make_unique<FamilyFactory>(device, Family::kPCI); });
  struct Case {
    std::set<std::string> withheld;
    int32_t result;
  };
  const Case cases[] = {
      {{"PremierePlaymodRenderSuite 4", "PremierePlaymodRenderSuite 3"}, 99},
      {{"PremierePlaymodRenderSuite 4"}, 0},  // version 3 serves
      {{"Premiere Playmod Audio Suite 2"}, 99},
      {{"Premiere Legacy Suite 1"}, 99},
      {{"Premiere Playmod Device Control Suite 1"}, 99},
      {{"Premiere PPix Creator Suite 1"}, 99},
      {{"Premiere PPix Suite 1"}, 99},
      {{"Premiere PPix 2 Suite 1"}, 99},
      {{"Premiere Scope Render Suite 2"}, 99},
      {{"Premiere Image Processing Suite 1", "MediaCore Playmod Overlay Suite 1", "Captioning Suite 1"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.withheld.begin());
    PremiereHost host;
    PlaybackHost playback(host, c.withheld);
    PlayerOpenRecord record{};
    record.fRateNumerator = 30000;
    record.fRateDenominator = 1001;
    record.fPlaybackID = kPlaybackID;
    record.fWidth = 720;
    record.fHeight = 486;
    record.fFieldType = 2;
    record.fAspectNumerator = 10;
    record.fAspectDenominator = 11;
    record.fCodec = Code("v210");
    {
      auto player = std::make_unique<Player>(kPCIFamilyMask);
      EXPECT_EQ(player->Open(&host.GetStandardParms(), &record), c.result);
      if (c.result == 0) {
        EXPECT_EQ(player->GetRenderSuiteVersion(), c.withheld.count("PremierePlaymodRenderSuite 4") ? 3 : 4);
        player->Close();
      }
    }
    host.CheckNoSuitesHeld("the end of the case");
    EXPECT_TRUE(host.Faults().empty()) << host.Faults().front();
  }
  PreferredDevice::SetFactoryMaker(nullptr);
}

TEST_F(PlayerTest, OpenConvertsTheRateThroughTheLegacySuiteAndCloseReleasesEverySuite) {
  UseDevice(Family::kPCI);
  ASSERT_EQ(Open({720, 486, Code("v210"), 30000, 1001, 2, 10, 11}), 0);
  EXPECT_EQ(fPlayer->GetTicksPerFrame(), 254016000000LL * 1001 / 30000);
  EXPECT_EQ(fHost.Holds("Premiere Legacy Suite", 1), 0) << "released at once";
  EXPECT_EQ(fHost.Holds("PremierePlaymodRenderSuite", 4), 1);
  EXPECT_EQ(fHost.Holds("PremierePlaymodRenderSuite", 3), 0);
  EXPECT_EQ(fHost.Holds("Captioning Suite", 1), 1);
  EXPECT_TRUE(fPlayer->IsDisplayEnabled());
  EXPECT_EQ(fPlayer->Close(), 0);
  EXPECT_EQ(fPlayback.CallsOf("PremierePlaymodRenderSuite 4", kRenderClose), 1);
  ASSERT_FALSE(fPlayback.Calls().empty());
  EXPECT_EQ(+fPlayback.Calls().back().fPlaybackID, kPlaybackID);
  for (const auto& [name, version] : fSuites) EXPECT_EQ(fHost.Holds(name, version), 0) << name;
  EXPECT_FALSE(fPlayer->IsDisplayEnabled());
}

TEST_F(PlayerTest, ActivationHoldsTheDeviceOnceAndNamesTheFormatInItsDiagnostic) {
  UseDevice(Family::kPCI);
  ASSERT_EQ(Open({720, 486, Code("2vuy"), 30000, 1001, 2, 10, 11}), 0);
  platform::ClearDebugOutput();
  EXPECT_EQ(fPlayer->Activate(true), 0);
  EXPECT_TRUE(fPlayer->IsActivated());
  EXPECT_TRUE(fPlayer->AcquiredVideo());
  EXPECT_EQ(Player::ActiveDevicePlayer(), fPlayer.get());
  char expected[64];
  std::snprintf(expected, sizeof expected, "[%4d] Activating: 2vuy - 720, 486\n", fPlayer->GetInstanceNumber());
  EXPECT_EQ(platform::DebugOutputText(), expected);
  const int prepares = fPlayback.CallsOf("Premiere Playmod Audio Suite 2", kAudioPrepare);
  EXPECT_EQ(prepares, 1);
  EXPECT_EQ(fPlayer->Activate(true), 0);
  EXPECT_EQ(platform::DebugOutputText(), expected) << "the second activation does nothing";
  EXPECT_EQ(fPlayback.CallsOf("Premiere Playmod Audio Suite 2", kAudioPrepare), prepares);
  EXPECT_TRUE(fPlayer->EnsureActive());
  EXPECT_EQ(fPlayer->Activate(false), 0);
  EXPECT_FALSE(fPlayer->IsActivated());
  EXPECT_FALSE(fPlayer->AcquiredVideo());
  EXPECT_EQ(Player::ActiveDevicePlayer(), nullptr);
  fPlayer->Close();
}

TEST_F(PlayerTest, TwoInstancesCountOnInTheirDiagnostics) {
  UseDevice(Family::kPCI);
  Player first(kPCIFamilyMask);
  Player second(kPCIFamilyMask);
  EXPECT_EQ(second.GetInstanceNumber(), first.GetInstanceNumber() + 1);
}

TEST_F(PlayerTest, AHigherPriorityClientLeavesTheInstanceWorkingWithoutTheDevice) {
  UseDevice(Family::kPCI);
  fOther = std::make_unique<PreferredDevice::Client>(3, kPCIFamilyMask);
  fOther->AcquireVideo();
  ASSERT_TRUE(fOther->AcquiredVideo());
  ASSERT_EQ(Open({1920, 1080, Code("2vuy"), 24000, 1001, 0, 1, 1}), 0);
  EXPECT_EQ(fPlayer->Activate(true), 0);
  EXPECT_TRUE(fPlayer->IsActivationRequested());
  EXPECT_FALSE(fPlayer->IsActivated());
  EXPECT_FALSE(fPlayer->EnsureActive());
  EXPECT_TRUE(fOther->AcquiredVideo());
  zarn::PixelFormatsRecord formats{};
  fPlayer->GetPixelFormats(&formats);
  EXPECT_EQ(+formats.fWidth, 1920);
  EXPECT_GE(+formats.fCount, 2);
  fPlayer->Close();
}

TEST_F(PlayerTest, LosingTheDeviceToAnotherClientDeactivatesTheInstance) {
  UseDevice(Family::kPCI);
  ASSERT_EQ(Open({720, 486, Code("2vuy"), 30000, 1001, 2, 10, 11}), 0);
  fPlayer->Activate(true);
  ASSERT_TRUE(fPlayer->IsActivated());
  fOther = std::make_unique<PreferredDevice::Client>(3, kPCIFamilyMask);
  fOther->AcquireVideo();
  EXPECT_TRUE(fOther->AcquiredVideo());
  EXPECT_FALSE(fPlayer->AcquiredVideo());
  EXPECT_FALSE(fPlayer->IsActivated());
  EXPECT_FALSE(fPlayer->IsActivationRequested());
  fPlayer->Close();
}

TEST_F(PlayerTest, PixelFormatsListClientHardwareAndBGRAOnlyAtTheSequenceSize) {
  UseDevice(Family::kPCI);
  ASSERT_EQ(Open({720, 486, Code("v210"), 30000, 1001, 2, 10, 11}), 0);
  zarn::PixelFormatsRecord formats{};
  fPlayer->GetPixelFormats(&formats);
  std::vector<uint32_t> expected{fPlayer->GetClientPixelFormat()};
  if (fPlayer->GetHardwarePixelFormat() != fPlayer->GetClientPixelFormat())
    expected.push_back(fPlayer->GetHardwarePixelFormat());
  expected.push_back(HostPixelFormat("bgra"));
  EXPECT_EQ(fPlayer->GetClientPixelFormat(), HostPixelFormat("v210"));
  ASSERT_EQ(+formats.fCount, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(std::vector<uint32_t>(formats.fFormats, formats.fFormats + formats.fCount), expected);
  EXPECT_EQ(+formats.fWidth, 720);
  EXPECT_EQ(+formats.fHeight, 486);
  fPlayer->Close();

  ASSERT_EQ(Open({640, 360, Code("avc1"), 30000, 1001, 2, 1, 1}), 0);
  fPlayer->GetPixelFormats(&formats);
  EXPECT_EQ(+formats.fCount, 1);
  EXPECT_EQ(formats.fFormats[0], HostPixelFormat("bgra"));
  EXPECT_EQ(+formats.fWidth, 640);
  fPlayer->Close();
}

TEST_F(PlayerTest, QualityAndOracleAnswers) {
  UseDevice(Family::kPCI);
  ASSERT_EQ(Open({720, 486, Code("v210"), 30000, 1001, 2, 10, 11}), 0);
  for (auto [asked, kept] : {std::pair{7, 0}, {3, 3}, {4, 4}, {1, 0}, {-2, 0}}) {
    fPlayer->SetQuality(asked);
    EXPECT_EQ(fPlayer->GetRenderQuality(), kept) << asked;
  }
  const int64_t frame = fPlayer->GetTicksPerFrame();
  struct Case {
    const char* name;
    uint32_t subtype;
    int32_t fieldType, width, height, aspectNum, aspectDen;
    int64_t duration;
    int32_t rating;
  };
  const Case cases[] = {
      {"the client format's codec", Code("v210"), 2, 720, 486, 10, 11, frame, 0},
      {"its byte-swapped code", 0x30313276, 2, 720, 486, 10, 11, frame, 0},
      {"another codec", Code("avc1"), 2, 720, 486, 10, 11, frame, 1},
      {"another size", Code("v210"), 2, 720, 480, 10, 11, frame, 1},
      {"another aspect", Code("v210"), 2, 720, 486, 1, 1, frame, 1},
      {"an equal aspect in other terms", Code("v210"), 2, 720, 486, 20, 22, frame, 0},
      {"another rate", Code("v210"), 2, 720, 486, 10, 11, frame + 1, 1},
      {"another field order", Code("v210"), 1, 720, 486, 10, 11, frame, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fPlayer->RateStream(c.subtype, c.fieldType, c.width, c.height, c.aspectNum, c.aspectDen, c.duration),
              c.rating)
        << c.name;
  fPlayer->Close();
}

TEST_F(PlayerTest, TheCutListIsTheHostsWhenItKnowsOneElseTheInstancesOwn) {
  UseDevice(Family::kPCI);
  ASSERT_EQ(Open({720, 486, Code("v210"), 30000, 1001, 2, 10, 11}), 0);
  auto media = PlaybackHost::MakeNode(
      "RenderableNodeMediaImpl",
      {{"MediaNode::StreamFrameVidSubType", std::to_string(Code("v210"))},
       {"MediaNode::StreamFieldType", "2"},
       {"MediaNode::StreamFrameWidth", "720"},
       {"MediaNode::StreamFrameHeight", "486"},
       {"MediaNode::StreamPixelAspectRatioNum", "10"},
       {"MediaNode::StreamPixelAspectRatioDen", "11"},
       {"MediaNode::StreamFrameRate", std::to_string(fPlayer->GetTicksPerFrame())},
       {"MediaNode::ClipSpeed", "1"}});
  auto clip = PlaybackHost::MakeNode("RenderableNodeClipImpl", {}, {media});
  fPlayback.SetTimeline(kTimeline, {{0, 1000, 0, "a", PlaybackHost::MakeNode("RenderableNodeCompositorImpl", {}, {clip})}});
  zarn::CutListQueryRecord query{};
  query.fTime = 10;
  query.fAnswer = -1;
  fPlayer->QueryCutList(&query);
  EXPECT_EQ(+query.fAnswer, -1) << "no list yet";
  fPlayer->BuildCutList();
  fPlayer->BuildCutList();
  fPlayer->QueryCutList(nullptr);
  fPlayer->QueryCutList(&query);
  EXPECT_EQ(+query.fAnswer, 0) << "the instance's own media plays in real time";
  EXPECT_EQ(+query.fNextBoundary, 1000);
  fPlayback.SetHostCutList(true);
  query.fAnswer = -1;
  fPlayer->QueryCutList(&query);
  EXPECT_EQ(+query.fAnswer, -1) << "the host answered";
  EXPECT_EQ(fPlayback.CallsOf("PremierePlaymodRenderSuite 4", kRenderCutListQuery), 3);
  fPlayer->Close();
  fPlayer.reset();
  fPlayback.CheckWalkReleased("the instance's end");
}

TEST_F(PlayerTest, SoftwareOnlyPlaysAtTheSequenceSizeAndRefreshAsksForCaptions) {
  UseDevice(Family::kPCI);
  ASSERT_EQ(Open({640, 360, Code("avc1"), 30000, 1001, 2, 1, 1}), 0);
  EXPECT_EQ(fPlayer->GetOutputWidth(), 720);
  fPlayer->SetSoftwareOnly(1);
  EXPECT_EQ(fPlayer->GetOutputWidth(), 640);
  EXPECT_EQ(fPlayer->GetOutputHeight(), 360);
  fPlayer->SetDeviceOutput(5, 1);
  EXPECT_TRUE(fPlayer->IsDeviceOutputOff());
  fPlayback.SetHasCaptions(true);
  fPlayer->Refresh();
  EXPECT_TRUE(fPlayer->HasCaptions());
  fPlayback.SetHasCaptions(false);
  fPlayer->Refresh();
  EXPECT_FALSE(fPlayer->HasCaptions());
  fPlayer->Close();
}

TEST_F(PlayerTest, AChangedScanningSettingRebuildsA1080pFormatAndReactivates) {
  UseDevice(Family::kPCI);
  ASSERT_EQ(Open({1920, 1080, Code("2vuy"), 24000, 1001, 0, 1, 1}), 0);
  VideoConfigPtr config = fPlayer->PreferredDevice::Client::GetConfig();
  const VideoFormat psf(config, Code("2vuy"), 0xF90), progressiveFormat(config, Code("2vuy"), 0xE90);
  ASSERT_TRUE(fPlayer->GetClientFormat() == psf);
  fPlayer->Activate(true);
  ASSERT_TRUE(fPlayer->IsActivated());
  char* progressive = nullptr;
  zarn::WriteScanSetting(&fHost.GetSuites(), &progressive, zarn::kScan1080p);

  // An interlaced playback mode on the device: nothing changes.
  VideoConfig::ConfigMode* mode = config->GetPlaybackConfigMode();
  mode->SetValue(mode->GetValue() & ~1u, VideoConfig::kStoreOnly);
  fPlayer->SettingsChanged(progressive);
  EXPECT_TRUE(fPlayer->GetClientFormat() == psf);

  mode->SetValue(mode->GetValue() | 1u, VideoConfig::kStoreOnly);
  platform::ClearDebugOutput();
  fPlayer->SettingsChanged(progressive);
  EXPECT_TRUE(fPlayer->GetClientFormat() == progressiveFormat);
  EXPECT_EQ(fPlayer->GetClientFormat().GetFlags() & 0x300u, 0x200u);
  EXPECT_TRUE(fPlayer->GetHardwareFormat() == fPlayer->GetClientFormat().GetHardwareFormat(config));
  EXPECT_TRUE(fPlayer->IsActivated());
  EXPECT_NE(platform::DebugOutputText().find("Activating: 2vuy - 1920, 1080"), std::string::npos)
      << "deactivated and activated again";

  // The same setting again changes nothing.
  platform::ClearDebugOutput();
  fPlayer->SettingsChanged(progressive);
  EXPECT_EQ(platform::DebugOutputText(), "");
  fHost.FreeBlock(progressive);
  fPlayer->Close();
}

TEST_F(PlayerTest, FramesPoolAtTheNegotiatedOutputSize) {
  UseDevice(Family::kPCI);
  ASSERT_EQ(Open({640, 360, Code("avc1"), 30000, 1001, 2, 1, 1}), 0);
  PPixHand output = fPlayback.NewFrame(720, 480, HostPixelFormat("bgra"));
  PPixHand sequence = fPlayback.NewFrame(640, 360, HostPixelFormat("bgra"));
  { zarn::SafePPix a(fPlayer.get(), zarn::SafePPix::kHardwarePool, output); }
  { zarn::SafePPix b(fPlayer.get(), zarn::SafePPix::kHardwarePool, sequence); }
  EXPECT_TRUE(fPlayback.IsLive(output)) << "pooled";
  EXPECT_FALSE(fPlayback.IsLive(sequence)) << "not the output size";
  fPlayer->SetSoftwareOnly(1);  // clears the queues and plays at the sequence size
  EXPECT_FALSE(fPlayback.IsLive(output));
  PPixHand again = fPlayback.NewFrame(640, 360, HostPixelFormat("bgra"));
  { zarn::SafePPix c(fPlayer.get(), zarn::SafePPix::kBGRAPool, again); }
  EXPECT_TRUE(fPlayback.IsLive(again));
  fPlayer->Close();
  EXPECT_FALSE(fPlayback.IsLive(again)) << "Close empties the pools";
  fPlayback.CheckFramesDisposed("the instance's close");
}

// ---- the frame pipeline ----

namespace {

constexpr int64_t kD = 8475667200LL;  // ticks per frame at 30000/1001
const std::string kRender4 = "PremierePlaymodRenderSuite 4";

struct Range {
  int64_t in, out, start;
  bool loop;
  float speed;
};

class PipelineTest : public PlayerTest {
 protected:
  // A 720 x 486 'v210' sequence at 29.97 on the PCI family, activated.
  void OpenActive() {
    UseDevice(Family::kPCI);
    ASSERT_EQ(Open({720, 486, Code("v210"), 30000, 1001, 2, 10, 11}), 0);
    fPlayer->Activate(true);
    ASSERT_TRUE(fPlayer->IsActivated());
  }
  int32_t Prepare(const Range& r) {
    zarn::PlayRangeRecord record{r.in, r.out, r.start, r.loop ? 1 : 0, r.speed, 0, 0};
    return fPlayer->PrepareToPlay(&record);
  }
  std::vector<std::pair<int64_t, int32_t>> Requested() {
    std::vector<std::pair<int64_t, int32_t>> requested;
    for (const zarn::RequestedTime& request : fPlayer->Requests()) requested.emplace_back(request.fTime, request.fRepeat);
    return requested;
  }
  void Finish() {
    fPlayer->Close();
    fPlayback.CheckFramesDisposed("the instance's close");
  }
};

using Requests = std::vector<std::pair<int64_t, int32_t>>;

}  // namespace

TEST_F(PipelineTest, FramesAreTheTicksOfTheRateWithATolerance) {
  OpenActive();
  ASSERT_EQ(fPlayer->GetTicksPerFrame(), kD);
  EXPECT_EQ(fPlayer->FrameOf(5 * kD), 5 * kD);
  EXPECT_EQ(fPlayer->FrameOf(5 * kD - kD / 128), 5 * kD) << "within 1/128 of the next frame";
  EXPECT_EQ(fPlayer->FrameOf(5 * kD - kD / 128 - 1), 4 * kD);
  EXPECT_EQ(fPlayer->FrameOf(6 * kD - kD / 128 - 1), 5 * kD);
  Finish();
}

TEST_F(PipelineTest, PrerollRequestsFollowTheSpeedTheRangeAndTheLoop) {
  struct Case {
    const char* name;
    Range range;
    Requests requests;
    int32_t state;
    int64_t next;  // the next request time after the preroll
  };
  const Case cases[] = {
      {"speed 0.5 shows each picture twice", {0, 100 * kD, 10 * kD, false, 0.5f},
       {{10 * kD, 2}, {11 * kD, 2}, {12 * kD, 2}, {13 * kD, 2}}, 2, 13 * kD + kD / 2},
      {"speed 2 asks for every other frame and reaches out", {0, 16 * kD, 10 * kD, false, 2.0f},
       {{10 * kD, 1}, {12 * kD, 1}, {14 * kD, 1}, {16 * kD, 1}}, 1, 16 * kD},
      {"a loop goes on from in with its offset", {2 * kD + 7, 5 * kD, 3 * kD, true, 1.0f},
       {{3 * kD, 1}, {4 * kD, 1}, {2 * kD, 1}, {3 * kD, 1}}, 2, 3 * kD},
      {"reverse reaches in", {3 * kD, 20 * kD, 6 * kD, false, -1.0f},
       {{6 * kD, 1}, {5 * kD, 1}, {4 * kD, 1}, {3 * kD, 1}}, 1, 3 * kD},
  };
  OpenActive();
  for (const Case& c : cases) {
    fPlayback.ClearCalls();
    ASSERT_EQ(Prepare(c.range), 0) << c.name;
    EXPECT_EQ(Requested(), c.requests) << c.name;
    EXPECT_EQ(fPlayer->GetPlayState(), c.state) << c.name;
    EXPECT_EQ(fPlayer->GetNextRequestTime(), c.next) << c.name;
    // One render shows the start (none where the last stop showed it
    // already); at most four more are the preroll.
    EXPECT_EQ(fPlayback.CallsOf(kRender4, kRenderSyncRender), 5) << c.name;
    const zarn::TimePix current = fPlayer->GetCurrentFrame();
    EXPECT_EQ(+current.fTime, c.range.start) << c.name;
    EXPECT_NE(current.fDevice.Get(), nullptr) << c.name << ": compressed for the device";
    const auto ready = fPlayer->ReadyFrames();
    ASSERT_EQ(ready.size(), c.requests.size()) << c.name;
    for (size_t n = 0; n < ready.size(); ++n) {
      EXPECT_EQ(+ready[n].fTime, c.requests[n].first) << c.name;
      EXPECT_EQ(fPlayback.RenderedTime(ready[n].fBGRA.Get()), c.requests[n].first) << c.name;
    }
    EXPECT_EQ(fPlayback.RenderMode(), 0) << c.name;
    fPlayer->Stop();
  }
  Finish();
}

TEST_F(PipelineTest, AtSpeedOneHalfEachPictureLeavesTheQueueAfterItsSecondShowing) {
  OpenActive();
  ASSERT_EQ(Prepare({0, 100 * kD, 10 * kD, false, 0.5f}), 0);
  std::vector<int64_t> shown;
  zarn::TimePix frame;
  for (int n = 0; n < 4; ++n) {
    ASSERT_EQ(fPlayer->NextFrame(frame), 0);
    shown.push_back(fPlayback.RenderedTime(frame.fBGRA.Get()));
  }
  EXPECT_EQ(shown, (std::vector<int64_t>{10 * kD, 10 * kD, 11 * kD, 11 * kD}));
  EXPECT_EQ(fPlayer->ReadyCount(), 2u);
  frame = {};
  Finish();
}

TEST_F(PipelineTest, AsynchronousRequestsStopAtEightAndAnswersJoinTheReadyFrames) {
  OpenActive();
  EXPECT_EQ(fPlayback.CallsOf(kRender4, kRenderSetCompletionCallback), 1) << "armed at activation";
  ASSERT_EQ(Prepare({0, 100 * kD, 10 * kD, false, 1.0f}), 0);
  for (int n = 0; n < 10; ++n) fPlayer->RequestRenders();
  EXPECT_EQ(fPlayer->RequestCount(), 8u);
  const auto asked = fPlayback.CallsAt(kRender4, kRenderAsyncRequest);
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].fArgs[0], 14 * kD);
  EXPECT_EQ(asked[3].fArgs[0], 17 * kD);
  zarn::TimePix frame;
  for (int n = 0; n < 4; ++n) ASSERT_EQ(fPlayer->NextFrame(frame), 0);
  EXPECT_EQ(fPlayer->NextFrame(frame), 1) << "14 is not rendered yet";
  EXPECT_EQ(+frame.fTime, 14 * kD);
  fPlayback.DeliverPendingRenders();
  for (int64_t t = 14; t < 18; ++t) {
    ASSERT_EQ(fPlayer->NextFrame(frame), 0) << t;
    EXPECT_EQ(fPlayback.RenderedTime(frame.fBGRA.Get()), t * kD);
  }
  EXPECT_EQ(fPlayer->NextFrame(frame), 2);
  frame = {};
  Finish();
}

// The editor is still rendering when the instance is deactivated: its
// answers come through the callback the player had registered, with no
// player registered any more, and each frame goes straight back to the
// editor (and its request key is freed).
TEST_F(PipelineTest, FramesRenderedAfterTheDeactivationGoBackToTheEditor) {
  OpenActive();
  fPlayback.SetAnswerCancelled(true);
  fPlayback.SetAnswerAfterUnregister(true);
  ASSERT_EQ(Prepare({0, 100 * kD, 10 * kD, false, 1.0f}), 0);
  for (int n = 0; n < 4; ++n) fPlayer->RequestRenders();
  ASSERT_EQ(fPlayback.PendingRenders(), 4u);
  fPlayer->Stop();
  fPlayer->Activate(false);
  ASSERT_FALSE(fPlayer->IsActivated());
  const size_t liveBefore = fPlayback.LiveFrames();
  fPlayback.DeliverPendingRenders();
  EXPECT_EQ(fPlayback.LiveFrames(), liveBefore) << "every late frame went back at once";
  EXPECT_TRUE(fPlayback.GetHost().Faults().empty()) << fPlayback.GetHost().Faults().front();
  EXPECT_EQ(zarn::RenderRequestRegistry::Instance().Outstanding(), 0u);
  Finish();
}

TEST_F(PipelineTest, ALateAnswerToACancelledRequestIsReleasedAndNeverTakenForANewOne) {
  OpenActive();
  fPlayback.SetAnswerCancelled(true);
  ASSERT_EQ(Prepare({0, 100 * kD, 50 * kD, false, 1.0f}), 0);
  for (int n = 0; n < 4; ++n) fPlayer->RequestRenders();
  // The editor is still rendering 54 to 57 when playback moves to 10.
  fPlayer->Stop();
  ASSERT_EQ(Prepare({0, 100 * kD, 10 * kD, false, 1.0f}), 0);
  for (int n = 0; n < 4; ++n) fPlayer->RequestRenders();
  const size_t liveBefore = fPlayback.LiveFrames();
  fPlayback.DeliverPendingRenders();  // the four stale answers and the four new ones
  auto ready = fPlayer->ReadyFrames();
  ASSERT_EQ(ready.size(), 8u);
  for (const zarn::TimePix& entry : ready)
    EXPECT_EQ(fPlayback.RenderedTime(entry.fBGRA.Get()), +entry.fTime) << "a stale picture taken for " << entry.fTime / kD;
  EXPECT_EQ(fPlayback.LiveFrames(), liveBefore + 4) << "the stale frames went back";
  for (PPixHand frame : {ready.front().fBGRA.Get(), ready.back().fBGRA.Get()}) EXPECT_EQ(fPlayback.Disposals(frame), 0);
  const auto answered = fPlayback.CallsAt(kRender4, kRenderAsyncRequest);
  ASSERT_EQ(answered.size(), 8u);
  fPlayer->Stop();
  EXPECT_EQ(fPlayback.Disposals(ready.front().fBGRA.Get()), 0) << "still held here";
  ready.clear();
  Finish();
}

TEST_F(PipelineTest, StoppingShowsTheEndAndIdleStopsThereAfterTheLastFrame) {
  struct Case {
    const char* name;
    Range range;
    int64_t shown;
  };
  const Case cases[] = {
      {"prepared forward", {2 * kD, 9 * kD, 5 * kD, false, 1.0f}, 9 * kD},
      {"prepared in reverse", {2 * kD, 9 * kD, 5 * kD, false, -1.0f}, 2 * kD},
  };
  OpenActive();
  for (const Case& c : cases) {
    ASSERT_EQ(Prepare(c.range), 0) << c.name;
    fPlayer->Stop();
    EXPECT_EQ(fPlayer->GetPlayState(), 0) << c.name;
    const zarn::TimePix current = fPlayer->GetCurrentFrame();
    EXPECT_EQ(+current.fTime, c.shown) << c.name;
    EXPECT_EQ(fPlayback.RenderedTime(current.fBGRA.Get()), c.shown) << c.name;
    EXPECT_EQ(fPlayer->RequestCount(), 0u) << c.name;
    EXPECT_EQ(fPlayer->ReadyCount(), 0u) << c.name;
  }
  fPlayer->Activate(false);
  // Without the device the position is the host audio's.
  fPlayback.SetRenderAnswer(PlaybackHost::RenderAnswer::kNever);
  ASSERT_EQ(Prepare({0, 20 * kD, 10 * kD, false, 2.0f}), 0);
  ASSERT_EQ(fPlayer->Play(10 * kD), 0);
  ASSERT_EQ(fPlayer->GetPlayState(), 3);
  fPlayer->RequestRenders();
  EXPECT_EQ(fPlayer->GetPlayState(), 3);
  fPlayer->RequestRenders();
  EXPECT_EQ(fPlayer->GetPlayState(), 1) << "out reached without loop";
  EXPECT_EQ(Requested().back(), (std::pair<int64_t, int32_t>(20 * kD, 1)));
  fPlayer->RequestRenders();
  EXPECT_EQ(fPlayer->RequestCount(), 6u) << "nothing after out";
  fPlayback.SetAudioPosition(12 * kD + 5);
  fPlayer->Idle();
  zarn::PositionRecord position{};
  fPlayer->GetPosition(&position);
  EXPECT_EQ(+position.fPlaying, 1);
  EXPECT_EQ(+position.fTime, 12 * kD + 5);
  EXPECT_EQ(+fPlayer->GetCurrentFrame().fTime, 12 * kD);
  EXPECT_NE(fPlayer->GetPlayState(), 0) << "not at out yet";
  fPlayback.SetAudioPosition(20 * kD);
  fPlayer->Idle();
  EXPECT_EQ(fPlayer->GetPlayState(), 0);
  fPlayer->GetPosition(&position);
  EXPECT_EQ(+position.fPlaying, 0);
  EXPECT_EQ(+position.fTime, 20 * kD);
  Finish();
}

TEST_F(PipelineTest, ADeckThatRefusesToPrepareOrStartStopsThePlaybackWithTwo) {
  OpenActive();
  const std::string deck = "Premiere Playmod Device Control Suite 1";
  struct Case {
    const char* name;
    int refusing;
    int32_t prepared, played;
  };
  const Case cases[] = {{"the first call before the export", 0, 2, 0},
                        {"the second call before the export", 1, 2, 0},
                        {"the start", 2, 0, 2}};
  for (const Case& c : cases) {
    fPlayback.SetDeviceControlResult(c.refusing, -1);
    zarn::PlayRangeRecord record{0, 16 * kD, 10 * kD, 0, 1.0f, 1, 42};
    EXPECT_EQ(fPlayer->PrepareToPlay(&record), c.prepared) << c.name;
    if (c.prepared == 0) EXPECT_EQ(fPlayer->Play(10 * kD), c.played) << c.name;
    EXPECT_EQ(fPlayer->GetPlayState(), 0) << c.name << ": stopped";
    EXPECT_FALSE(fPlayer->HasIOThread()) << c.name;
    const auto calls = fPlayback.CallsAt(deck, c.refusing);
    ASSERT_FALSE(calls.empty()) << c.name;
    EXPECT_EQ(calls.back().fArgs[0], 42) << c.name << ": the deck handle";
    fPlayback.SetDeviceControlResult(c.refusing, 0);
  }
  Finish();
}

TEST_F(PipelineTest, ARefusalOfTheHostAudioStopsThePreparationWithTwo) {
  OpenActive();
  fPlayback.SetAudioPrepareResult(-1);
  EXPECT_EQ(Prepare({0, 16 * kD, 10 * kD, false, 1.0f}), 2);
  EXPECT_EQ(fPlayer->GetPlayState(), 0);
  EXPECT_EQ(fPlayer->RequestCount(), 0u);
  fPlayback.SetAudioPrepareResult(0);
  Finish();
}

TEST_F(PipelineTest, APushedFrameIsCentredOnTheOutputAndIgnoredWhilePlaying) {
  UseDevice(Family::kPCI);
  ASSERT_EQ(Open({640, 360, Code("avc1"), 30000, 1001, 2, 1, 1}), 0);
  ASSERT_EQ(fPlayer->GetOutputWidth(), 720);
  ASSERT_EQ(fPlayer->GetOutputHeight(), 480);
  struct Case {
    const char* name;
    int32_t width, height;
    // The output pixel at (x, y) shows the source pixel at (x - dx, y - dy),
    // black outside the source.
    int32_t dx, dy;
  };
  const Case cases[] = {{"larger: cropped evenly", 800, 500, -40, -10},
                        {"smaller: in the middle on black", 640, 360, 40, 60}};
  for (const Case& c : cases) {
    PPixHand pushed = fPlayback.NewFrame(c.width, c.height, HostPixelFormat("bgra"));
    int32_t rowBytes = 0;
    uint8_t* pixels = fPlayback.Pixels(pushed, &rowBytes);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) {
        const uint32_t value = 0x01000000u | (static_cast<uint32_t>(y) << 12) | static_cast<uint32_t>(x);
        std::memcpy(pixels + y * rowBytes + 4 * x, &value, 4);
      }
    fPlayer->PushFrame(pushed, 0);
    const zarn::TimePix current = fPlayer->GetCurrentFrame();
    ASSERT_NE(current.fBGRA.Get(), nullptr) << c.name;
    int32_t outRow = 0;
    const uint8_t* out = fPlayback.Pixels(current.fBGRA.Get(), &outRow);
    int checked = 0;
    for (int32_t y = 0; y < 480; y += 7)
      for (int32_t x = 0; x < 720; x += 5) {
        uint32_t value = 0;
        std::memcpy(&value, out + y * outRow + 4 * x, 4);
        const int32_t sx = x - c.dx, sy = y - c.dy;
        const uint32_t expected = sx >= 0 && sx < c.width && sy >= 0 && sy < c.height
                                      ? 0x01000000u | (static_cast<uint32_t>(sy) << 12) | static_cast<uint32_t>(sx)
                                      : 0xFF000000u;
        ASSERT_EQ(value, expected) << c.name << " at " << x << ", " << y;
        ++checked;
      }
    EXPECT_GT(checked, 9000);
    EXPECT_TRUE(fPlayback.IsLive(pushed)) << c.name << ": the editor's frame stays the editor's";
    fPlayback.Dispose(pushed);
  }
  // While playing a pushed frame changes nothing.
  const PPixHand before = fPlayer->GetCurrentFrame().fBGRA.Get();
  ASSERT_EQ(Prepare({0, 100 * kD, 10 * kD, false, 1.0f}), 0);
  const PPixHand prepared = fPlayer->GetCurrentFrame().fBGRA.Get();
  EXPECT_NE(prepared, before);
  PPixHand pushed = fPlayback.NewFrame(720, 480, HostPixelFormat("bgra"));
  fPlayback.ClearCalls();
  fPlayer->PushFrame(pushed, 3);
  EXPECT_EQ(fPlayer->GetCurrentFrame().fBGRA.Get(), prepared);
  EXPECT_EQ(fPlayback.LiveFrames(), 1u + 1u + 4u) << "no copy of the pushed frame: it, the current frame, the ready ones";
  fPlayback.Dispose(pushed);
  Finish();
}

TEST_F(PipelineTest, WhileStoppedTheCurrentFrameGoesToTheDeviceAsAStill) {
  OpenActive();
  VideoIsocPtr isoc = fPlayer->GetIsoc();
  ASSERT_NE(isoc.get(), nullptr);
  auto& mode = static_cast<TestVideoMode&>(*isoc->GetPlaybackMode());
  ASSERT_TRUE(mode.IsActive());
  const size_t before = mode.Output().size();
  fPlayer->SetPosition(7 * kD);
  zarn::TimePix current = fPlayer->GetCurrentFrame();
  EXPECT_EQ(fPlayback.RenderedTime(current.fBGRA.Get()), 7 * kD);
  ASSERT_NE(current.fDevice.Get(), nullptr);
  uint32_t format = 0;
  fPlayback.GetPixelFormat(current.fDevice.Get(), &format);
  EXPECT_EQ(format, HostPixelFormat("v210"));
  EXPECT_EQ(mode.Output().size(), before + 1) << "one still";
  fPlayer->Refresh();
  EXPECT_EQ(mode.Output().size(), before + 2) << "Refresh sends it again";
  // Without device output nothing goes out.
  fPlayer->SetDeviceOutput(0, 1);
  fPlayer->Refresh();
  EXPECT_EQ(mode.Output().size(), before + 2);
  fPlayer->SetDeviceOutput(0, 0);
  // A changed cut list renders the current frame again.
  fPlayback.SetTimeline(kTimeline, {});
  fPlayback.ClearCalls();
  fPlayer->BuildCutList();
  const auto rendered = fPlayback.CallsAt(kRender4, kRenderSyncRender);
  ASSERT_EQ(rendered.size(), 1u);
  EXPECT_EQ(rendered[0].fArgs[0], 7 * kD);
  EXPECT_NE(fPlayer->GetCurrentFrame().fBGRA.Get(), current.fBGRA.Get());
  current = {};
  Finish();
}

namespace {

// The pipeline feeding the test family's playback mode: the I/O thread
// waits on the clock, which stands, so the test runs its passes itself.
class PumpTest : public PipelineTest {
 protected:
  void OpenPlaying(const Range& r) {
    OpenActive();
    // Renders in the client format: the device frame is the editor's, and
    // its first byte is the pattern of its time.
    fPlayback.SetRenderFormat(HostPixelFormat("v210"));
    fPlayback.SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
    ASSERT_EQ(Prepare(r), 0);
    ASSERT_EQ(fPlayer->Play(r.start), 0);
    ASSERT_TRUE(fPlayer->IsDeviceActive());
    ASSERT_TRUE(fPlayer->HasIOThread());
  }
  TestVideoMode& Mode() {
    VideoIsocPtr isoc = fPlayer->GetIsoc();
    return static_cast<TestVideoMode&>(*isoc->GetPlaybackMode());
  }
  // The device plays `frames` of its queue (each recorded as the time its
  // picture shows), then one pass of the I/O thread.
  void Pass(unsigned frames) {
    TestVideoMode& mode = Mode();
    for (unsigned n = 0; n < frames && !mode.Output().empty(); ++n) fShown.push_back(Shows(mode.Output().front()));
    mode.Play(frames);
    fPlayer->PumpToDevice();
    fPlayer->RequestRenders();
  }
  // The frame number (time / D) whose pattern a queued device frame carries,
  // -1 for none.
  int64_t Shows(unsigned index) {
    const TestVideoFrame* frame = Mode().FrameAt(index);
    if (!frame) return -1;
    const uint8_t level = frame->GetFramePtr()[0];
    for (int64_t f = 0; f < 400; ++f)
      if (PlaybackHost::PatternOf(f * kD) == level) return f;
    return -1;
  }
  std::vector<int64_t> Queued() {
    std::vector<int64_t> queued;
    for (unsigned index : Mode().Output()) queued.push_back(Shows(index));
    return queued;
  }
  // The device plays out what it holds, so that a still finds a free frame.
  void Drain() { Mode().Play(TestVideoMode::kRingFrames); }
  std::vector<int64_t> fShown;
};

}  // namespace

TEST_F(PumpTest, PlayedFramesReachTheDeviceInOrderAndAStopShowsTheLastOneSent) {
  OpenPlaying({0, 100 * kD, 10 * kD, false, 1.0f});
  // Play sent the four prerolled frames, the first twice (its lead frame:
  // two audio buffers of the device); the ring had room for more, but the
  // requests were used up.
  EXPECT_EQ(Queued(), (std::vector<int64_t>{10, 10, 11, 12, 13}));
  for (int n = 0; n < 12; ++n) Pass(1);
  std::vector<int64_t> expected{10};
  for (int64_t f = 10; f < 21; ++f) expected.push_back(f);
  EXPECT_EQ(fShown, expected) << "every frame once, in order";
  const std::vector<int64_t> queued = Queued();
  ASSERT_FALSE(queued.empty());
  EXPECT_EQ(queued.front(), 21);
  for (size_t n = 1; n < queued.size(); ++n) EXPECT_EQ(queued[n], queued[n - 1] + 1);
  EXPECT_EQ(fPlayback.CallsOf(kRender4, kRenderCancelOne), 0) << "nothing was late";
  // Idle follows what leaves the device: the oldest frame of its pipeline.
  const int64_t lastSent = fPlayer->History().back().fTime;
  const int32_t depth = fPlayer->GetPipelineDepth();
  ASSERT_GT(depth, 1);
  fPlayer->Idle();
  const int64_t onAir = fPlayer->GetCurrentFrame().fTime;
  EXPECT_EQ(onAir, lastSent - (depth - 1) * kD) << "the oldest of the frames in the device's pipeline";
  EXPECT_EQ(fPlayer->HistoryCount(), static_cast<size_t>(depth));
  zarn::PositionRecord position{};
  fPlayer->GetPosition(&position);
  EXPECT_EQ(+position.fPlaying, 1);
  EXPECT_EQ(+position.fTime, onAir) << "the device's picture, not the audio's position";
  Drain();
  fPlayer->Stop();
  EXPECT_FALSE(fPlayer->HasIOThread());
  EXPECT_FALSE(fPlayer->IsDeviceActive());
  EXPECT_EQ(+fPlayer->GetCurrentFrame().fTime, lastSent) << "the newest frame sent";
  EXPECT_EQ(Mode().GetFlags(), VideoMode::kNone);
  Finish();
}

TEST_F(PumpTest, ALateRenderIsDroppedOnceTheDeviceRunsLowAndThePreviousPictureRepeats) {
  OpenPlaying({0, 100 * kD, 10 * kD, false, 1.0f});
  // 14 was answered at once by Play's first request; from here on the
  // editor never answers.
  fPlayback.SetRenderAnswer(PlaybackHost::RenderAnswer::kNever);
  EXPECT_EQ(Queued(), (std::vector<int64_t>{10, 10, 11, 12, 13}));
  Pass(1);  // 14 goes out; 15 is asked for
  EXPECT_EQ(Queued(), (std::vector<int64_t>{10, 11, 12, 13, 14}));
  Pass(1);  // 15 is late, but the device still holds four
  EXPECT_EQ(Queued(), (std::vector<int64_t>{11, 12, 13, 14}));
  Pass(1);  // and then three
  EXPECT_EQ(Queued(), (std::vector<int64_t>{12, 13, 14}));
  EXPECT_EQ(fPlayback.CallsOf(kRender4, kRenderCancelOne), 0);
  Pass(1);  // two left: 15 is dropped and 14 shown again in its place
  const auto cancelled = fPlayback.CallsAt(kRender4, kRenderCancelOne);
  ASSERT_GE(cancelled.size(), 1u);
  const auto asked = fPlayback.CallsAt(kRender4, kRenderAsyncRequest);
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[1].fArgs[0], 15 * kD);
  EXPECT_EQ(cancelled[0].fArgs[0], asked[1].fArgs[2]) << "the late request by its ID";
  const std::vector<int64_t> queued = Queued();
  ASSERT_GE(queued.size(), 3u);
  EXPECT_EQ(queued[0], 13);
  EXPECT_EQ(queued[1], 14);
  EXPECT_EQ(queued[2], 14) << "the previous picture again";
  EXPECT_EQ(fPlayer->GetDroppedFrames(), 0) << "counted only with a deck";
  Drain();
  Finish();
}

TEST_F(PumpTest, WhileTheDeviceIsWellAheadTheMonitorGetsBGRAOfWhatWasSentAndOnlyTheNewestKeepsItsDeviceFrame) {
  OpenPlaying({0, 100 * kD, 10 * kD, false, 1.0f});
  int dummy = 0;
  const zarn::MonitorWindowRecord monitor{&dummy, 0, 0, 320, 240};
  fPlayer->SetMonitorWindow(&monitor);
  // Five frames on the device: below three quarters of its eight, nothing
  // is converted; the sent frames but the newest give their device frames
  // back.
  fPlayer->ConvertAhead();
  std::vector<zarn::TimePix> history = fPlayer->History();
  ASSERT_EQ(history.size(), 5u);
  for (size_t n = 0; n < history.size(); ++n) {
    EXPECT_EQ(history[n].fBGRA.Get(), nullptr) << n;
    EXPECT_EQ(history[n].fDevice.Get() != nullptr, n + 1 == history.size()) << n;
  }
  // Three more: the device is full, and the frames sent since get their
  // monitor copies, newest first, down to the first one that gave its
  // device frame back.
  for (int n = 0; n < 3; ++n) fPlayer->RequestRenders();
  fPlayer->PumpToDevice();
  ASSERT_EQ(Mode().Output().size(), 8u);
  fPlayer->ConvertAhead();
  history = fPlayer->History();
  ASSERT_EQ(history.size(), 8u);
  for (size_t n = 0; n < history.size(); ++n) {
    const int64_t frame = history[n].fTime / kD;
    EXPECT_EQ(history[n].fDevice.Get() != nullptr, n + 1 == history.size()) << frame;
    EXPECT_EQ(history[n].fBGRA.Get() != nullptr, frame >= 13) << frame;
  }
  // The monitor's copy is the device's picture decompressed: the newest's
  // as a conversion of its device frame now gives it, the others' each a
  // picture of its own.
  zarn::SafePPix again = fPlayer->HardwareToBGRA(history.back().fDevice);
  int32_t rowBytes = 0, againRowBytes = 0;
  const uint8_t* newest = fPlayback.Pixels(history.back().fBGRA.Get(), &rowBytes);
  const uint8_t* converted = fPlayback.Pixels(again.Get(), &againRowBytes);
  ASSERT_NE(newest, nullptr);
  ASSERT_NE(converted, nullptr);
  ASSERT_EQ(rowBytes, againRowBytes);
  EXPECT_EQ(std::memcmp(newest, converted, static_cast<size_t>(rowBytes) * 486), 0);
  for (size_t n = 4; n + 1 < history.size(); ++n) {
    const uint8_t* older = fPlayback.Pixels(history[n].fBGRA.Get(), &rowBytes);
    ASSERT_NE(older, nullptr);
    EXPECT_NE(std::memcmp(older, newest, static_cast<size_t>(rowBytes) * 486), 0) << n;
  }
  // Nothing new: nothing converted again.
  const size_t live = fPlayback.LiveFrames();
  fPlayer->ConvertAhead();
  EXPECT_EQ(fPlayback.LiveFrames(), live);
  again.Reset();
  history.clear();
  Drain();
  Finish();
}

TEST_F(PumpTest, AtHalfSpeedEachPictureShowsOnTwoDeviceFrames) {
  OpenPlaying({0, 100 * kD, 10 * kD, false, 0.5f});
  for (int n = 0; n < 8; ++n) Pass(1);
  // The first picture once more for its lead frame.
  const std::vector<int64_t> expected{10, 10, 10, 11, 11, 12, 12, 13};
  EXPECT_EQ(fShown, expected);
  Drain();
  Finish();
}

TEST_F(PumpTest, DroppedFramesWithADeckAreReportedThroughTheHostCallbacks) {
  OpenActive();
  fPlayback.SetRenderFormat(HostPixelFormat("v210"));
  fPlayback.SetRenderAnswer(PlaybackHost::RenderAnswer::kNever);
  // A deck handle without export to tape: the device-control suite is not
  // asked to start, but late frames count.
  zarn::PlayRangeRecord record{0, 100 * kD, 10 * kD, 0, 1.0f, 0, 77};
  ASSERT_EQ(fPlayer->PrepareToPlay(&record), 0);
  ASSERT_EQ(fPlayer->Play(10 * kD), 0);
  EXPECT_EQ(fPlayback.CallsOf("Premiere Playmod Device Control Suite 1", 2), 0);
  // Enough passes for the frame on the output to change past the pipeline.
  for (int n = 0; n < fPlayer->GetPipelineDepth() + 2; ++n) Pass(1);
  EXPECT_GE(fPlayer->GetDroppedFrames(), 1);
  fPlayer->Idle();
  const auto reported = fPlayback.CallsAt(PlaybackHost::kCallbacksName, kCallbackReportDroppedFrames);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(+reported.back().fPlaybackID, kPlaybackID);
  EXPECT_EQ(reported.back().fArgs[0], fPlayer->GetDroppedFrames());
  zarn::PositionRecord position{};
  fPlayer->GetPosition(&position);
  EXPECT_EQ(+position.fPlaying, 1) << "no export on a deck: the playback goes on";
  Drain();
  Finish();
}

TEST_F(PumpTest, AudioOffItsASIODriverIsWarnedAboutOnceAndItsSoundStartsAtOnce) {
  platform::ui::testing::ScriptedMessageBoxes boxes;
  UseDevice(Family::kPCI);
  // A software ID no other case plays on: the warning is once per process,
  // so a repeat of the case in the same process is warned no more.
  static bool warnedInThisProcess = false;
  const size_t warnings = warnedInThisProcess ? 0 : 1;
  fDevice->softwareID = 1;
  ASSERT_EQ(Open({720, 486, Code("v210"), 30000, 1001, 2, 10, 11}), 0);
  fPlayer->Activate(true);
  ASSERT_TRUE(fPlayer->IsActivated());
  fPlayback.SetRenderFormat(HostPixelFormat("v210"));
  fPlayback.SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
  const std::string audio = "Premiere Playmod Audio Suite 2";
  for (int playback = 0; playback < 2; ++playback) {
    ASSERT_EQ(Prepare({0, 100 * kD, 10 * kD, false, 1.0f}), 0);
    ASSERT_EQ(fPlayer->Play(10 * kD), 0);
    EXPECT_EQ(fPlayer->GetASIOState(), 3) << "no sync to wait for";
    EXPECT_EQ(fPlayback.CallsOf(audio, kAudioStart), playback + 1);
    EXPECT_EQ(fPlayer->GetLeadFrames(), 1) << "two buffers of the device (256 samples at 48000 Hz)";
    Drain();
    fPlayer->Stop();
  }
  ASSERT_EQ(boxes.Boxes().size(), warnings)
      << (warnings ? "the second playback is not warned again" : "the device was warned about before in this process");
  warnedInThisProcess = true;
  if (warnings) {
    const auto& box = boxes.Boxes()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.caption, u"ZARN Video");
    EXPECT_EQ(box.style, 0x50030u);
    AudioClassPtr device = fPlayer->GetAudioDevice();
    ASSERT_NE(device.get(), nullptr);
    EXPECT_EQ(box.text, u"Audio and video cannot be synchronized with the current audio device.\n\nSelect \"" +
                            device->GetASIODriverDisplayName() +
                            u"\" as the default device in the \"Audio Hardware\" preferences page.");
  }
  Finish();
}

namespace {

// Whether a device frame's line-21 lines carry the packet: the same lines
// as a frame of the format that was given just these four bytes.
bool CarriesLine21(TestVideoMode& mode, unsigned index, std::vector<uint8_t> packet) {
  const TestVideoFrame* frame = mode.FrameAt(index);
  if (!frame) return false;
  const VideoFormat format = mode.GetFormat();
  std::vector<uint8_t> slot(TestVideoFrame::SlotBytes(format));
  TestVideoFrame reference(format, slot.data(), 0);
  reference.WriteLine21Caption(packet.data(), static_cast<unsigned long>(packet.size()));
  // 486-line 'v210' pictures: the two caption lines are the picture's
  // second and third.
  const size_t line = static_cast<size_t>(format.Width()) * 16 / 6;
  return std::memcmp(frame->GetFramePtr() + line, reference.GetFramePtr() + line, 2 * line) == 0;
}

}  // namespace

TEST_F(PumpTest, CaptionsAreWrittenWhenDueAndErasedOnceWhenTheyStop) {
  OpenActive();
  fPlayback.SetRenderFormat(HostPixelFormat("v210"));
  fPlayback.SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
  fPlayback.SetHasCaptions(true);
  // CC1 in the first field and CC3 in the second, each a control code
  // followed by characters.
  const std::vector<uint8_t> shown{0x14, 0x20, 0x15, 0x20};
  fPlayback.SetCaptionPackets(true, {{11 * kD, shown}, {15 * kD, shown}});
  const std::vector<uint8_t> nothing{0x80, 0x80, 0x80, 0x80};
  const std::vector<uint8_t> erase{0x94, 0x2C, 0x15, 0x2C};
  ASSERT_EQ(Prepare({0, 100 * kD, 10 * kD, false, 1.0f}), 0);
  ASSERT_EQ(fPlayer->Play(10 * kD), 0);
  ASSERT_TRUE(fPlayer->HasCaptions());
  TestVideoMode& mode = Mode();
  ASSERT_EQ(Queued(), (std::vector<int64_t>{10, 10, 11, 12, 13}));
  std::vector<unsigned> queue(mode.Output().begin(), mode.Output().end());
  EXPECT_TRUE(CarriesLine21(mode, queue[0], nothing));
  EXPECT_TRUE(CarriesLine21(mode, queue[1], nothing)) << "the lead frame's repeat";
  EXPECT_TRUE(CarriesLine21(mode, queue[2], shown)) << "due at 11";
  EXPECT_TRUE(CarriesLine21(mode, queue[3], erase)) << "CC1 and CC3 erased";
  EXPECT_TRUE(CarriesLine21(mode, queue[4], nothing)) << "erased once";
  Pass(1);  // 14, which was there at once
  // From 16 on the editor is late.
  fPlayback.SetRenderAnswer(PlaybackHost::RenderAnswer::kNever);
  Pass(1);  // 15 with its captions
  EXPECT_EQ(fPlayer->GetCaptionChannels().Flags(), 0x5u);
  for (int n = 0; n < 4 && fPlayback.CallsOf(kRender4, kRenderCancelOne) == 0; ++n) Pass(1);
  ASSERT_EQ(fPlayback.CallsOf(kRender4, kRenderCancelOne), 1) << "16 dropped";
  queue.assign(mode.Output().begin(), mode.Output().end());
  const std::vector<int64_t> queued = Queued();
  ASSERT_GE(queued.size(), 2u);
  ASSERT_EQ(queued[queued.size() - 2], 15);
  ASSERT_EQ(queued.back(), 15) << "15 again in 16's place";
  EXPECT_TRUE(CarriesLine21(mode, queue[queue.size() - 2], shown));
  EXPECT_TRUE(CarriesLine21(mode, queue.back(), nothing)) << "a repeat is not erased";
  EXPECT_EQ(fPlayer->GetCaptionChannels().Flags(), 0x5u);
  // Stopped, a still elsewhere erases what showed, and a clean still
  // follows at once.
  Drain();
  fPlayer->Stop();
  fPlayback.SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
  const size_t before = mode.Output().size();
  fPlayer->SetPosition(30 * kD);
  ASSERT_EQ(mode.Output().size(), before + 2);
  EXPECT_TRUE(CarriesLine21(mode, mode.Output()[before], erase));
  EXPECT_TRUE(CarriesLine21(mode, mode.Output()[before + 1], nothing));
  EXPECT_EQ(fPlayer->GetCaptionChannels().Flags(), 0u);
  Drain();
  Finish();
}

namespace {

// A device frame that keeps the ancillary packets written into it.
class AncillaryFrame : public VideoFrame {
 public:
  explicit AncillaryFrame(const VideoFormat& format) : VideoFrame(format) {}
  void ReadFromBuffer(const void*, unsigned long, unsigned long) override {}
  void WriteVANCCaption(uint8_t did, uint8_t sdid, uint8_t count, uint8_t, const uint8_t* data) override {
    fPackets.push_back({did, sdid, count});
    fPackets.back().insert(fPackets.back().end(), data, data + count);
  }
  std::vector<std::vector<uint8_t>> fPackets;
};

}  // namespace

TEST_F(PumpTest, AnAncillaryPacketIsWrittenWithItsCountByteWhenDue) {
  OpenActive();
  fPlayback.SetHasCaptions(true);
  // A caption distribution packet (DID 0x61, SDID 0x01) of three bytes, and
  // one whose count claims more bytes than it has.
  fPlayback.SetCaptionPackets(false, {{11 * kD, {0x61, 0x01, 0x03, 0x96, 0x69, 0x55}},
                                      {12 * kD, {0x61, 0x01, 0x09, 0x96, 0x69}}});
  zarn::CaptionRecord& ancillary = fPlayer->AncillaryCaptions();
  // The test family's device carries no ancillary data of its own.
  ancillary.fEnabled = true;
  fPlayer->FetchCaptions(ancillary, 10 * kD);
  ASSERT_EQ(+ancillary.fTime, 11 * kD);
  AncillaryFrame frame(fPlayer->GetHardwareFormat());
  const char pixels[4] = {};
  fPlayer->FillDeviceFrame(frame, pixels, 0, 10 * kD, true);
  EXPECT_TRUE(frame.fPackets.empty()) << "not due yet";
  fPlayer->FillDeviceFrame(frame, pixels, 0, 11 * kD, false);
  EXPECT_TRUE(frame.fPackets.empty()) << "captions not due (a lead frame, another speed)";
  fPlayer->FillDeviceFrame(frame, pixels, 0, 11 * kD, true);
  ASSERT_EQ(frame.fPackets.size(), 1u);
  EXPECT_EQ(frame.fPackets[0], (std::vector<uint8_t>{0x61, 0x01, 0x03, 0x96, 0x69, 0x55}));
  fPlayer->FetchCaptions(ancillary, 11 * kD);
  ASSERT_EQ(+ancillary.fTime, 12 * kD);
  fPlayer->FillDeviceFrame(frame, pixels, 0, 12 * kD, true);
  EXPECT_EQ(frame.fPackets.size(), 1u) << "a packet shorter than its count is not written";
  fPlayer->FetchCaptions(ancillary, 12 * kD);
  EXPECT_EQ(+ancillary.fTime, zarn::kNoCaptionTime) << "no more packets";
  Finish();
}

namespace {

// Asks for the cancel at once: an export set up this way keeps its
// record-in frame and ends in the cancelled state without the deck cueing.
class CancellingExport : public zarn::Sony9PinMaster::ExportToTapeClient {
 public:
  bool ShouldCancel() override { return true; }
};

}  // namespace

// During an export the device shows the first picture again and again
// while the deck runs up to the record-in frame, its lead frames kept for
// later; once the pictures ahead of it and the deck's position reach the
// record-in frame, the playback starts and frame follows frame. A
// cancelled export ends the playback at the next position query.
TEST_F(PumpTest, AnExportHoldsTheFirstPictureUntilTheDeckReachesTheRecordInFrame) {
  OpenActive();
  fPlayback.SetRenderFormat(HostPixelFormat("v210"));
  fPlayback.SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
  // The deck on the device's port, answering once, at frame 0.
  auto deck = std::make_unique<zarn::Sony9PinMaster>(kPCIFamilyMask);
  const int blocked = platform::Clock::BlockedThreads();
  ASSERT_TRUE(deck->Open());
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(blocked + 1));
  const uint8_t ack[] = {0x10, 0x01, 0x11};
  fDevice->QueuePortRead(std::vector<uint8_t>(std::begin(ack), std::end(ack)));
  for (int ms = 0; ms < 3; ++ms) {
    platform::Clock::AdvanceMs(1);
    platform::Clock::WaitForMachineThreadsAsleep(2000);
  }
  ASSERT_EQ(deck->GetStatusText(), UString()) << "the deck answered";
  ASSERT_EQ(deck->GetCurrentFrame(), 0u);
  CancellingExport cancel;
  ASSERT_EQ(deck->StartExportToTape(1, 150, 1000, 150, &cancel), UString(u"Canceled"));
  zarn::Sony9PinMaster::SetRateInfo(deck->GetConfig(), 25, false);
  zarn::PlayRangeRecord record{0, 100 * kD, 10 * kD, 0, 1.0f, 1, 42};
  ASSERT_EQ(fPlayer->PrepareToPlay(&record), 0);
  EXPECT_NEAR(deck->GetFrameRate(), 30000.0 / 1001, 1e-9) << "the playback's rate told to the deck";
  ASSERT_EQ(fPlayer->Play(10 * kD), 0);
  ASSERT_TRUE(fPlayer->IsDeviceActive());
  EXPECT_EQ(fPlayer->GetDeviceLatency(), 2) << "the configuration's frames before the output, not the mode's delay";
  const int32_t lead = fPlayer->GetLeadFrames();
  ASSERT_GE(lead, 1);
  EXPECT_TRUE(fPlayer->IsExportPending());
  const size_t held = Queued().size();
  ASSERT_GE(held, 3u);
  EXPECT_EQ(Queued(), std::vector<int64_t>(held, 10)) << "the first picture only";
  auto firstPictureRequests = [&] {
    size_t n = 0;
    for (const auto& [time, repeat] : Requested()) n += time == 10 * kD;
    return n;
  };
  for (int n = 0; n < 3; ++n) Pass(1);
  EXPECT_EQ(fShown, std::vector<int64_t>(3, 10));
  EXPECT_EQ(Queued(), std::vector<int64_t>(held, 10));
  EXPECT_EQ(firstPictureRequests(), 1u) << "nothing used up while the deck runs up, no lead frame either";
  EXPECT_TRUE(fPlayer->IsExportPending());
  // The next pass finds one frame less queued: the picture sent then
  // shows after those, the device's latency, and itself with its lead
  // frames. One frame more on the deck's way: still held.
  const auto ahead = static_cast<uint32_t>(lead + 1 + fPlayer->GetDeviceLatency() + static_cast<int32_t>(held) - 1);
  ASSERT_EQ(deck->StartExportToTape(1, 150, ahead + 1, 150, &cancel), UString(u"Canceled"));
  Pass(1);
  EXPECT_TRUE(fPlayer->IsExportPending());
  EXPECT_EQ(Queued(), std::vector<int64_t>(held, 10));
  ASSERT_EQ(deck->StartExportToTape(1, 150, ahead, 150, &cancel), UString(u"Canceled"));
  Pass(1);
  EXPECT_FALSE(fPlayer->IsExportPending());
  EXPECT_EQ(fPlayer->GetASIOState(), 3);
  // What the device held, the picture that started, its lead frames, then
  // the timeline frame after frame.
  const size_t tens = 5 + (held - 1) + 1 + static_cast<size_t>(lead);
  for (int n = 0; n < 40 && fShown.size() < tens + 5; ++n) Pass(1);
  std::vector<int64_t> expected(tens, 10);
  for (int64_t f = 11; f <= 15; ++f) expected.push_back(f);
  EXPECT_EQ(fShown, expected);
  EXPECT_EQ(fPlayer->GetDroppedFrames(), 0);
  // The export was cancelled on the deck: the next position query stops
  // (the device plays out what it holds, so that the stop's still finds a
  // free frame).
  Drain();
  zarn::PositionRecord position{};
  fPlayer->GetPosition(&position);
  EXPECT_EQ(+position.fPlaying, 0);
  EXPECT_EQ(fPlayer->GetPlayState(), 0);
  EXPECT_FALSE(fPlayer->HasIOThread());
  EXPECT_GE(fPlayback.CallsOf("Premiere Playmod Device Control Suite 1", 3), 1) << "the deck's stop call";
  deck.reset();
  Finish();
}

TEST(ExportStartTest, TheDeckStartsThePlaybackOnceItsPositionAndThePicturesAheadReachTheRecordIn) {
  struct Case {
    double frameRate;
    int32_t lead, latency;
    uint64_t queued;
    uint32_t deck, recordIn;
    bool reached;
  };
  const Case cases[] = {
      {29.97, 1, 3, 2, 993, 1000, true},    // 1 + 1 + 3 + 2 + 993 = 1000
      {29.97, 1, 3, 2, 992, 1000, false},
      {29.97, 0, 0, 0, 0, 1, true},         // the picture itself
      {25, 2, 4, 1, 0, 500, false},
      {30, 1, 3, 2, 993, 1000, true},       // 30 counts frames, not pairs
      {30.01, 1, 3, 2, 993, 1000, true},    // within 0.02 of 30
      {59.94, 1, 3, 2, 496, 1000, false},   // pairs: 7 + 993 < 2000
      {59.94, 1, 3, 2, 996, 1000, true},    // 7 + 1993 = 2000
      {59.94, 1, 3, 2, 995, 1000, false},
      {50, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, true},  // no wrap at the top
  };
  for (const Case& c : cases)
    EXPECT_EQ(zarn::ExportReachesRecordIn(c.frameRate, c.lead, c.latency, c.queued, c.deck, c.recordIn), c.reached)
        << c.frameRate << " deck " << c.deck << " in " << c.recordIn;
}

TEST(AVSyncTest, TwoAudioBuffersOfLeadAndTheirDelayInSamples) {
  struct Case {
    double sampleRate;
    int32_t bufferSize;
    double frameRate;
    int32_t extraLatency;
    int32_t lead, delay;
  };
  const Case cases[] = {{48000, 512, 29.97, 0, 1, 1601},
                        {48000, 512, 59.94, 0, 2, 1601},
                        {96000, 512, 29.97, 0, 1, 3203},
                        {44100, 1024, 25, 64, 2, 3592}};
  for (const Case& c : cases) {
    const int32_t lead = zarn::AVSyncLeadFrames(c.sampleRate, c.bufferSize, c.frameRate);
    EXPECT_EQ(lead, c.lead) << c.sampleRate << " " << c.bufferSize << " " << c.frameRate;
    EXPECT_EQ(zarn::AVSyncDelaySamples(lead, c.frameRate, c.sampleRate, c.extraLatency), c.delay)
        << c.sampleRate << " " << c.bufferSize << " " << c.frameRate;
  }
}

TEST_F(PipelineTest, WithoutTheInterfacesASIOTheSoundStartsAtOnceAndFollowsSpeedAndScrubbing) {
  OpenActive();
  // No stills: the test device's ring would fill, and a still waits for a
  // free frame on a clock that stands.
  fPlayer->SetDeviceOutput(0, 1);
  const std::string audio = "Premiere Playmod Audio Suite 2";
  ASSERT_EQ(Prepare({2 * kD, 40 * kD, 5 * kD, true, 1.0f}), 0);
  ASSERT_EQ(fPlayer->Play(5 * kD), 0);
  EXPECT_EQ(fPlayer->GetASIOState(), 3);
  ASSERT_EQ(fPlayback.CallsOf(audio, kAudioStart), 1);
  EXPECT_EQ(+fPlayback.AudioStartRange().fIn, 2 * kD);
  EXPECT_EQ(+fPlayback.AudioStartRange().fOut, 40 * kD);
  EXPECT_EQ(+fPlayback.AudioStartRange().fStart, 5 * kD);
  EXPECT_EQ(+fPlayback.AudioStartRange().fLoop, 1);
  EXPECT_EQ(fPlayback.AudioStartSpeed(), 1.0f);
  fPlayer->StartAudio(0, 1, 1, 0, 1.0f);
  EXPECT_EQ(fPlayback.CallsOf(audio, kAudioStart), 1) << "armed once per playback";
  fPlayer->SetSpeed(-2.0f);
  EXPECT_EQ(fPlayback.AudioSpeedValue(), -2.0f);
  EXPECT_EQ(fPlayer->GetSpeed(), -2.0);
  const int stopsBefore = fPlayback.CallsOf(audio, kAudioStop);
  fPlayer->Stop();
  EXPECT_EQ(fPlayback.CallsOf(audio, kAudioStop), stopsBefore + 1);
  EXPECT_EQ(fPlayer->GetASIOState(), 0);
  fPlayer->SetSpeed(0.5f);
  EXPECT_EQ(fPlayback.CallsOf(audio, kAudioSpeed), 1) << "no speed while stopped";

  fPlayback.ClearCalls();
  fPlayer->BeginAudioScrub();
  fPlayer->BeginAudioScrub();
  const auto prepared = fPlayback.CallsAt(audio, kAudioPrepare);
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_EQ(prepared[0].fArgs, (std::vector<int64_t>{1})) << "prepared for scrubbing";
  EXPECT_EQ(+fPlayback.AudioStartRange().fOut, 1);
  fPlayer->SetPosition(9 * kD);
  EXPECT_EQ(fPlayback.CallsOf(audio, kAudioScrub), 1);
  fPlayer->EndAVSync();
  EXPECT_FALSE(fPlayer->IsAudioScrubbing());
  EXPECT_EQ(fPlayback.CallsOf(audio, kAudioStop), 1);
  fPlayer->SetPosition(10 * kD);
  EXPECT_EQ(fPlayback.CallsOf(audio, kAudioScrub), 1);
  Finish();
}

namespace {

// A shown top-level window whose client area is w x h, painting nothing of
// its own: the editor's program monitor.
HWND MonitorWindow(int w, int h) {
  platform::ui::EnsureQtWindowSystem();
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        return 0;
      }
      return DefWindowProcW(hwnd, message, wParam, lParam);
    };
    windowClass.lpszClassName = u"ZarnProgramMonitor";
    return RegisterClassExW(&windowClass) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, u"ZarnProgramMonitor", u"Program", WS_POPUP | WS_VISIBLE, 30, 30, w, h, nullptr, nullptr,
                         nullptr, nullptr);
}

}  // namespace

TEST(MonitorPictureTest, TheCompositeDisplayShowsTheCroppedFrameAndItsSafeAreas) {
  constexpr uint32_t kGreen = 0xFF00FF00u, kRed = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;
  for (const bool imageProcessing : {false, true}) {
    SCOPED_TRACE(imageProcessing ? "scaled by the editor's image processing" : "stretched by the window system");
    PremiereHost host;
    std::set<std::string> withheld;
    if (!imageProcessing) withheld.insert("Premiere Image Processing Suite 1");
    PlaybackHost playback(host, withheld);
    host.GetStandardParms().fInterfaceVersion = 1100;
    {
      // Without a device the output is the sequence's size.
      Player player(kPCIFamilyMask);
      PlayerOpenRecord record{};
      record.fRateNumerator = 30000;
      record.fRateDenominator = 1001;
      record.fPlaybackID = kPlaybackID;
      record.fWidth = 720;
      record.fHeight = 480;
      record.fAspectNumerator = record.fAspectDenominator = 1;
      record.fCodec = Code("2vuy");
      ASSERT_EQ(player.Open(&host.GetStandardParms(), &record), 0);
      ASSERT_EQ(player.GetOutputWidth(), 720);
      HWND window = MonitorWindow(400, 300);
      ASSERT_NE(window, nullptr);
      const zarn::MonitorWindowRecord monitor{window, 0, 0, 400, 300};
      player.SetMonitorWindow(&monitor);
      // The editor makes its overlay when asked to, and has one from then on.
      player.Refresh();
      ASSERT_EQ(playback.CallsOf("MediaCore Playmod Overlay Suite 1", kOverlayCreate), 1);
      EXPECT_EQ(playback.CallsAt("MediaCore Playmod Overlay Suite 1", kOverlayCreate)[0].fArgs,
                (std::vector<int64_t>{720, 480, 400, 300}));
      player.Refresh();
      EXPECT_EQ(playback.CallsOf("MediaCore Playmod Overlay Suite 1", kOverlayCreate), 1);
      // The frame's rows lie bottom-up: green in the crop's part of it
      // (x 180 to 540, rows 120 to 360 from the bottom), red around.
      PPixHand frame = playback.NewFrame(720, 480, HostPixelFormat("bgra"));
      int32_t rowBytes = 0;
      uint8_t* pixels = playback.Pixels(frame, &rowBytes);
      for (int32_t row = 0; row < 480; ++row)
        for (int32_t x = 0; x < 720; ++x) {
          const uint32_t value = x >= 180 && x < 540 && row >= 120 && row < 360 ? kGreen : kRed;
          std::memcpy(pixels + row * rowBytes + 4 * x, &value, 4);
        }
      const float crop[4] = {0.25f, 0.25f, 0.75f, 0.75f};
      player.SetCrop(crop);
      player.PushFrame(frame, 1);
      auto shown = platform::ui::testing::WindowPixels::Capture(window, "cropped");
      ASSERT_EQ(shown.Width(), 400);
      for (const auto& [x, y] : {std::pair{0, 0}, {399, 0}, {15, 299}, {399, 299}, {200, 150}})
        EXPECT_EQ(shown.At(x, y) | 0xFF000000u, kGreen) << x << ", " << y << ": the crop fills the monitor";
      // On a frame of the editor's own the overlay is drawn too: its square
      // in the frame's first rows, the bottom ones.
      EXPECT_EQ(shown.At(2, 297) | 0xFF000000u, imageProcessing ? kWhite : kGreen);
      const auto overlays = playback.CallsAt("MediaCore Playmod Overlay Suite 1", kOverlayDraw);
      ASSERT_EQ(overlays.size(), imageProcessing ? 1u : 0u);
      if (imageProcessing)
        EXPECT_EQ(overlays[0].fArgs, (std::vector<int64_t>{-1, 180, 120, 540, 360, 400, 300}))
            << "the crop in sequence pixels";
      // The whole picture with both safe areas: 10 % and 20 % of it.
      const float whole[4] = {0, 0, 1, 1};
      player.SetCrop(whole);
      const zarn::SafeAreaRecord areas{1, 10, 10, 1, 20, 20};
      player.SetSafeAreas(&areas);
      shown = platform::ui::testing::WindowPixels::Capture(window, "safe areas");
      EXPECT_EQ(shown.At(5, 5) | 0xFF000000u, kRed);
      EXPECT_EQ(shown.At(200, 100) | 0xFF000000u, kGreen);
      EXPECT_EQ(shown.At(20, 100) | 0xFF000000u, kWhite) << "the first area's left edge";
      EXPECT_EQ(shown.At(40, 100) | 0xFF000000u, kWhite) << "the second area's left edge";
      EXPECT_NE(shown.At(30, 100) | 0xFF000000u, kWhite);
      EXPECT_EQ(shown.At(200, 15) | 0xFF000000u, kWhite) << "the first area's top edge";
      EXPECT_EQ(shown.At(16, 150) | 0xFF000000u, kWhite) << "its tick across the left side";
      EXPECT_NE(shown.At(36, 150) | 0xFF000000u, kWhite) << "the second has none";
      EXPECT_EQ(playback.CallsOf("Premiere Image Processing Suite 1", kImageProcessingScale), imageProcessing ? 2 : 0);
      player.Close();
      DestroyWindow(window);
      playback.Dispose(frame);
    }
    playback.CheckFramesDisposed("the instance's close");
    EXPECT_TRUE(host.Faults().empty()) << host.Faults().front();
  }
}

TEST(MonitorGeometryTest, TheCropPicksTheSourceAndSafeAreasSitInsideTheMonitor) {
  struct Source {
    float crop[4];
    int32_t outputWidth, outputHeight, displayWidth, displayHeight;
    int32_t x0, y0, x1, y1;
  };
  const Source sources[] = {{{0.25f, 0.25f, 0.75f, 0.75f}, 720, 480, 720, 480, 180, 120, 540, 360},
                            {{0, 0, 1, 1}, 720, 480, 720, 436, 0, 22, 720, 458},
                            {{0.1f, 0, 1, 0.5f}, 720, 480, 654, 480, 33 + 65, 240, 33 + 654, 480}};
  for (const Source& c : sources) {
    const zarn::MonitorRect r =
        zarn::MonitorSourceRect(c.crop, c.outputWidth, c.outputHeight, c.displayWidth, c.displayHeight);
    EXPECT_EQ((std::vector<int32_t>{r.fX0, r.fY0, r.fX1, r.fY1}), (std::vector<int32_t>{c.x0, c.y0, c.x1, c.y1}))
        << c.crop[0] << " " << c.crop[1] << " " << c.displayWidth << " x " << c.displayHeight;
  }
  const float whole[4] = {0, 0, 1, 1};
  const zarn::GuideRect first = zarn::SafeAreaRect(whole, 400, 300, 10, 10);
  const zarn::GuideRect second = zarn::SafeAreaRect(whole, 400, 300, 20, 20);
  EXPECT_FLOAT_EQ(first.fX, 20);
  EXPECT_FLOAT_EQ(first.fWidth, 360);
  EXPECT_FLOAT_EQ(first.fY, 15);
  EXPECT_FLOAT_EQ(second.fX, 40);
  EXPECT_FLOAT_EQ(second.fWidth, 320);
  // Cropped to the right half, the guides stretch with the picture.
  const float right[4] = {0.5f, 0, 1, 1};
  const zarn::GuideRect cropped = zarn::SafeAreaRect(right, 400, 300, 10, 10);
  EXPECT_FLOAT_EQ(cropped.fX, -400 + 40);
  EXPECT_FLOAT_EQ(cropped.fWidth, 720);
}

TEST_F(PipelineTest, ScopesAreTheEditorsFromTheCurrentFrameOrAnAlphaRender) {
  OpenActive();
  fPlayer->SetDeviceOutput(0, 1);
  int window = 0;
  zarn::MonitorWindowRecord monitor{&window, 0, 0, 320, 240};
  fPlayer->SetMonitorWindow(&monitor);
  fPlayer->SetPosition(4 * kD);
  const auto display = [this](int32_t type) {
    uint8_t record[116] = {};
    std::memcpy(record, &type, sizeof(type));
    platform::ClearDebugOutput();
    fPlayer->SetDisplayType(record);
  };
  struct Case {
    int32_t type;
    const char* name;
    size_t scopes;  // scopes rendered so far
    std::vector<int64_t> modes;  // render-mode calls of the change
  };
  const Case cases[] = {{1, "Waveform", 1, {}}, {8, "Off", 1, {}}, {6, "Alpha", 2, {1, 0}},
                        {10, "Composite", 2, {}}, {0, "Vectorscope", 3, {}}};
  for (const Case& c : cases) {
    fPlayback.ClearCalls();
    display(c.type);
    EXPECT_NE(platform::DebugOutputText().find("Setting display type " + std::string(c.name)), std::string::npos)
        << platform::DebugOutputText();
    ASSERT_EQ(fPlayback.Scopes().size(), c.scopes) << c.name;
    if (c.type != 8 && c.type != 10) {
      EXPECT_EQ(fPlayback.Scopes().back(), (std::pair<int32_t, int64_t>(c.type, 4 * kD))) << c.name;
    }
    std::vector<int64_t> modes;
    for (const auto& call : fPlayback.CallsAt(kRender4, kRenderMode)) modes.push_back(call.fArgs[0]);
    EXPECT_EQ(modes, c.modes) << c.name;
    EXPECT_EQ(fPlayer->GetCurrentFrame().fBGRA.Get() == nullptr, c.type == 6) << c.name << ": no BGRA copy for alpha";
  }
  EXPECT_EQ(fPlayback.RenderMode(), 0) << "alpha mode ends";
  char expected[64];
  std::snprintf(expected, sizeof(expected), "[%4d] Setting display type Vectorscope", fPlayer->GetInstanceNumber());
  EXPECT_NE(platform::DebugOutputText().find(expected), std::string::npos) << platform::DebugOutputText();
  // A 200 x 200 monitor of a software-only instance is never drawn.
  fPlayer->SetSoftwareOnly(1);
  monitor.fWidth = monitor.fHeight = 200;
  fPlayer->SetMonitorWindow(&monitor);
  display(1);
  EXPECT_EQ(fPlayback.Scopes().size(), 3u);
  monitor.fWidth = 201;
  fPlayer->SetMonitorWindow(&monitor);
  display(1);
  EXPECT_EQ(fPlayback.Scopes().size(), 4u);
  Finish();
}
