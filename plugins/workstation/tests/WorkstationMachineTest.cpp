// The plug-in on a booted machine with the real video drivers: the devices
// it offers are those the video library finds behind the PCI video driver
// and the FireWire video driver, and a PCI card plays the host's frames
// with their timecode and gives the host the pictures at its input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"

#include "platform/com/objbase.h"
#include "platform/hosts/sequencer/SequencerHost.h"
#include "plugins/videofamily/VideoFamilyAccess.h"
#include "plugins/videofamily/testing/FakePCI.h"
#include "plugins/workstation/Module.h"
#include "plugins/workstation/RJVideoPlugInInterfaces.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoLibrary.h"
#include "video/lib/VideoService.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "video/lib/tests/VideoMachineFixture.h"

namespace {

// Registers the plug-in's class with COM, as the host finds it.
void RegisterPlugIn(DWORD* cookie) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(RJVideoPlugIn::GetClassObject(RJVideoPlugIn::CLSID_PlugIn, IID_IClassFactory,
                                          reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_EQ(CoRegisterClassObject(RJVideoPlugIn::CLSID_PlugIn, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  cookie),
            S_OK);
  factory->Release();
}

// Takes the class back; with the host's objects gone the module is unused.
void RevokePlugIn(DWORD cookie) {
  CoRevokeClassObject(cookie);
  CoUninitialize();
  EXPECT_EQ(RJVideoPlugIn::ModuleCount(), 0);
}

// Each case starts with no family resolved: what resolves them is the
// module's own start (or the case's).
class WorkstationMachineTest : public VideoMachineFixture {
 protected:
  void SetUp() override {
    VideoMachineFixture::SetUp();
    ZarnVideoFamily::SetFallbackResolver(nullptr);
  }
};

TEST_F(WorkstationMachineTest, OffersEveryCardAndInterfaceOfTheMachine) {
  Plug("pcie Sarvex product=pcivideo model=1");
  Plug("firewire Video product=20 video=1");
  DWORD cookie = 0;
  ASSERT_NO_FATAL_FAILURE(RegisterPlugIn(&cookie));
  {
    sequencer::HostPlugIn plugIn;
    ASSERT_EQ(sequencer::CreatePlugIn(plugIn), S_OK);
    sequencer::HostDeviceList list;
    ASSERT_EQ(plugIn.CreateDeviceList(list), S_OK);
    const auto devices = list.Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].Name(), u"Sarvex");
    EXPECT_EQ(devices[0].SoftwareID(), 1u);
    EXPECT_EQ(devices[1].Name(), u"Quiven3");
    EXPECT_EQ(devices[1].SoftwareID(), 20u);
    // Each device offers the formats of its family's configuration, the
    // list ending with the index past the last.
    const size_t offered[] = {14, 11};  // the Sarvex's, the Quiven3's
    for (size_t d = 0; d < devices.size(); ++d) {
      HRESULT error = S_OK;
      EXPECT_EQ(devices[d].Formats(&error).size(), offered[d]) << d;
      EXPECT_EQ(error, RJVideoPlugIn::kErrIndex) << d;
    }
  }
  RevokePlugIn(cookie);
}

// ---- end to end on the Gantrel-SDI ----

// The sequencer plays to and captures from a Gantrel-SDI through the
// plug-in it made with CoCreateInstance; the machine clock moves one frame
// period between the host's calls, the card and the kernel settling on the
// way, and what the card put out and took in is checked frame by frame.
class WorkstationEndToEndTest : public VideoMachineFixture {
 protected:
  static constexpr double kRate = 29.97;
  static constexpr uint32_t kLineBytes = 2560;  // '2vuy' 1280 x 720
  static constexpr uint32_t kLines = 720;
  static constexpr uint32_t kPictureBytes = kLineBytes * kLines;
  static constexpr double kPeriodNs = 1e9 / kRate;
  // The machine clock's step; the driver sees the card's frame starts
  // within a step or two of them.
  static constexpr platform::Ticks kStep = platform::kTicksPerMillisecond / 2;
  static constexpr double kStampToleranceNs = 1e6;

