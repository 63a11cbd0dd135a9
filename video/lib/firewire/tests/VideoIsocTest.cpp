// The FireWire video engine on a simulated interface: the FPGA
// configuration each mode needs and its upload rules, the engine's start
// with its link checks and register writes, device time as system time,
// the vertical-sync clients, and the restarts after format changes and
// bus resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/items/ResourceAccess.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window_system.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoLibrary.h"
#include "video/lib/firewire/CycleTime.h"
#include "video/lib/firewire/FPGAConfigurations.h"
#include "video/lib/firewire/FWApiBlock.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/firewire/FireWireVideoMode.h"
#include "video/lib/firewire/tests/FireWireConfigFixture.h"

namespace {

// A receive or transmit program over a small ring, as the engine drives
// the capture and playback programs.
class RingProgram : public zarnfw::NuDCLProgram {
 public:
  RingProgram(FireWireVideoIsoc& isoc, bool transmit, uint32_t entries)
      : fIsoc(isoc), fTransmit(transmit), fEntries(entries) {}
  // With more entries than the driver takes, it answers true all the same.
  bool Prepare() override {
    if (fIsoc.GetState() != zarnfw::kIsocStateOpen) return false;
    ++fPrepares;
    fIsoc.Setup(this, fTransmit, 480, 4 + 480 * 10, fEntries);
    return fEntries > 128 || fIsoc.GetState() == zarnfw::kIsocStateReady;
  }
  void IsocStateChanged(zarnfw::IsocState, zarnfw::IsocState) override {}
  void BufferComplete(uint32_t, uint32_t) override {}

  FireWireVideoIsoc& fIsoc;
  bool fTransmit;
  uint32_t fEntries;
  int fPrepares = 0;
};

// A mode of the engine with a program of its own: DV frames of the
// service's 525-line format.
class RingMode : public FireWireVideoMode {
 public:
  RingMode(FireWireVideoIsoc& isoc, bool capture) : FireWireVideoMode(isoc), fCapture(capture) {}
  ~RingMode() override { Stop(); }

  zarnfw::NuDCLProgram* GetProgram() override { return fProgram.get(); }
  void SetFormat(const VideoFormat&, double) override {}
  VideoFormat GetFormat() override {
    return VideoFormat(GetIsoc().GetConfig(), fourCC, VideoFormat::k525Lines | VideoFormat::kInterlaced);
  }
  double GetFrameRate() override { return 29.97; }
  unsigned long GetFrameDelay() override { return 0; }
  unsigned long GetBufferFrameCount() override { return 4; }
  bool GetPlaybackStatusFlag() override { return false; }
  void SetFlags(int) override {}
  int GetFlags() override { return 0; }
  unsigned long GetNumFramesReady() override { return 0; }
  std::unique_ptr<AutoFrame> GetFrame() override { return nullptr; }
  bool IsCapture() override { return fCapture; }
  bool PrepareStart(unsigned) override {
    fProgram = std::make_unique<RingProgram>(GetFireWireDevice(), !fCapture, fEntries);
    return true;
  }
  void Stopped() override {
    fProgram.reset();
    ++fStops;
  }
  VideoIsoc& Isoc() const { return GetIsoc(); }

 protected:
  bool DoReleaseFrame(VideoFrame&, bool, uint64_t*) override { return false; }

