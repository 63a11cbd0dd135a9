// The playback instance over the editor harness and the video library's
// test family: its suites, the device format it negotiates for each
// sequence, activation through the library's arbitration, and the
// selectors that change its settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/win32/debugapi.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/PlaybackSetting.h"
#include "plugins/premiere/Player.h"
#include "plugins/premiere/SafePPix.h"
#include "video/lib/VideoConfig.h"
#include "plugins/premiere/tests/CaptureTestDevices.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/testing/TestVideoService.h"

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
  EXPECT_EQ(fPlayback.Calls().back().fPlaybackID, kPlaybackID);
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
  EXPECT_EQ(formats.fWidth, 1920);
  EXPECT_GE(formats.fCount, 2);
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
  ASSERT_EQ(formats.fCount, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(std::vector<uint32_t>(formats.fFormats, formats.fFormats + formats.fCount), expected);
  EXPECT_EQ(formats.fWidth, 720);
  EXPECT_EQ(formats.fHeight, 486);
  fPlayer->Close();

  ASSERT_EQ(Open({640, 360, Code("avc1"), 30000, 1001, 2, 1, 1}), 0);
  fPlayer->GetPixelFormats(&formats);
  EXPECT_EQ(formats.fCount, 1);
  EXPECT_EQ(formats.fFormats[0], HostPixelFormat("bgra"));
  EXPECT_EQ(formats.fWidth, 640);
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
  EXPECT_EQ(query.fAnswer, -1) << "no list yet";
  fPlayer->BuildCutList();
  fPlayer->BuildCutList();
  fPlayer->QueryCutList(nullptr);
  fPlayer->QueryCutList(&query);
  EXPECT_EQ(query.fAnswer, 0) << "the instance's own media plays in real time";
  EXPECT_EQ(query.fNextBoundary, 1000);
  fPlayback.SetHostCutList(true);
  query.fAnswer = -1;
  fPlayer->QueryCutList(&query);
  EXPECT_EQ(query.fAnswer, -1) << "the host answered";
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