  void SetUp() override {
    VideoMachineFixture::SetUp();
    ZarnVideoFamily::SetFallbackResolver(nullptr);
    sRunning = this;
  }
  void TearDown() override {
    sRunning = nullptr;
    if (!fSourcePath.empty()) std::filesystem::remove(fSourcePath);
    fCard.reset();
    VideoMachineFixture::TearDown();
  }

  void PlugGantrel() {
    for (uint32_t slot : Plug("pcie Gantrel product=pcivideo model=2"))
      if (auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot))) fCard = card;
    ASSERT_NE(fCard, nullptr);
  }

  // The host's clock callback: one frame period of machine time in steps
  // of half a millisecond, the fraction carried to the next call.
  static void AdvanceHost(double seconds) { sRunning->Advance(seconds); }
  void Advance(double seconds) {
    fDebt += seconds * static_cast<double>(platform::kTicksPerSecond);
    while (fDebt >= static_cast<double>(kStep)) {
      platform::Clock::Advance(kStep);
      fDebt -= static_cast<double>(kStep);
      fBuses->SettlePci();
      platform::wdm::SettleKernel();
      platform::wdm::SettleInterrupts();
      // The plug-in's and the library's threads finish what the step woke
      // (a frame handed back, a buffer refilled) before the clock moves on.
      EXPECT_TRUE(platform::Clock::WaitForMachineThreadsAsleep()) << "a woken thread did not wait again";
      if (fCard->FramesMoved() >= fSampledUpTo + 48) SampleSink();
    }
  }

  // Runs the work on a thread of its own while the clock steps as above
  // (a stop waits out frame periods on the machine clock).
  void RunStepping(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    for (int i = 0; i < 100000 && !done; ++i) {
      fBuses->SettlePci();
      platform::wdm::SettleKernel();
      platform::wdm::SettleInterrupts();
      if (!done) Advance(2e-3);
    }
    worker.join();
  }

  // The number a played picture carries in every byte pair (the host's
  // player writes its low 16 bits into each), or -1 for any other picture.
  static int32_t NumberOf(const std::vector<uint8_t>& picture) {
    if (picture.size() != kPictureBytes) return -1;
    for (size_t i = 2; i < picture.size(); i += 2)
      if (picture[i] != picture[0] || picture[i + 1] != picture[1]) return -1;
    return picture[0] | picture[1] << 8;
  }
  // What the card put out since the last look, by card frame (the card
  // keeps its newest 64).
  void SampleSink() {
    const uint64_t moved = fCard->FramesMoved();
    const auto sink = fCard->SinkFrames();
    for (size_t i = 0; i < sink.size(); ++i) {
      const uint64_t frame = moved - sink.size() + i;
      if (frame >= fSampledUpTo) fShown[frame] = NumberOf(sink[i]);
    }
    fSampledUpTo = moved;
  }

  // A source of numbered pictures for the card's input: picture p has the
  // byte 40 p + 1 and the line number in every pair of its lines.
  static constexpr uint32_t kSourcePictures = 5;
  static uint8_t SourceByte(uint32_t picture) { return static_cast<uint8_t>(40 * picture + 1); }
  void MakeSource() {
    fSourcePath = (std::filesystem::temp_directory_path() /
                   ("rj-e2e-source-" + std::to_string(::getpid()) + ".uyvy"))
                      .string();
    std::ofstream out(fSourcePath, std::ios::binary);
    std::vector<uint8_t> line(kLineBytes);
    for (uint32_t p = 0; p < kSourcePictures; ++p)
      for (uint32_t l = 0; l < kLines; ++l) {
        for (uint32_t i = 0; i < kLineBytes; i += 2) {
          line[i] = SourceByte(p);
          line[i + 1] = static_cast<uint8_t>(l);
        }
        out.write(reinterpret_cast<const char*>(line.data()), kLineBytes);
      }
    ASSERT_TRUE(out.good());
  }
  // Which source picture a captured one is, or -1 when it is none of them
  // whole.
  static int32_t SourcePictureOf(const std::vector<uint8_t>& picture) {
    if (picture.size() != kPictureBytes) return -1;
    int32_t found = -1;
    for (uint32_t p = 0; p < kSourcePictures; ++p)
      if (picture[0] == SourceByte(p)) found = static_cast<int32_t>(p);
    if (found < 0) return -1;
    for (uint32_t l = 0; l < kLines; ++l)
      for (uint32_t i = 0; i < kLineBytes; i += 2)
        if (picture[l * kLineBytes + i] != picture[0] || picture[l * kLineBytes + i + 1] != static_cast<uint8_t>(l))
          return -1;
    return found;
  }

  void Play(const sequencer::HostDevice& device, const sequencer::HostFormat& format);
  void Capture(const sequencer::HostDevice& device, const sequencer::HostFormat& format);

  static WorkstationEndToEndTest* sRunning;
  std::shared_ptr<hardware::PciVideoCard> fCard;
  double fDebt = 0;
  uint64_t fSampledUpTo = 0;
  std::map<uint64_t, int32_t> fShown;
  std::string fSourcePath;
};