 public:
  bool fCapture;
  unsigned long fourCC = 0x64766320;  // 'dvc '
  uint32_t fEntries = 4;
  std::unique_ptr<RingProgram> fProgram;
  int fStops = 0;
};

class Counting : public FireWireVideoIsoc::VSyncCallbackClient {
 public:
  void VSyncCallback(unsigned long t) override { fTimes.push_back(t); }
  std::vector<unsigned long> fTimes;
};

// A configuration whose uploads and FPGA status a test scripts.
class ScriptedConfig : public FireWireVideoConfig {
 public:
  using FireWireVideoConfig::FireWireVideoConfig;
  unsigned long UploadConfig(unsigned long target, const void*, unsigned long) override {
    fTargets.push_back(target);
    return target == FireWireVideoIsoc::kUploadImage || target == FireWireVideoIsoc::kUploadDefault ? fImageAnswer : 0;
  }
  unsigned long ReadFPGAStatus() override { return fStatus; }
  std::vector<unsigned long> fTargets;
  unsigned long fImageAnswer = FireWireVideoIsoc::kUploadNoDefault;
  unsigned long fStatus = 0x0009;
};

class VideoIsocTest : public FireWireConfigFixture {
 protected:
  void SetUp() override {
    FireWireConfigFixture::SetUp();
    platform::ui::SetMessageBoxHandler([this](HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
      fBoxes.push_back({owner, std::u16string(text), std::u16string(caption), type});
      return IDOK;
    });
    WriteImages();
  }
  void TearDown() override {
    fModes.clear();
    fIsoc.reset();
    fConfigHold.reset();
    platform::ui::SetMessageBoxHandler(nullptr);
    FireWireConfigFixture::TearDown();
  }
  // The FPGA configuration files the build wrote, installed into the
  // library's resources folder as a setup would.
  void WriteImages() {
    Orvanta::ResourceAccess& resources = Orvanta::ResourceAccess::Instance();
    resources.Initialize(UString(u"Video\\Adobe Support"));
    resources.SetLanguage(Orvanta::LanguageCode());
    const UString folder = resources.GetResourcesFolder().GetPath();
    ASSERT_FALSE(folder.IsEmpty());
    for (const char* model : {"Quiven3", "Quiven4"}) {
      std::u16string sub = std::u16string(folder.c_str()) + u"\\";
      for (const char* p = model; *p; ++p) sub.push_back(static_cast<char16_t>(*p));
      SHCreateDirectoryExW(nullptr, sub.c_str(), nullptr);
      for (int i = 0; i < kFPGAConfigurationCount; ++i) {
        const FPGAConfiguration& row = FPGAConfigurations()[i];
        std::string name;
        for (const char16_t* p = row.name.c_str(); *p; ++p) name.push_back(static_cast<char>(*p));
        std::ifstream in(std::string(ZARN_FPGA_IMAGES_DIR) + "/" + model + "/" + name + ".bin", std::ios::binary);
        const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(image.size(), 8u) << model << " " << name;
        // The file names its own configuration.
        ASSERT_EQ(image.substr(0, 4), "ZFPG");
        ASSERT_EQ((uint32_t{static_cast<uint8_t>(image[6])} << 8) | static_cast<uint8_t>(image[7]), row.mask);
        ASSERT_TRUE(platform::WriteFileAtomically(
            platform::HostPath(sub + u"\\" + row.name.c_str() + u".bin"), image));
      }
    }
  }
  // A unit set up before (signed), so not playback-only.
  static void Signed(hardware::FwVideoNode& node) { node.SetRegister(768, 0x00000CA2); }
  void OpenIsoc(const std::string& words = "") {
    Open(36, Signed, words);
    fConfigHold = VideoConfigPtr(fConfig.release());
    fIsoc = std::make_unique<IsocHold>(fService->CreateVideoIsoc(fConfigHold, 10));
    ASSERT_NE(Isoc(), nullptr);
  }
  struct IsocHold {
    explicit IsocHold(VideoIsocPtr p) : ptr(p) {}
    VideoIsocPtr ptr;
  };
  FireWireVideoIsoc* Isoc() { return fIsoc ? dynamic_cast<FireWireVideoIsoc*>(fIsoc->ptr.get()) : nullptr; }
  FireWireVideoConfig* Config() { return fConfigHold.get()->GetFireWireVideoConfig(false); }
  RingMode& NewMode(bool capture) {
    fModes.push_back(std::make_unique<RingMode>(*Isoc(), capture));
    return *fModes.back();
  }
  bool Claim() {
    bool claimed = false;
    RunWhile([&] { claimed = Isoc()->Claim(); });
    return claimed;
  }
  bool StartMode(RingMode& mode, unsigned flags) {
    bool started = false;
    RunWhile([&] { started = mode.Start(flags); });
    return started;
  }
  bool Ensure(bool forMode) {
    bool done = false;
    RunWhile([&] {
      Orvanta::GlobalMutex::WithLock lock;
      done = Isoc()->EnsureFPGAConfig(forMode);
    });
    return done;
  }
  std::vector<uint32_t> UploadedCodes() {
    std::vector<uint32_t> codes;
    for (const auto& image : Node().Uploads())
      codes.push_back(image.size() >= 8 ? (uint32_t{image[4]} << 24 | uint32_t{image[5]} << 16 |
                                           uint32_t{image[6]} << 8 | image[7])
                                        : 0);
    return codes;
  }
  void LoadFPGA(uint32_t statusLow, uint32_t statusHigh) {
    Node().SetRegister(hardware::FwVideoNode::kFPGAStatusLow, statusLow);
    Node().SetRegister(hardware::FwVideoNode::kFPGAStatusHigh, statusHigh);
  }
  void Status(unsigned long s) {
    Orvanta::GlobalMutex::WithLock lock;
    Isoc()->StatusChanged(s);
  }

