// The configuration of a FireWire video interface over a simulated unit:
// factory defaults of a blank unit, bandwidth rules, the driver's events
// and node states, formats, delays, timecode, the diagnostic dump and the
// write-when-changed mirror against a unit that refuses a write.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "hardware/MachineDescription.h"
#include "platform/bus/1394.h"
#include "platform/wdm/rtl.h"
#include "platform/win32/files.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoDeviceObjects.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/firewire/tests/FireWireConfigFixture.h"

namespace {

using hardware::FwVideoNode;
constexpr uint32_t kPlayback = 0x80000000;
constexpr uint32_t kQwrt = zarnfw::kFWNotifyQuadletWritten;

class FireWireConfigTest : public FireWireConfigFixture {};

TEST_F(FireWireConfigTest, ABlankUnitGetsTheFactoryDefaultsAndEndsPlaybackOnly) {
  Open(36, [](FwVideoNode& node) { node.SetRegister(768, 0xABCD1234); });
  EXPECT_EQ(Reg(768), 0xABCD0CA2u) << "the high half is kept";
  const struct {
    uint32_t reg, value;
  } defaults[] = {{776, 0x590},     {780, 0x600}, {784, 0x804600}, {788, 0x806380}, {792, 0x106},
                  {772, 0},         {804, 200},   {812, 0},        {796, 3},        {800, 0x1000000}};
  for (const auto& d : defaults) {
    EXPECT_EQ(Reg(d.reg), d.value) << d.reg;
    EXPECT_GE(Node().WritesTaken(d.reg), 1u) << d.reg << " was written";
  }
  EXPECT_TRUE(fConfig->IsPlaybackOnly());
  EXPECT_EQ(Reg(48) & 0xC0000000u, kPlayback);
  EXPECT_EQ(fConfig->GetOperationMode(), kPlayback);
  EXPECT_EQ(Reg(20), 16u) << "the stream is armed at construction";
  // Register 56 held 0: the 525-line mode is current and committed.
  EXPECT_EQ(fConfig->GetPlaybackConfigMode(), fConfig->GetNTSCPlaybackMode());
  EXPECT_EQ(Reg(56), 0x600u);
  TCOffset offset{};
  fConfig->GetTCOffset(offset);
  EXPECT_EQ(offset.rate, 3u);
  EXPECT_EQ(offset.time.hours, 1);
}

TEST_F(FireWireConfigTest, ASignedUnitKeepsItsSettings) {
  Open(36, [](FwVideoNode& node) {
    node.SetRegister(768, 0x00000CA2);
    node.SetRegister(776, 0x10 | 0x200);
    node.SetRegister(56, 0x4000 | 0x10000);
    node.SetRegister(804, 250);
    node.SetRegister(796, 2);
  });
  for (uint32_t reg : {768u, 776u, 780u, 784u, 788u, 792u, 772u, 804u, 812u, 796u, 800u})
    EXPECT_EQ(Node().WritesTaken(reg), 0u) << reg << " is not written";
  EXPECT_FALSE(fConfig->IsPlaybackOnly());
  EXPECT_EQ(fConfig->GetPALPlaybackMode()->GetValue(), 0x210u);
  EXPECT_EQ(fConfig->GetFullRasterBandwidth(), 250u);
  EXPECT_EQ(fConfig->GetPlaybackConfigMode(), fConfig->Get720pPlaybackMode()) << "56 holds a 720-line word";
  EXPECT_EQ(fConfig->GetPlaybackClockSource(), 0x10000u);
  EXPECT_EQ(fConfig->GetShadow(796), 2u);
  // The operation mode may change while not playback-only.
  EXPECT_TRUE(fConfig->SetOperationMode(0x40000000, VideoConfig::kWriteAlways));
  EXPECT_EQ(Reg(48) & 0xC0000000u, 0x40000000u);
}

TEST_F(FireWireConfigTest, PlaybackOnlyRefusesAnotherOperationMode) {
  Open();
  ASSERT_TRUE(fConfig->IsPlaybackOnly());
  Poll();  // the mode-changed flag of the load is told
  const uint32_t writes = Node().WritesTaken(48);
  EXPECT_FALSE(fConfig->SetOperationMode(0x40000000, VideoConfig::kWriteAlways));
  EXPECT_EQ(Node().WritesTaken(48), writes);
  EXPECT_FALSE(fConfig->IsModeChangePending());
  EXPECT_EQ(fConfig->GetOperationMode(), kPlayback);
  // Turning it off writes 48 and 792 and tells the mode change.
  fConfig->SetPlaybackOnly(false);
  EXPECT_EQ(Reg(48) & 0xC0000000u, 0u);
  EXPECT_EQ(Reg(792) & 2u, 0u);
  EXPECT_TRUE(fConfig->IsModeChangePending());
}

TEST_F(FireWireConfigTest, FullRasterBandwidthFollowsTheLinkSpeed) {
  Open();
  EXPECT_TRUE(fConfig->IsFullRasterBandwidthSupported(250));
  EXPECT_TRUE(fConfig->IsFullRasterBandwidthSupported(200));
  EXPECT_FALSE(fConfig->IsFullRasterBandwidthSupported(400)) << "S400 link";
  fConfig->SetFullRasterBandwidth(400, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(Reg(804), 200u);
  fConfig->SetFullRasterBandwidth(250, VideoConfig::kStoreOnly);
  EXPECT_EQ(Reg(804), 250u) << "804 is always written";
}

// A host whose system asks the bus for the link speed (the driver reads it
// only there), on an S800 bus.
class FireWireConfigS800Test : public FireWireConfigFixture {
 protected:
  void SetUp() override {
    platform::wdm::WindowsVersion version;
    version.major = 6;
    version.minor = 1;
    platform::wdm::SetWindowsVersion(version);
    FireWireConfigFixture::SetUp();
    fBuses->SetSpeed1394(SPEED_FLAGS_800);
  }
  void TearDown() override {
    FireWireConfigFixture::TearDown();
    platform::wdm::SetWindowsVersion({});
  }
};

TEST_F(FireWireConfigS800Test, AUnitOnASlowerLinkReportsItsOwnSpeed) {
  Open(36, nullptr, " speed=s400");
  EXPECT_FALSE(fConfig->IsFullRasterBandwidthSupported(400)) << "an S400 unit on the S800 bus";
  fConfig->SetFullRasterBandwidth(400, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(Reg(804), 200u);
}

TEST(FireWireLinkSpeedTest, TheMachineDescriptionNamesAUnitsLinkSpeed) {
  const struct {
    const char* word;
    uint32_t flags;
  } speeds[] = {{"s100", 1}, {"s200", 2}, {"s400", 4}, {"s800", 8}};
  for (const auto& s : speeds) {
    hardware::MachineDescription description;
    std::string error;
    ASSERT_TRUE(hardware::MachineDescription::Parse(
        std::string("firewire Video product=36 video=1 speed=") + s.word + "\n", &description, &error)) << error;
    ASSERT_EQ(description.units.size(), 1u);
    EXPECT_EQ(description.units[0].linkSpeed, s.flags);
    EXPECT_NE(description.Format().find(std::string("speed=") + s.word), std::string::npos) << description.Format();
    for (const auto& unit : hardware::MakeUnits(description.units[0]))
      EXPECT_EQ(std::dynamic_pointer_cast<hardware::FireWireUnit>(unit)->LinkSpeed(), s.flags);
  }
  hardware::MachineDescription description;
  std::string error;
  EXPECT_FALSE(hardware::MachineDescription::Parse("firewire Video product=36 video=1 speed=s300\n", &description, &error));
  EXPECT_NE(error.find("speed"), std::string::npos) << error;
}

TEST_F(FireWireConfigS800Test, AnS800LinkCarriesTheHighestQuality) {
  Open();
  EXPECT_TRUE(fConfig->IsFullRasterBandwidthSupported(400));
  fConfig->SetFullRasterBandwidth(400, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(Reg(804), 400u);
  EXPECT_TRUE(fConfig->SupportsFormat(VideoFormat(std::make_unique<FireWireVideoFormat>(FourCC("FR10"), 0x010))));
}

TEST_F(FireWireConfigTest, TheAudioShareOfAnS400CycleDecidesTheBandwidthCheck) {
  Open();
  ConfigUnit().SetRegister(0xC94, 0x0303);
  EXPECT_FALSE(fConfig->CheckFireWireBandwidth(768, 100000));
  EXPECT_FALSE(fConfig->CheckFireWireBandwidth(512, 3875));
  EXPECT_TRUE(fConfig->CheckFireWireBandwidth(512, 3876));
  // A faster audio rate (bits 4-6 of 0xF0000B14) takes more of the cycle.
  ConfigUnit().SetRegister(0xB14, 0x40);
  EXPECT_FALSE(fConfig->CheckFireWireBandwidth(512, 4915 - 2 * 2056));
  EXPECT_TRUE(fConfig->CheckFireWireBandwidth(512, 4915 - 2 * 2056 + 1));
  ConfigUnit().SetRegister(0xB14, 0x20);
  ConfigUnit().SetRegister(0xC94, 0x0F01);
  EXPECT_FALSE(fConfig->CheckFireWireBandwidth(512, 4915 - 648 - 1800));
  EXPECT_TRUE(fConfig->CheckFireWireBandwidth(512, 4915 - 648 - 1800 + 1));
}

TEST_F(FireWireConfigTest, NodeStatesSetAndClearTheReenumerationBits) {
  Open();
  const uint32_t node = fConfig->GetNode();
  constexpr uint32_t k25 = FireWireVideoConfig::kStatusReenumerating, k26 = FireWireVideoConfig::kStatusBack,
                     k28 = VideoConfig::kStatusDisconnected;
  RecordingListener listener(fConfig.get());
  Poll();
  listener.fStatuses.clear();
  // A finished re-enumeration without its start changes nothing but is told.
  const unsigned long before = fConfig->GetStatus();
  fConfig->HandleDriverEvent(FireWireVideoConfig::kNodeStateEvent, 4);
  EXPECT_EQ(fConfig->GetStatus(), before);
  Poll();
  ASSERT_EQ(listener.fStatuses.size(), 1u);
  // This node goes offline: re-enumerating and disconnected.
  Notify(zarnfw::kFWNotifyNodeOffline, node, 0, 0);
  EXPECT_EQ(fConfig->GetStatus() & (k25 | k26 | k28), k25 | k28);
  Poll();
  EXPECT_EQ(fConfig->GetStatus() & (k25 | k28), k25 | k28) << "held until the node returns";
  // A node comes online: back.
  Notify(zarnfw::kFWNotifyNodeOnline, 0, 0, 0);
  EXPECT_EQ(fConfig->GetStatus() & (k25 | k26 | k28), k25 | k26);
  listener.fStatuses.clear();
  const uint32_t commits = Node().WritesTaken(48);
  Poll();
  ASSERT_EQ(listener.fStatuses.size(), 1u);
  EXPECT_EQ(listener.fStatuses[0] & (k25 | k26), k25 | k26) << "listeners hear the node is back";
  EXPECT_EQ(fConfig->GetStatus() & (k25 | k26 | k28), 0u);
  EXPECT_GT(Node().WritesTaken(48), commits) << "a playback-only unit gets its operation mode again";
}

TEST_F(FireWireConfigTest, TheDevicesStatusWordAndOtherClientsWritesArriveAsEvents) {
  Open(36, [](FwVideoNode& node) { node.SetRegister(768, 0x0CA2); });
  // DIF frames of nothing but their headers: 525-line (60 Hz) and, with
  // the header's 50-Hz bit, 625-line.
  const std::string ntsc = ::testing::TempDir() + "zarn-input-ntsc.dv";
  const std::string pal = ::testing::TempDir() + "zarn-input-pal.dv";
  {
    std::vector<char> frame(144000, 0);
    std::ofstream(ntsc, std::ios::binary).write(frame.data(), 120000);
    frame[3] = static_cast<char>(0x80);
    std::ofstream(pal, std::ios::binary).write(frame.data(), 144000);
  }
  // The unit reports its status: a DV signal at its input, bit 3 (the
  // input format changed).
  ASSERT_TRUE(Node().SetFrameSource("dv:" + ntsc));
  ASSERT_TRUE(Until([&] { return (fConfig->GetStatus() & 8) != 0; }));
  RecordingListener listener(fConfig.get());
  Poll();
  ASSERT_FALSE(listener.fStatuses.empty());
  EXPECT_TRUE(listener.fStatuses.back() & 8);
  EXPECT_EQ(fConfig->GetStatus() & 8, 0u) << "told once";
  EXPECT_FALSE(fConfig->IsReloadPending()) << "the unit detects no format by itself";
  // Detecting the format itself, the unit takes another input's standard
  // into its capture word and asks for a reload (bit 2).
  fConfig->SetAutoDetectFormat(0x80000, 1);
  ASSERT_TRUE(Node().SetFrameSource("dv:" + pal));
  ASSERT_TRUE(Until([&] { return fConfig->IsReloadPending(); }));
  EXPECT_EQ(Reg(52) & 0x730, 0x210u) << "625 lines at 25";
  Node().SetRegister(64, 0x2A);
  Poll();
  EXPECT_EQ(fConfig->GetUpConvertSharpness(), 0x2Au);
  EXPECT_FALSE(fConfig->IsReloadPending());
  EXPECT_EQ(fConfig->GetFireWireCaptureConfigMode()->GetPALCode(), 256u) << "the capture word read again";
  std::remove(ntsc.c_str());
  std::remove(pal.c_str());

  // Another client's writes: 52 replaces the capture word as the unit's,
  // 56 re-selects the playback mode.
  const uint32_t node = fConfig->GetNode();
  const uint32_t writes52 = Node().WritesTaken(52);
  Notify(kQwrt, node, 52, 0x4000 | 0x300);
  EXPECT_EQ(fConfig->GetFireWireCaptureConfigMode()->GetValue(), 0x4300u);
  EXPECT_EQ(fConfig->GetFireWireCaptureConfigMode()->GetLastWritten(), 0x4300u);
  EXPECT_EQ(Node().WritesTaken(52), writes52);
  Notify(kQwrt, node, 56, 0x6000 | 0x80);
  EXPECT_EQ(fConfig->GetPlaybackConfigMode(), fConfig->Get1080iPlaybackMode());
  Notify(kQwrt, node, 56, 0x10);
  EXPECT_EQ(fConfig->GetPlaybackConfigMode(), fConfig->GetPALPlaybackMode());
  Notify(kQwrt, node, 56, 0x7000);
  EXPECT_EQ(fConfig->GetPlaybackConfigMode(), fConfig->Get720pPlaybackMode());
  // Another node's writes are not this configuration's.
  Notify(kQwrt, node + 1, 56, 0);
  EXPECT_EQ(fConfig->GetPlaybackConfigMode(), fConfig->Get720pPlaybackMode());
  // 48 from another client: input source change told.
  Notify(kQwrt, node, 48, 5);
  EXPECT_TRUE(fConfig->GetStatus() & FireWireVideoConfig::kStatusInputSourceChanged);
  EXPECT_TRUE(fConfig->IsHDInput());
  // Engine priority and 'avid' property changes of the node.
  Notify(zarnfw::kFWNotifyPropertyChanged, node, zarnfw::kFWNodePropertyIsochPriority, 3);
  Notify(zarnfw::kFWNotifyPropertyChanged, node, zarnfw::kFWNodePropertyAvidClients, 1);
  EXPECT_TRUE(fConfig->GetStatus() & FireWireVideoConfig::kStatusPriorityChanged);
  EXPECT_TRUE(fConfig->GetStatus() & FireWireVideoConfig::kStatusAvidChanged);
  // The auxiliary exchange.
  fConfig->SendAuxiliaryRequest(0x77);
  EXPECT_EQ(ConfigUnit().Register(0xC9E), 0x77u);
  Notify(kQwrt, node, 0xF0000C9D, 0x1234);
  Notify(kQwrt, node, 0xF0000C9C, 2);
  unsigned long count = 0, data = 0;
  fConfig->GetAuxiliaryData(count, data);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(data, 0x1234u);
}

TEST_F(FireWireConfigTest, AWriteTheUnitRefusedReachesItAtTheNextWriteWhenChanged) {
  Open();
  Node().RefuseWrites(64, 1);
  fConfig->SetUpConvertSharpness(40, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(Reg(64), 0u) << "the unit refused it";
  EXPECT_EQ(fConfig->GetUpConvertSharpness(), 40u) << "the mirror keeps the new value";
  fConfig->SetUpConvertSharpness(40, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(Reg(64), 40u) << "the same value is sent again";
  const uint32_t writes = Node().WritesTaken(64);
  fConfig->SetUpConvertSharpness(40, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(Node().WritesTaken(64), writes) << "once taken, it is not repeated";
  // The same for a mode word: a refused Apply is written by the next one.
  Node().RefuseWrites(784, 1);
  VideoConfig::FireWireConfigMode* hd = fConfig->Get720pPlaybackMode();
  hd->SetFrameRate(50);
  hd->Apply(false);
  EXPECT_NE(Reg(784), hd->GetValue());
  hd->Apply(false);
  EXPECT_EQ(Reg(784), hd->GetValue());
}

TEST_F(FireWireConfigTest, SettersWriteTheirFieldsInPlace) {
  Open();
  using Setter = void (FireWireVideoConfig::*)(unsigned long, int);
  using Getter = unsigned long (FireWireVideoConfig::*)();
  const struct {
    Setter set;
    Getter get;
    uint32_t reg, value, mask;
  } fields[] = {
      {&FireWireVideoConfig::SetInputSource, &FireWireVideoConfig::GetInputSource, 48, 6, 7},
      {&FireWireVideoConfig::SetAutoDetectFormat, &FireWireVideoConfig::GetAutoDetectFormat, 48, 0x80000, 0xC0000},
      {&FireWireVideoConfig::SetUpConvertMode, &FireWireVideoConfig::GetUpConvertMode, 48, 0x2000000, 0x3000000},
      {&FireWireVideoConfig::SetDownConvertMode, &FireWireVideoConfig::GetDownConvertMode, 48, 0xC000000, 0xC000000},
      {&FireWireVideoConfig::SetHDMIOutputSource, &FireWireVideoConfig::GetHDMIOutputSource, 48, 0x800, 0x800},
      {&FireWireVideoConfig::SetPulldownMode, &FireWireVideoConfig::GetPulldownMode, 48, 8, 8},
      {&FireWireVideoConfig::SetModeFlag22, &FireWireVideoConfig::GetModeFlag22, 48, 0x400000, 0x400000},
      {&FireWireVideoConfig::SetNTSCBroadcastLegalizer, &FireWireVideoConfig::GetNTSCBroadcastLegalizer, 64, 0xD0000, 0xF0000},
      {&FireWireVideoConfig::SetPALBroadcastLegalizer, &FireWireVideoConfig::GetPALBroadcastLegalizer, 64, 0x200000, 0x300000},
      {&FireWireVideoConfig::SetSDDeinterlacing, &FireWireVideoConfig::GetSDDeinterlacing, 64, 0x8000, 0xC000},
      {&FireWireVideoConfig::SetPausedInterlacedField, &FireWireVideoConfig::GetPausedInterlacedField, 64, 0x2000, 0x2000},
      {&FireWireVideoConfig::SetHDComponentOutputColor, &FireWireVideoConfig::GetHDComponentOutputColor, 520, 1, 3},
      {&FireWireVideoConfig::SetSDComponentOutputColor, &FireWireVideoConfig::GetSDComponentOutputColor, 516, 1, 3},
      {&FireWireVideoConfig::SetPlaybackOptionField, &FireWireVideoConfig::GetPlaybackOptionField, 792, 0x8, 0xC},
      {&FireWireVideoConfig::SetTimecodeDestination, &FireWireVideoConfig::GetTimecodeDestination, 12, 0x200, 0x300},
      {&FireWireVideoConfig::SetSDITimecodeType, &FireWireVideoConfig::GetSDITimecodeType, 12, 0x20000, 0x30000},
      // DVI and the analog format, answered in place as they are set.
      {&FireWireVideoConfig::SetHDMIOutputDVI, &FireWireVideoConfig::GetHDMIOutputDVI, 532, 4, 0xC},
      {&FireWireVideoConfig::SetComponentAnalogFormat, &FireWireVideoConfig::GetComponentAnalogFormat, 516, 12, 0x1C},
  };
  for (const auto& f : fields) {
    const uint32_t others = Reg(f.reg) & ~f.mask;
    (fConfig.get()->*f.set)(f.value | ~f.mask, VideoConfig::kWriteAlways);
    EXPECT_EQ((fConfig.get()->*f.get)(), f.value) << f.reg;
    EXPECT_EQ(Reg(f.reg), others | f.value) << f.reg << ": only the field changes";
  }
  // The timecode source sets 772 bit 0 while it is not 0.
  fConfig->SetTimecodeSource(1, VideoConfig::kWriteAlways);
  EXPECT_EQ(Reg(772) & 1u, 1u);
  fConfig->SetTimecodeSource(0, VideoConfig::kWriteAlways);
  EXPECT_EQ(Reg(772) & 1u, 0u);
  // Audio banks: four selectors, the mode and the layout in 812.
  fConfig->SetAudioBankSource(1, true, 5, VideoConfig::kWriteAlways);
  fConfig->SetAudioBankSource(2, true, 3, VideoConfig::kWriteAlways);
  fConfig->SetAudioBankSource(1, false, 7, VideoConfig::kWriteAlways);
  fConfig->SetAudioBankSource(2, false, 1, VideoConfig::kWriteAlways);
  fConfig->SetAudioBankMode(0x2000, VideoConfig::kWriteAlways);
  fConfig->SetAudioBankLayout(2, VideoConfig::kWriteAlways);
  EXPECT_EQ(Reg(812), 5u | 3u << 3 | 7u << 6 | 1u << 9 | 0x2000u | 0x4000u);
  EXPECT_EQ(fConfig->GetAudioBankSource(1, false), 7u);
  EXPECT_EQ(fConfig->GetAudioBankLayout(), 2u);
  // Channel and speed of register 16; the stream command of 20.
  EXPECT_TRUE(fConfig->SetIsochChannel(9, 512, VideoConfig::kWriteAlways));
  EXPECT_EQ(Reg(16), 9u | 0x200u);
  EXPECT_FALSE(fConfig->SetIsochChannel(9, 512, VideoConfig::kStoreOnly)) << "unchanged";
  fConfig->SetStreamControl(1);
  EXPECT_EQ(Reg(20), 1u);
  // FPGA registers; the Virtex writes asked to be remembered are kept.
  fConfig->WriteFPGARegister(FireWireVideoConfig::kFPGASpaceVirtex, 41, 0xBEEF, true);
  fConfig->WriteFPGARegister(FireWireVideoConfig::kFPGASpaceStratix, 2, 7, true);
  Node().SetRegister(60, 0x12);
  EXPECT_EQ(fConfig->ReadFPGAStatus(), 0xBEEF0012u);
  EXPECT_EQ(fConfig->GetFPGAReplayList(), (std::vector<std::pair<uint32_t, uint32_t>>{{41u, 0xBEEFu}}));
  EXPECT_EQ(fConfig->UploadConfig(1, nullptr, 4), 4u);
}

TEST_F(FireWireConfigTest, FormatsTheInterfaceCarries) {
  Open(36);
  const uint32_t node = fConfig->GetNode();
  // 400 stored by another client over an S400 link counts as 250.
  Notify(kQwrt, node, 804, 400);
  auto format = [](const char (&code)[5], uint32_t flags) {
    return VideoFormat(std::make_unique<FireWireVideoFormat>(FourCC(code), flags));
  };
  EXPECT_TRUE(fConfig->SupportsFormat(format("FRM0", 0x010)));
  EXPECT_FALSE(fConfig->SupportsFormat(format("FR10", 0x010)));
  EXPECT_FALSE(fConfig->SupportsFormat(format("FRL0", 0x010)));
  EXPECT_TRUE(fConfig->SupportsFormat(format("2vuy", 0x004)));
  EXPECT_TRUE(fConfig->SupportsFormat(format("dvh5", 0)));
  EXPECT_FALSE(fConfig->SupportsFormat(format("dvh2", 0)));
  EXPECT_EQ(fConfig->GetInputSourceName(7), UString(u"HD SDI"));
  EXPECT_TRUE(fConfig->GetInputSourceName(8).IsEmpty());
  EXPECT_EQ(fConfig->GetFormatDescription(format("dvh5", 0), UString(u"25")), UString(u"DVCProHD 1080i50 25 fps"));
  EXPECT_EQ(fConfig->GetFormatDescription(format("dvh5", 0), UString()), UString(u"DVCProHD 1080i50"));
}

TEST_F(FireWireConfigTest, AQuiven3CarriesNo486LineUncompressedFrame) {
  Open(20);
  auto format = [](const char (&code)[5], uint32_t flags) {
    return VideoFormat(std::make_unique<FireWireVideoFormat>(FourCC(code), flags));
  };
  EXPECT_FALSE(fConfig->SupportsFormat(format("2vuy", 0x004)));
  EXPECT_TRUE(fConfig->SupportsFormat(format("2vuy", 0x024)));
  EXPECT_TRUE(fConfig->SupportsFormat(format("dvh5", 0)));
  EXPECT_FALSE(fConfig->SupportsFormat(format("FRM0", 0x010)));
}

TEST_F(FireWireConfigTest, FrameDelaysByOperationMode) {
  Open(36, [](FwVideoNode& node) {
    node.SetRegister(768, 0x0CA2);
    node.SetRegister(784, 0x804000 | 0x8000 | 0x600);  // 720-line, pulldown, 59.94
    node.SetRegister(56, 0x804000 | 0x8000 | 0x600);
  });
  EXPECT_EQ(fConfig->GetOperationMode(), 0u);
  EXPECT_EQ(fConfig->GetFrameDelay(), 0u);
  ASSERT_TRUE(fConfig->SetOperationMode(kPlayback, VideoConfig::kWriteAlways));
  ASSERT_EQ(fConfig->GetPlaybackConfigMode(), fConfig->Get720pPlaybackMode());
  EXPECT_DOUBLE_EQ(fConfig->GetPlaybackFrameDelay(), 2.4);
  EXPECT_EQ(fConfig->GetFrameDelay(), 2u);
  // Capture from composite (source 0) in an SD format: 1 + 1.
  ASSERT_TRUE(fConfig->SetOperationMode(0x40000000, VideoConfig::kWriteAlways));
  EXPECT_EQ(fConfig->GetFrameDelay(), 2u);
  fConfig->SetInputSource(5, VideoConfig::kWriteAlways);
  EXPECT_EQ(fConfig->GetCaptureFrameDelay(), 2u) << "HD input, SD format, not fast";
  EXPECT_EQ(fConfig->GetConversionFrameDelay(), 2u);
}

// A frame of the tests over a buffer of its own.
class BufferFrame : public VideoFrame {
 public:
  explicit BufferFrame(uint8_t* data) : VideoFrame(VideoFormat(std::make_unique<FireWireVideoFormat>())) {
    fBuffer = data;
    fFrame = data;
  }
  void ReadFromBuffer(const void*, unsigned long, unsigned long) override {}
};

TEST_F(FireWireConfigTest, TimecodeVersionAndTheGateDump) {
  Open();
  uint8_t data[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  BufferFrame frame(data);
  EXPECT_TRUE(fConfig->CanSendTimecode());
  fConfig->SendTimecode(0, 1, 2, 3, 4, true, false, true, frame);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 5), (std::vector<uint8_t>{0x41, 0x02, 0x03, 0x44, 0xEE}));
  fConfig->SendTimecode(0, 23, 59, 58, 29, false, true, false, frame);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 4), (std::vector<uint8_t>{0x23, 0x59, 0x58, 0x29}));

  EXPECT_EQ(fConfig->GetDriverVersionString(), UString(u"4.0.8.9606"));

  for (uint32_t r = 0; r < 8; ++r) Node().SetRegister(0x300000 | r, 0x100 + r);
  Node().SetRegister(0x200000 | 5, 0xCAFE);
  Node().SetRegister(0x200000 | 0x17F, 0xF00D);
  fConfig->DumpGateInfo(1);
  std::ifstream in(platform::HostPath(u"/GateInfo1.txt"));
  ASSERT_TRUE(in.good());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u + 8 + 1 + 128 + 1 + 128);
  EXPECT_EQ(lines[0], "Virtex:");
  EXPECT_EQ(lines[1], "\tReg 00000000 = 00000100");
  EXPECT_EQ(lines[8], "\tReg 00000007 = 00000107");
  EXPECT_EQ(lines[9], "Stratix (0-7f):");
  EXPECT_EQ(lines[15], "\tReg 00000005 = 0000cafe");
  EXPECT_EQ(lines[138], "Stratix (100-17f):");
  EXPECT_EQ(lines[139], "\tReg 00000100 = 00000000");
  EXPECT_EQ(lines[266], "\tReg 0000017f = 0000f00d");
}

TEST_F(FireWireConfigTest, TheFireWireServiceMakesTheConfigurationAndTheDeckPort) {
  Open();
  fConfig.reset();
  VideoConfigPtr config = fService->CreateVideoConfig();
  ASSERT_NE(config.get(), nullptr);
  FireWireVideoConfig* fw = config->GetFireWireVideoConfig(false);
  ASSERT_NE(fw, nullptr);
  EXPECT_EQ(fw->GetNode(), static_cast<uint32_t>(fNode));
  EXPECT_EQ(config->GetPCIVideoConfig(false), nullptr);
  EXPECT_EQ(config->GetSoftwareID(), 36u);
  std::unique_ptr<Sony9PinPort> port = fService->CreateSony9PinPort(config);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->Open());
  const uint8_t command[3] = {0x20, 0x01, 0x21};
  port->Write(command, 3, false);
  EXPECT_EQ(Node().DeckReceived(), std::vector<uint8_t>(command, command + 3));
  port.reset();
  config.reset();
}

TEST_F(FireWireConfigTest, AGoneUnitHasNoDriverVersion) {
  Open();
  Pull(fSlots);
  fSlots.clear();
  EXPECT_TRUE(fConfig->GetDriverVersionString().IsEmpty());
  unsigned long value = 1;
  EXPECT_FALSE(fConfig->ReadRegister(48, value));
  EXPECT_EQ(value, 0u);
}

}  // namespace