WorkstationEndToEndTest* WorkstationEndToEndTest::sRunning = nullptr;

// Timecode as the card's timecode output takes it: BCD hours, minutes,
// seconds and frames from the low byte up, 0x40 in the frames byte for
// drop frame.
struct CardTimecode {
  int hours, minutes, seconds, frames;
  bool dropFrame;
};
int FromBcd(uint32_t byte) { return static_cast<int>((byte >> 4) * 10 + (byte & 0xF)); }
CardTimecode DecodeTimecode(uint64_t message) {
  const auto word = static_cast<uint32_t>(message);
  return {FromBcd(word & 0x3F), FromBcd((word >> 8) & 0x7F), FromBcd((word >> 16) & 0x7F),
          FromBcd((word >> 24) & 0x3F), ((word >> 24) & 0x40) != 0};
}

// Playback of 120 numbered frames from 00:00:30:00 on: each is on the
// card's output once, in order, with its timecode ahead of it.
void WorkstationEndToEndTest::Play(const sequencer::HostDevice& device, const sequencer::HostFormat& format) {
  constexpr int32_t kFirst = 900;
  constexpr int kCount = 120;
  ASSERT_EQ(device.StartPlayback(format, kRate), S_OK);
  sequencer::FramePlayer player(device, format, kRate, false);
  // The host hands the first two frames at once, then one a period.
  std::vector<sequencer::PlayedFrame> played = player.Play(kFirst, 1);
  for (const sequencer::PlayedFrame& frame : player.Play(kFirst + 1, kCount - 1, &WorkstationEndToEndTest::AdvanceHost))
    played.push_back(frame);
  ASSERT_EQ(played.size(), static_cast<size_t>(kCount));
  for (const sequencer::PlayedFrame& frame : played) ASSERT_EQ(frame.result, S_OK) << frame.number;
  // Until the card's frame clock runs the host learns the latency alone;
  // from then on each frame is due one period after the one before.
  size_t timed = 0;
  while (timed < played.size() && played[timed].time == played[0].time) ++timed;
  EXPECT_LE(timed, 3u);
  for (size_t i = timed + 1; i < played.size(); ++i)
    EXPECT_NEAR(static_cast<double>(played[i].time - played[i - 1].time), kPeriodNs, kStampToleranceNs) << played[i].number;
  // 720 lines are progressive: no field order.
  int32_t order = -1;
  EXPECT_EQ(device.GetFieldOrder(&order), S_OK);
  EXPECT_EQ(order, 0);
  // The last frames go out, then the last picture stays.
  for (int i = 0; i < 8; ++i) Advance(1 / kRate);
  SampleSink();
  RunStepping([&] { EXPECT_EQ(device.StopPlayback(), S_OK); });

  // Every frame was on the output once, one card frame after the other.
  std::vector<std::pair<uint64_t, int32_t>> shown;
  for (const auto& [frame, number] : fShown)
    if (number >= kFirst && number < kFirst + kCount && (shown.empty() || shown.back().second != number))
      shown.emplace_back(frame, number);
  ASSERT_EQ(shown.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(shown[i].second, kFirst + i) << i;
    if (i) {
      EXPECT_EQ(shown[i].first, shown[i - 1].first + 1) << "card frame of " << shown[i].second;
    }
  }
  EXPECT_EQ(fShown.rbegin()->second, kFirst + kCount - 1) << "the last picture stays";

  // The timecode output counted with the frames, each timecode reaching
  // the card as its picture is next to be read (the card had moved just
  // the frames before it), to leave with it two frames later.
  std::vector<hardware::PciVideoCard::SerialMessage> timecodes;
  for (const auto& message : fCard->SerialSent())
    if (message.kind == 2 && static_cast<uint32_t>(message.message) != 0xFFFFFFFFu) timecodes.push_back(message);
  ASSERT_EQ(timecodes.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    const int32_t n = kFirst + i;
    const CardTimecode tc = DecodeTimecode(timecodes[i].message);
    EXPECT_EQ(tc.hours, 0) << n;
    EXPECT_EQ(tc.minutes, 0) << n;
    EXPECT_EQ(tc.seconds, n / 30) << n;
    EXPECT_EQ(tc.frames, n % 30) << n;
    EXPECT_FALSE(tc.dropFrame) << n;
    EXPECT_EQ(timecodes[i].message >> 32, 0u) << "no second-frame flag at 29.97: " << n;
    EXPECT_EQ(timecodes[i].frame + hardware::PciVideoCard::kOutputDelayFrames, shown[i].first)
        << "the timecode of " << n << " goes with its picture";
  }
}