  struct Box {
    HWND owner;
    std::u16string text, caption;
    UINT type;
  };
  std::vector<Box> fBoxes;
  VideoConfigPtr fConfigHold;
  std::unique_ptr<IsocHold> fIsoc;
  std::vector<std::unique_ptr<RingMode>> fModes;
};

TEST_F(VideoIsocTest, TheServiceMakesAFireWireIsocThatClaimsTheIsocNode) {
  OpenIsoc();
  EXPECT_FALSE(Isoc()->IsClaimed());
  ASSERT_TRUE(Claim());
  EXPECT_TRUE(Isoc()->IsClaimed());
  EXPECT_EQ(Isoc()->GetIsocNode(), zarnfw::FindFireWireNodeOfType(35));
  EXPECT_EQ(Isoc()->GetState(), zarnfw::kIsocStateClosed);
  EXPECT_EQ(Reg(48) & 0xC0000000u, 0u) << "claimed with operation mode 0";
}

// The wanted configuration by mode, and the first row that covers it.
TEST_F(VideoIsocTest, EachModeWantsItsConfigurationAndTheFirstCoveringRowGoesUp) {
  OpenIsoc();
  ASSERT_TRUE(Claim());
  // Idle with the idle configuration loaded: nothing to do.
  LoadFPGA(0xC30C, 0);
  EXPECT_EQ(Isoc()->WantedFPGAConfig(), 0xC3u);
  EXPECT_TRUE(Ensure(true));
  EXPECT_TRUE(Node().Uploads().empty());

  struct Case {
    const char* what;
    bool capture;
    uint32_t formatCode;
    unsigned long input;
    uint32_t wanted;
    uint32_t uploaded;
  } cases[] = {
      {"SD DV playback", false, 0x0000, 0, 0x048, 0x068},
      {"HD-input DV capture", true, 0x0000, 5, 0x084, 0x084},
      {"SD-input uncompressed capture", true, 0x2000, 0, 0x041, 0x0C3},
      {"DVCPro HD playback", false, 0x5000, 0, 0x0A0, 0x0A8},
      {"uncompressed HD capture", true, 0x7000, 6, 0x180, 0x180},
      {"uncompressed HD playback", false, 0x7000, 0, 0x280, 0x280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadFPGA(0x0009, 0);
    RingMode& mode = NewMode(c.capture);
    if (c.capture) {
      Config()->GetFireWireCaptureConfigMode()->SetFormatCode(c.formatCode);
      Config()->SetInputSource(c.input, VideoConfig::kStoreOnly);
    } else {
      Config()->GetFireWirePlaybackConfigMode()->SetFormatCode(c.formatCode);
    }
    const size_t before = Node().Uploads().size();
    // Its start makes it the active mode and configures the FPGA for it.
    StartMode(mode, FireWireVideoIsoc::kNoMessageBoxes);
    EXPECT_EQ(Isoc()->WantedFPGAConfig(), c.wanted);
    const std::vector<uint32_t> codes = UploadedCodes();
    ASSERT_GT(codes.size(), before);
    EXPECT_EQ(codes.back(), c.uploaded);
    EXPECT_EQ(Node().LoadedFPGAConfiguration(), c.uploaded);
    mode.Stop();
  }
}

TEST_F(VideoIsocTest, AStatusBelowVersionTenCountsAsNothingLoaded) {
  OpenIsoc();
  ASSERT_TRUE(Claim());
  // Bits 8-23 name the idle configuration, but the version says none runs.
  LoadFPGA(0xC309, 0);
  EXPECT_TRUE(Ensure(true));
  EXPECT_EQ(UploadedCodes(), (std::vector<uint32_t>{0xC3}));
  EXPECT_EQ(Node().LoadedFPGAConfiguration(), 0xC3u);
  // Now loaded: a second call leaves it.
  EXPECT_TRUE(Ensure(true));
  EXPECT_EQ(Node().Uploads().size(), 1u);
}

// Every upload answered "no default stored", with the default image at
// hand: each attempt stores it, and the fourth follows a bus reset.
TEST_F(VideoIsocTest, AnUploadRefusedForWantOfADefaultIsTriedFourTimes) {
  Open(36, Signed);
  fConfig.reset();
  auto* scripted = new ScriptedConfig(*fService);
  fConfigHold = VideoConfigPtr(scripted);
  fIsoc = std::make_unique<IsocHold>(fService->CreateVideoIsoc(fConfigHold, 10));
  ASSERT_TRUE(Claim());
  RingMode& mode = NewMode(false);
  scripted->GetFireWirePlaybackConfigMode()->SetFormatCode(0);
  bool started = true;
  RunWhile([&] { started = mode.Start(FireWireVideoIsoc::kNoMessageBoxes); });
  EXPECT_FALSE(started) << "the FPGA could not be configured";
  using I = FireWireVideoIsoc;
  EXPECT_EQ(scripted->fTargets,
            (std::vector<unsigned long>{I::kUploadCancelDefault, I::kUploadImage, I::kUploadStoreDefault, I::kUploadImage,
                                        I::kUploadStoreDefault, I::kUploadImage, I::kUploadStoreDefault,
                                        I::kUploadBusReset, I::kUploadImage, I::kUploadStoreDefault}));

  // Answered, but the status never names the row: four plain attempts.
  scripted->fTargets.clear();
  scripted->fImageAnswer = 0;
  bool uploaded = true;
  RunWhile([&] {
    Orvanta::GlobalMutex::WithLock lock;
    uploaded = Isoc()->UploadFPGAWithRetry(I::kUploadImage, FPGAConfigurations()[1], "x", 1);
  });
  EXPECT_FALSE(uploaded);
  EXPECT_EQ(scripted->fTargets, (std::vector<unsigned long>{I::kUploadImage, I::kUploadImage, I::kUploadImage,
                                                            I::kUploadBusReset, I::kUploadImage}));
  // A status naming it ends at the first attempt, replaying the
  // remembered FPGA registers.
  scripted->fTargets.clear();
  scripted->fStatus = 0x6812;
  RunWhile([&] {
    Orvanta::GlobalMutex::WithLock lock;
    uploaded = Isoc()->UploadFPGAWithRetry(I::kUploadImage, FPGAConfigurations()[1], "x", 1);
  });
  EXPECT_TRUE(uploaded);
  EXPECT_EQ(scripted->fTargets, (std::vector<unsigned long>{I::kUploadImage}));
  EXPECT_FALSE(Isoc()->UploadFPGAWithRetry(I::kUploadImage, FPGAConfigurations()[1], nullptr, 0)) << "no data";
}

TEST_F(VideoIsocTest, AStartedCaptureWritesModeChannelAndStreamControl) {
  OpenIsoc(" speed=s400");
  ASSERT_TRUE(Claim());
  RingMode& mode = NewMode(true);
  Config()->GetFireWireCaptureConfigMode()->SetFormatCode(0);
  // The SD DV capture configuration runs already: no upload writes 20.
  LoadFPGA(0x440C, 0);
  const uint32_t streamWrites = Node().WritesTaken(20);
  ASSERT_TRUE(StartMode(mode, 0));
  EXPECT_TRUE(Node().Uploads().empty());
  EXPECT_EQ(Isoc()->GetStartError(), FireWireVideoIsoc::kStartErrorNone);
  EXPECT_EQ(Isoc()->GetState(), zarnfw::kIsocStateRunning);
  EXPECT_EQ(Reg(48) & 0xC0000000u, 0x40000000u);
  ASSERT_LT(Isoc()->GetChannel(), 64);
  EXPECT_EQ(Reg(16) & 0x3F, static_cast<uint32_t>(Isoc()->GetChannel()));
  EXPECT_EQ(Reg(16) & 0x300, 0x200u) << "the speed code of S400";
  EXPECT_EQ(Node().WritesTaken(20), streamWrites + 2) << "0x10, then 1";
  EXPECT_EQ(Reg(20), 1u);
  EXPECT_TRUE(Node().Capturing());
  EXPECT_EQ(mode.fProgram->fPrepares, 1);

  mode.Stop();
  EXPECT_EQ(Reg(20), 2u);
  EXPECT_EQ(Isoc()->GetState(), zarnfw::kIsocStateOpen);
  EXPECT_EQ(Reg(48) & 0xC0000000u, 0u) << "conversion mode allowed: back to mode 0";
  EXPECT_FALSE(mode.IsActive());
}

TEST_F(VideoIsocTest, APlaybackStartWritesThePlaybackMode) {
  OpenIsoc(" speed=s400");
  ASSERT_TRUE(Claim());
  RingMode& mode = NewMode(false);
  Config()->GetFireWirePlaybackConfigMode()->SetFormatCode(0);
  ASSERT_TRUE(StartMode(mode, 0));
  EXPECT_EQ(Reg(48) & 0xC0000000u, 0x80000000u);
  EXPECT_TRUE(Node().Playing());
}

// A unit on a link slower than S400 (the machine description's speed,
// which the driver reports): the start fails with the speed box unless
// boxes are off; once the unit is on a faster link and the bus reset, the
// driver reads the speed again and the stream starts.
TEST_F(VideoIsocTest, ASlowLinkFailsWithTheSpeedBoxUnlessBoxesAreOffAndStartsOnceFaster) {
  OpenIsoc(" speed=s200");
  ASSERT_TRUE(Claim());
  EXPECT_EQ(Isoc()->GetSpeed(), 256u) << "S200";
  RingMode& mode = NewMode(true);
  Config()->GetFireWireCaptureConfigMode()->SetFormatCode(0);
  LoadFPGA(0x440C, 0);
  EXPECT_FALSE(StartMode(mode, FireWireVideoIsoc::kNoMessageBoxes));
  EXPECT_EQ(Isoc()->GetStartError(), FireWireVideoIsoc::kStartErrorFireWireConnection);
  EXPECT_TRUE(fBoxes.empty());
  mode.Stop();
  EXPECT_FALSE(StartMode(mode, 0));
  EXPECT_EQ(Isoc()->GetStartError(), FireWireVideoIsoc::kStartErrorFireWireConnection);
  ASSERT_EQ(fBoxes.size(), 1u);
  EXPECT_EQ(fBoxes[0].caption, u"FireWire Speed");
  EXPECT_EQ(fBoxes[0].owner, nullptr);
  EXPECT_EQ(fBoxes[0].type, static_cast<UINT>(MB_TOPMOST | MB_SETFOREGROUND | MB_ICONERROR));
  EXPECT_EQ(fBoxes[0].text.rfind(u"The Quiven4 is not compatible with the current FireWire connection.\n\n"
                                 u"The FireWire adapter may be too slow or a slower device may be connected.\n\n"
                                 u"Windows XP SP2 requires hotfix 885222, ",
                                 0),
            0u);
  EXPECT_FALSE(Node().StreamRunning());
  mode.Stop();
  // On an S400 link after a bus reset the driver answers the new speed.
  for (uint32_t slot : fSlots)
    std::static_pointer_cast<hardware::FireWireUnit>(fHardware.Find(slot))->SetLinkSpeed(4);  // the 1394 speed flag of S400
  fBuses->Reset1394();
  Drain();
  RunFor(50);
  // The program takes the engine again (its isoc opens anew and asks).
  RunWhile([&] { Isoc()->Unclaim(); });
  ASSERT_TRUE(Claim());
  EXPECT_EQ(Isoc()->GetSpeed(), 512u) << "read again after the reset";
  fBoxes.clear();
  EXPECT_TRUE(StartMode(mode, FireWireVideoIsoc::kNoMessageBoxes));
  EXPECT_EQ(Isoc()->GetStartError(), FireWireVideoIsoc::kStartErrorNone);
  EXPECT_TRUE(Node().Capturing());
  mode.Stop();
}

TEST_F(VideoIsocTest, AnS100LinkIsRefusedToo) {
  OpenIsoc(" speed=s100");
  ASSERT_TRUE(Claim());
  EXPECT_EQ(Isoc()->GetSpeed(), 0u) << "S100";
  RingMode& mode = NewMode(true);
  Config()->GetFireWireCaptureConfigMode()->SetFormatCode(0);
  LoadFPGA(0x440C, 0);
  EXPECT_FALSE(StartMode(mode, FireWireVideoIsoc::kNoMessageBoxes));
  EXPECT_EQ(Isoc()->GetStartError(), FireWireVideoIsoc::kStartErrorFireWireConnection);
  mode.Stop();
}

TEST_F(VideoIsocTest, TooLittleBandwidthFailsWithTheBandwidthBox) {
  OpenIsoc(" speed=s400");
  ASSERT_TRUE(Claim());
  // Every audio bank on at the highest rate: no room left for the video.
  Config()->WriteRegister(0xF0000C94, 0x0F0F);
  Config()->WriteRegister(0xF0000B14, 0x40);
  RingMode& mode = NewMode(true);
  ASSERT_TRUE(Config()->CheckFireWireBandwidth(512, 4096)) << "the set-up leaves too little";
  mode.fourCC = 0x32767579;  // '2vuy'
  EXPECT_FALSE(StartMode(mode, 0));
  EXPECT_EQ(Isoc()->GetStartError(), FireWireVideoIsoc::kStartErrorFireWireConnection);
  ASSERT_EQ(fBoxes.size(), 1u);
  EXPECT_EQ(fBoxes[0].caption, u"FireWire Bandwidth");
  EXPECT_EQ(fBoxes[0].text,
            u"There isn't enough FireWire bandwidth available for Quiven4 Video and the current configuration.");
}

// Another client owns the isoc node: nothing streams, and the start says
// so instead of reporting success.
TEST_F(VideoIsocTest, ANodeThatCannotBeOpenedFailsTheStart) {
  OpenIsoc(" speed=s400");
  ASSERT_TRUE(Claim());
  // Another client of the session holds the isochronous node.
  FWVideoApiStatus status{};
  const FWVideoRegistration registration{
      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&DriverClient::DispatchNotification)), 0, 0};
  const uint32_t other = RegisterFWVideoClient(&status, registration);
  ASSERT_NE(other, 0u);
  const uint32_t node = static_cast<uint32_t>(Isoc()->GetIsocNode());
  zarnfw::FWApiBlock(&status).U32(other).U32(node).Call(kFWVideoApiOpenIsoc);
  ASSERT_EQ(status.error, 0u);
  RingMode& mode = NewMode(true);
  EXPECT_FALSE(StartMode(mode, 0));
  EXPECT_EQ(Isoc()->GetStartError(), FireWireVideoIsoc::kStartErrorStarting);
  EXPECT_FALSE(mode.IsActive());
  EXPECT_FALSE(Node().StreamRunning());
  zarnfw::FWApiBlock(&status).U32(other).U32(node).Call(kFWVideoApiCloseIsoc);
  zarnfw::FWApiBlock(&status).U32(other).Call(kFWVideoApiUnregisterClient);
  // Free again: the same start goes through.
  mode.Stop();
  EXPECT_TRUE(StartMode(mode, 0));
  EXPECT_EQ(Isoc()->GetStartError(), FireWireVideoIsoc::kStartErrorNone);
}