// Capture of 120 frames of the numbered source at the card's input: whole
// source pictures in their order, stamped one frame period apart.
void WorkstationEndToEndTest::Capture(const sequencer::HostDevice& device, const sequencer::HostFormat& format) {
  constexpr int kCount = 120;
  fCard->SetCaptureSource(hardware::PciVideoCard::Source::kFile, fSourcePath);
  ASSERT_EQ(device.StartCapture(format, kRate), S_OK);
  std::vector<int32_t> pictures;
  std::vector<int64_t> stamps;
  for (int step = 0; step < 4 * kCount && pictures.size() < static_cast<size_t>(kCount); ++step) {
    Advance(1 / kRate);
    for (const sequencer::CapturedFrame& frame :
         sequencer::ReadCapturedFrames(device, kPictureBytes, kCount - static_cast<int>(pictures.size()))) {
      pictures.push_back(SourcePictureOf(frame.picture));
      stamps.push_back(frame.time);
    }
  }
  RunStepping([&] { EXPECT_EQ(device.StopCapture(), S_OK); });
  ASSERT_EQ(pictures.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_GE(pictures[i], 0) << "frame " << i << " is a whole source picture";
    EXPECT_GT(stamps[i], 0) << i;
    if (i) {
      EXPECT_EQ(pictures[i], static_cast<int32_t>((pictures[i - 1] + 1) % kSourcePictures)) << i;
      EXPECT_NEAR(static_cast<double>(stamps[i] - stamps[i - 1]), kPeriodNs, kStampToleranceNs) << i;
    }
  }
}

TEST_F(WorkstationEndToEndTest, PlaysNumberedFramesWithTimecodeAndCapturesStampedFramesOfTheInput) {
  PlugGantrel();
  MakeSource();
  ASSERT_FALSE(HasFatalFailure());
  DWORD cookie = 0;
  ASSERT_NO_FATAL_FAILURE(RegisterPlugIn(&cookie));
  sequencer::HostPlugIn plugIn;
  sequencer::HostDeviceList list;
  sequencer::HostDevice device;
  sequencer::HostFormat format;
  [&] {
    ASSERT_EQ(sequencer::CreatePlugIn(plugIn), S_OK);
    ASSERT_EQ(plugIn.CreateDeviceList(list), S_OK);
    for (const sequencer::HostDevice& offered : list.Devices())
      if (offered.Name() == u"Gantrel-SDI") device = offered;
    ASSERT_TRUE(device);
    EXPECT_EQ(device.SoftwareID(), 2u);
    for (const sequencer::HostFormat& offered : device.Formats())
      if (offered.FourCC() == FourCC("2vuy") && offered.Height() == 720) format = offered;
    ASSERT_TRUE(format);
    ASSERT_EQ(format.BytesPerFrame(), kPictureBytes);
    Play(device, format);
    if (HasFatalFailure()) return;
    Capture(device, format);
  }();
  // A device still running stops on the machine clock as it goes.
  RunStepping([&] {
    format = sequencer::HostFormat();
    device = sequencer::HostDevice();
    list = sequencer::HostDeviceList();
    plugIn = sequencer::HostPlugIn();
  });
  RevokePlugIn(cookie);
}

// ---- the families' own queries on the real cards and units ----

// The detected-input index of 1080-line interlaced 29.97 on the card.
constexpr uint32_t kDetected1080i2997 = 17;

std::u16string ClientNameOf(const sequencer::HostDevice& device, HRESULT* result) {
  WCHAR name[260] = {};
  *result = device.GetVideoClientName(name, sizeof name);
  return std::u16string(reinterpret_cast<const char16_t*>(name));
}

// The sequencer's devices ask the card's and the unit's own configuration:
// the Gantrel-SDI names the program that holds its engine and answers the
// format at its input, the Quiven3 answers that it has no such query.
TEST_F(WorkstationEndToEndTest, DevicesAnswerTheirFamilysOwnQueries) {
  PlugGantrel();
  ASSERT_FALSE(HasFatalFailure());
  fCard->SetKey(96, kDetected1080i2997);
  Plug("firewire Video product=20 video=1");
  DWORD cookie = 0;
  ASSERT_NO_FATAL_FAILURE(RegisterPlugIn(&cookie));
  WCHAR program[260] = {};
  ASSERT_TRUE(GetHostProgramDisplayName(program, 260));
  const std::u16string programName(reinterpret_cast<const char16_t*>(program));
  ASSERT_FALSE(programName.empty());
  sequencer::HostPlugIn plugIn;
  sequencer::HostDeviceList list;
  sequencer::HostDevice card, unit;
  sequencer::HostFormat format;
  [&] {
    ASSERT_EQ(sequencer::CreatePlugIn(plugIn), S_OK);
    ASSERT_EQ(plugIn.CreateDeviceList(list), S_OK);
    for (const sequencer::HostDevice& offered : list.Devices()) {
      if (offered.Name() == u"Gantrel-SDI") card = offered;
      if (offered.Name() == u"Quiven3") unit = offered;
    }
    ASSERT_TRUE(card);
    ASSERT_TRUE(unit);
    for (const sequencer::HostFormat& offered : card.Formats())
      if (offered.FourCC() == FourCC("2vuy") && offered.Height() == 720) format = offered;
    ASSERT_TRUE(format);

    // The card's detected input.
    int32_t height = 0, scanType = 0;
    double rate = 0;
    ASSERT_EQ(card.GetInputFormat(&height, &scanType, &rate), S_OK);
    EXPECT_EQ(height, 1080);
    EXPECT_EQ(scanType, 2);
    EXPECT_DOUBLE_EQ(rate, 29.97);
    // The unit's configuration is no PCI one.
    height = scanType = -1;
    rate = -1;
    EXPECT_EQ(unit.GetInputFormat(&height, &scanType, &rate), static_cast<HRESULT>(0x80040214u));
    EXPECT_EQ(height, -1);
    EXPECT_EQ(rate, -1);
    HRESULT result = E_FAIL;
    EXPECT_EQ(ClientNameOf(unit, &result), u"");
    EXPECT_EQ(result, S_OK);

    // Nobody holds the card's engine until the plug-in plays to it; then
    // it is this program.
    EXPECT_EQ(ClientNameOf(card, &result), u"");
    EXPECT_EQ(result, S_OK);
    ASSERT_EQ(card.StartPlayback(format, kRate), S_OK);
    EXPECT_EQ(ClientNameOf(card, &result), programName);
    EXPECT_EQ(result, S_OK);
    RunStepping([&] { EXPECT_EQ(card.StopPlayback(), S_OK); });
  }();
  RunStepping([&] {
    format = sequencer::HostFormat();
    card = sequencer::HostDevice();
    unit = sequencer::HostDevice();
    list = sequencer::HostDeviceList();
    plugIn = sequencer::HostPlugIn();
  });
  RevokePlugIn(cookie);
}