// A program that claims to be prepared while its ring was refused: the
// engine sees the set-up never got ready and does not report a start.
TEST_F(VideoIsocTest, ASetUpThatNeverGetsReadyFailsTheStart) {
  OpenIsoc(" speed=s400");
  ASSERT_TRUE(Claim());
  RingMode& mode = NewMode(true);
  mode.fEntries = 200;  // more than the driver takes
  EXPECT_FALSE(StartMode(mode, 0));
  EXPECT_EQ(Isoc()->GetStartError(), FireWireVideoIsoc::kStartErrorStarting);
  EXPECT_FALSE(Node().StreamRunning());
  EXPECT_TRUE(fBoxes.empty());
}

TEST_F(VideoIsocTest, DeviceTimeWithinTheSecondBecomesCounterTime) {
  OpenIsoc();
  ASSERT_TRUE(Claim());
  EXPECT_EQ(Isoc()->TimestampToSystemTime(0xFFFFFFFF), 0u);
  const uint32_t now = Isoc()->GetCycleTime();
  LARGE_INTEGER before{};
  QueryPerformanceCounter(&before);
  // 0.6 s after the current cycle time within the second: 0.4 s before.
  const uint32_t later = zarnfw::AddTimestamp(now & 0x1FFFFFF, 4800u << 12);
  const uint64_t t = Isoc()->TimestampToSystemTime(later);
  const uint64_t expected = static_cast<uint64_t>(before.QuadPart) - NanosecondsToPerformanceTicks(400'000'000);
  EXPECT_NEAR(static_cast<double>(t), static_cast<double>(expected),
              static_cast<double>(NanosecondsToPerformanceTicks(2'000'000)));
  // 0.25 s after: after.
  const uint64_t soon = Isoc()->TimestampToSystemTime(zarnfw::AddTimestamp(now & 0x1FFFFFF, 2000u << 12));
  EXPECT_NEAR(static_cast<double>(soon),
              static_cast<double>(static_cast<uint64_t>(before.QuadPart) + NanosecondsToPerformanceTicks(250'000'000)),
              static_cast<double>(NanosecondsToPerformanceTicks(2'000'000)));
}

TEST_F(VideoIsocTest, VerticalSyncsReachEachListedClientThreeCyclesEarlier) {
  OpenIsoc();
  ASSERT_TRUE(Claim());
  Counting a, b;
  a.EnableVSyncCallback(Isoc(), true);
  a.EnableVSyncCallback(Isoc(), true);
  b.EnableVSyncCallback(Isoc(), true);
  auto vsync = [&](uint32_t address, uint32_t value) {
    Orvanta::GlobalMutex::WithLock lock;
    Isoc()->QuadletWritten(address, value);
  };
  // The unit's input pulled: it reports no lock.
  Node().SetInputSignal(false);
  Drain();
  auto status = [&] {
    Orvanta::GlobalMutex::WithLock lock;
    return Config()->GetStatus();
  };
  ASSERT_TRUE(Until([&] { return !(status() & VideoConfig::kStatusGenlocked); }));
  vsync(8, 0x00123456);
  EXPECT_TRUE(a.fTimes.empty()) << "no genlock: no callbacks";
  // Plugged again, it locks two frames later and says so.
  Node().SetInputSignal(true);
  RunFor(100);
  ASSERT_TRUE(status() & VideoConfig::kStatusGenlocked);
  vsync(8, 0x0E123456);
  vsync(12, 0x00123456);  // not the vertical-sync register
  const unsigned long expected = zarnfw::SubTimestamp(0x0E123456 & 0x1FFFFFF, 0x3000) & 0x1FFFFFF;
  EXPECT_EQ(a.fTimes, (std::vector<unsigned long>{expected, expected})) << "listed twice: called twice";
  EXPECT_EQ(b.fTimes, (std::vector<unsigned long>{expected}));
  a.EnableVSyncCallback(Isoc(), false);
  EXPECT_EQ(a.GetAttachedIsoc(), nullptr);
  vsync(8, 0x00200000);
  EXPECT_EQ(a.fTimes.size(), 3u) << "one entry left: one call";
  // The remaining entry still stands in the list.
  EXPECT_EQ(std::count(Isoc()->GetVSyncClients().begin(), Isoc()->GetVSyncClients().end(), &a), 1);
  b.EnableVSyncCallback(Isoc(), false);
  a.EnableVSyncCallback(nullptr, false);
  // Off only ever takes one entry and detaches, so a's last entry stays
  // listed: the isoc goes while a still lives.
  fIsoc.reset();
}