// The library's families as the plug-in's module resolves them: each
// configuration answers for its own family only, one access object per
// configuration, and one whose configuration is gone no longer reaches
// into it.
TEST_F(WorkstationMachineTest, ResolvesEachConfigurationToItsOwnFamily) {
  std::shared_ptr<hardware::PciVideoCard> sarvex;
  for (uint32_t slot : Plug("pcie Sarvex product=pcivideo model=1"))
    if (auto found = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot))) sarvex = found;
  ASSERT_NE(sarvex, nullptr);
  sarvex->SetKey(96, 4);  // 720 lines at 24
  Plug("firewire Video product=20 video=1");
  ZarnVideoFamily::UseLibraryFamilies();
  std::unique_ptr<VideoServiceFactory> services = RJVideoPlugIn::MakeServiceFactory();
  ASSERT_NE(services, nullptr);
  ASSERT_EQ(services->GetNumServices(), 2u);
  VideoConfigPtr pci = services->GetNthService(0).CreateVideoConfig();
  VideoConfigPtr fireWire = services->GetNthService(1).CreateVideoConfig();
  ASSERT_NE(pci.get(), nullptr);
  ASSERT_NE(fireWire.get(), nullptr);
  ASSERT_NE(pci->GetPCIVideoConfig(false), nullptr);
  ASSERT_NE(fireWire->GetFireWireVideoConfig(false), nullptr);

  ZarnVideoFamily::PCIConfigAccess* card = ZarnVideoFamily::AsPCI(pci.get());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(ZarnVideoFamily::AsPCI(pci.get()), card);
  EXPECT_EQ(ZarnVideoFamily::AsFireWire(pci.get()), nullptr);
  ZarnVideoFamily::FireWireConfigAccess* unit = ZarnVideoFamily::AsFireWire(fireWire.get());
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(ZarnVideoFamily::AsFireWire(fireWire.get()), unit);
  EXPECT_EQ(ZarnVideoFamily::AsPCI(fireWire.get()), nullptr);

  // A double installed by a test answers instead while it is installed;
  // the module's families come back once it is gone, whichever started
  // first.
  struct Double final : ZarnVideoFamily::Resolver {
    videofamilytest::FakePCI fake;
    ZarnVideoFamily::PCIConfigAccess* AsPCI(VideoConfig&) override { return &fake; }
    ZarnVideoFamily::FireWireConfigAccess* AsFireWire(VideoConfig&) override { return nullptr; }
  } standIn;
  ZarnVideoFamily::SetResolver(&standIn);
  ZarnVideoFamily::UseLibraryFamilies();
  EXPECT_EQ(ZarnVideoFamily::AsPCI(fireWire.get()), &standIn.fake);
  EXPECT_EQ(ZarnVideoFamily::AsFireWire(fireWire.get()), nullptr);
  ZarnVideoFamily::SetResolver(nullptr);
  EXPECT_EQ(ZarnVideoFamily::AsPCI(pci.get()), card);
  EXPECT_EQ(ZarnVideoFamily::AsFireWire(fireWire.get()), unit);

  // The card's answers are its configuration's: the format at its input,
  // the sample rate it runs at, the capture clock of its mode word.
  uint32_t code = 0;
  ASSERT_TRUE(card->GetDetectedInputFormat(code));
  EXPECT_EQ(code, 0x1200u);
  EXPECT_EQ(card->GetSampleRate(), pci->GetPCIVideoConfig(false)->GetAudioSampleRate());
  EXPECT_EQ(card->GetCaptureClock(), pci->GetPCIConfigMode()->GetValue() & 0x70000);
  EXPECT_EQ(card->GetConfigModeWord(), pci->GetPCIConfigMode()->GetValue());
  EXPECT_FALSE(card->IsVideoRunning());

  // The unit's banks and routing mode live in its routing word.
  FireWireVideoConfig& own = *fireWire->GetFireWireVideoConfig(false);
  unit->SetAudioBank(1, 0, 1, VideoConfig::kStoreOnly);  // output pair 1 AES/EBU
  unit->SetAudioBank(2, 1, 3, VideoConfig::kStoreOnly);  // input pair 2 SDI
  unit->SetAudioRoutingMode(0x3000, VideoConfig::kStoreOnly);
  unit->SetHDAudio(2, VideoConfig::kStoreOnly);
  EXPECT_EQ(unit->GetAudioBank(1, 0), 1u);
  EXPECT_EQ(unit->GetAudioBank(2, 1), 3u);
  EXPECT_EQ(own.GetAudioBankSource(1, false), 1u);
  EXPECT_EQ(own.GetAudioBankSource(2, true), 3u);
  const uint32_t word = unit->GetAudioRoutingWord();
  EXPECT_EQ(word & 0x3000, 0x3000u);
  EXPECT_EQ(word & 0x4000, 0x4000u);
  EXPECT_EQ((word >> 6) & 7, 1u);
  EXPECT_EQ((word >> 3) & 7, 3u);
  unit->SetHDAudio(1, VideoConfig::kStoreOnly);
  EXPECT_EQ(unit->GetAudioRoutingWord() & 0x4000, 0u);
  EXPECT_EQ(own.GetAudioBankLayout(), 1u);

  // A configuration that is gone: its access object answers as without a
  // signal, and a new configuration of the card has an object of its own.
  pci.reset();
  EXPECT_EQ(card->GetVideoClientName(), UString());
  EXPECT_FALSE(card->GetDetectedInputFormat(code));
  EXPECT_EQ(card->GetCurrentFrame(), 0u);
  EXPECT_FALSE(card->WaitForNthFrame(1, 10));
  fireWire.reset();
  EXPECT_EQ(unit->GetAudioRoutingWord(), 0u);
  unit->SetAudioBank(1, 0, 2, VideoConfig::kWriteAlways);  // reaches nothing
  VideoConfigPtr again = services->GetNthService(0).CreateVideoConfig();
  ASSERT_NE(again.get(), nullptr);
  ZarnVideoFamily::PCIConfigAccess* anew = ZarnVideoFamily::AsPCI(again.get());
  ASSERT_NE(anew, nullptr);
  code = 0;
  EXPECT_TRUE(anew->GetDetectedInputFormat(code));
  EXPECT_EQ(code, 0x1200u);
  EXPECT_EQ(anew->GetConfigModeWord(), again->GetPCIConfigMode()->GetValue());
}