TEST_F(VideoIsocTest, AFormatChangeWhileStoppedDoesNothingAndWhileRunningRestarts) {
  OpenIsoc(" speed=s400");
  ASSERT_TRUE(Claim());
  RingMode& mode = NewMode(true);
  Config()->GetFireWireCaptureConfigMode()->SetFormatCode(0);
  const uint32_t streamWrites = Node().WritesTaken(20);
  RunWhile([&] { Status(0x400008); });
  EXPECT_EQ(Node().WritesTaken(20), streamWrites) << "stopped: nothing";
  EXPECT_EQ(mode.fStops, 0);
  ASSERT_TRUE(StartMode(mode, 0));
  const int prepares = mode.fProgram->fPrepares;
  EXPECT_EQ(prepares, 1);
  RunWhile([&] { Status(FireWireVideoConfig::kStatusInputFormatChanged); });
  EXPECT_GE(mode.fStops, 1) << "the engine stopped";
  ASSERT_NE(mode.fProgram, nullptr) << "and started again with a new program";
  EXPECT_EQ(Isoc()->GetState(), zarnfw::kIsocStateRunning);
  EXPECT_TRUE(Node().Capturing());
}

// A bus reset stops the stream; when the device is back the mode
// registers are written again and the stream restarts, at every reset.
TEST_F(VideoIsocTest, StreamingGoesOnAfterEachBusReset) {
  OpenIsoc(" speed=s400");
  ASSERT_TRUE(Claim());
  RingMode& mode = NewMode(true);
  Config()->GetFireWireCaptureConfigMode()->SetFormatCode(0);
  ASSERT_TRUE(StartMode(mode, 0));
  for (int reset = 1; reset <= 3; ++reset) {
    SCOPED_TRACE(reset);
    const uint32_t w48 = Node().WritesTaken(48), w52 = Node().WritesTaken(52);
    const uint32_t playbackAddress = Config()->GetFireWirePlaybackConfigMode()->GetAddress();
    const uint32_t wPlayback = Node().WritesTaken(playbackAddress);
    RunWhile([&] { Status(FireWireVideoConfig::kStatusReenumerating); });
    EXPECT_TRUE(Isoc()->IsBusResetMarked());
    EXPECT_NE(Isoc()->GetState(), zarnfw::kIsocStateRunning) << "stopped by the reset";
    EXPECT_FALSE(Node().StreamRunning());
    RunWhile([&] { Status(FireWireVideoConfig::kStatusReenumerating | FireWireVideoConfig::kStatusBack); });
    EXPECT_FALSE(Isoc()->IsBusResetMarked()) << "cleared once the device is back";
    EXPECT_GT(Node().WritesTaken(48), w48);
    EXPECT_GT(Node().WritesTaken(52), w52);
    EXPECT_GT(Node().WritesTaken(playbackAddress), wPlayback);
    EXPECT_EQ(Isoc()->GetState(), zarnfw::kIsocStateRunning);
    EXPECT_TRUE(Node().Capturing());
    EXPECT_EQ(Isoc()->GetActiveMode(), &mode);
  }
}

}  // namespace

namespace {

// The same through the driver's node notifications and the
// configuration's polls: offline, then online again.
TEST_F(VideoIsocTest, ANodeThatGoesOfflineAndComesBackStreamsAgain) {
  OpenIsoc(" speed=s400");
  ASSERT_TRUE(Claim());
  RingMode& mode = NewMode(true);
  Config()->GetFireWireCaptureConfigMode()->SetFormatCode(0);
  ASSERT_TRUE(StartMode(mode, 0));
  const uint32_t node = Config()->GetNode();
  for (int reset = 1; reset <= 3; ++reset) {
    SCOPED_TRACE(reset);
    const uint32_t w48 = Node().WritesTaken(48);
    Notify(zarnfw::kFWNotifyNodeOffline, node, 0, 0);
    RunWhile([&] { Config()->Update(); });
    EXPECT_TRUE(Isoc()->IsBusResetMarked());
    EXPECT_FALSE(Node().StreamRunning()) << "stopped while the node is away";
    Notify(zarnfw::kFWNotifyNodeOnline, 0, 0, 0);
    RunWhile([&] { Config()->Update(); });
    EXPECT_FALSE(Isoc()->IsBusResetMarked());
    EXPECT_GT(Node().WritesTaken(48), w48);
    EXPECT_EQ(Isoc()->GetState(), zarnfw::kIsocStateRunning);
    EXPECT_TRUE(Node().Capturing());
  }
}

}  // namespace