// The rate of the audio embedded in a card's digital input: the Sarvex's
// HDMI input and the Gantrel-SDI's SDI input, each routed to input pair 1.
TEST_F(WorkstationMachineTest, CardsAnswerTheRateOfTheAudioAtTheirDigitalInput) {
  std::vector<std::shared_ptr<hardware::PciVideoCard>> cards;
  for (const char* line : {"pcie Sarvex product=pcivideo model=1", "pcie Gantrel product=pcivideo model=2"})
    for (uint32_t slot : Plug(line))
      if (auto found = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot))) cards.push_back(found);
  ASSERT_EQ(cards.size(), 2u);
  cards[0]->SetKey(PCIVideoConfig::kHDMIInputStatus, 0x103);  // 96000 measured
  cards[1]->SetKey(PCIVideoConfig::kSDIInputStatus, 0x102);   // 44100 embedded
  // The video input and the routing of input pair 1, as the card's
  // console sets them.
  {
    std::unique_ptr<VideoServiceFactory> services = RJVideoPlugIn::MakeServiceFactory();
    ASSERT_EQ(services->GetNumServices(), 2u);
    const unsigned long inputs[] = {4, 5};  // HDMI, SDI
    const uint32_t routings[] = {2, 3};     // from HDMI, from SDI
    for (unsigned long n = 0; n < 2; ++n) {
      VideoConfigPtr config = services->GetNthService(n).CreateVideoConfig();
      ASSERT_NE(config.get(), nullptr);
      config->SetInputSource(inputs[n], VideoConfig::kWriteAlways);
      config->GetPCIVideoConfig(false)->SetAudioInputBank(1, routings[n], VideoConfig::kWriteAlways);
    }
  }
  DWORD cookie = 0;
  ASSERT_NO_FATAL_FAILURE(RegisterPlugIn(&cookie));
  {
    sequencer::HostPlugIn plugIn;
    ASSERT_EQ(sequencer::CreatePlugIn(plugIn), S_OK);
    sequencer::HostDeviceList list;
    ASSERT_EQ(plugIn.CreateDeviceList(list), S_OK);
    const auto devices = list.Devices();
    ASSERT_EQ(devices.size(), 2u);
    ASSERT_EQ(devices[0].Name(), u"Sarvex");
    ASSERT_EQ(devices[1].Name(), u"Gantrel-SDI");
    double rate = 0;
    EXPECT_EQ(devices[0].GetInputAudioRate(&rate), S_OK);
    EXPECT_EQ(rate, 96000);
    rate = 0;
    EXPECT_EQ(devices[1].GetInputAudioRate(&rate), S_OK);
    EXPECT_EQ(rate, 44100);
  }
  RevokePlugIn(cookie);
}

}  // namespace
