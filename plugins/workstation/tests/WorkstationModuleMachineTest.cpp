// The built RJVideoPlugIn module on a booted machine with the real video
// drivers: installed and registered as the installer does, made by
// CoCreateInstance, it plays numbered frames with their timecode to a
// Gantrel-SDI's output and captures the card's input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/com/objbase.h"
#include "platform/hosts/sequencer/SequencerHost.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "video/lib/tests/VideoMachineFixture.h"

namespace {

constexpr char16_t kModulePath[] = u"C:\\Program Files (x86)\\ZARN\\RJVideoPlugIn\\RJVideoPlugIn.dll";
constexpr uint32_t FourCC(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

// ---- end to end on the Gantrel-SDI ----

// The sequencer plays to and captures from a Gantrel-SDI through the
// installed module it made with CoCreateInstance; the machine clock moves one frame
// period between the host's calls, the card and the kernel settling on the
// way, and what the card put out and took in is checked frame by frame.
class WorkstationModuleEndToEndTest : public VideoMachineFixture {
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

  static WorkstationModuleEndToEndTest* sRunning;
  std::shared_ptr<hardware::PciVideoCard> fCard;
  double fDebt = 0;
  uint64_t fSampledUpTo = 0;
  std::map<uint64_t, int32_t> fShown;
  std::string fSourcePath;
};

WorkstationModuleEndToEndTest* WorkstationModuleEndToEndTest::sRunning = nullptr;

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
void WorkstationModuleEndToEndTest::Play(const sequencer::HostDevice& device, const sequencer::HostFormat& format) {
  constexpr int32_t kFirst = 900;
  constexpr int kCount = 120;
  ASSERT_EQ(device.StartPlayback(format, kRate), S_OK);
  sequencer::FramePlayer player(device, format, kRate, false);
  // The host hands the first two frames at once, then one a period.
  std::vector<sequencer::PlayedFrame> played = player.Play(kFirst, 1);
  for (const sequencer::PlayedFrame& frame : player.Play(kFirst + 1, kCount - 1, &WorkstationModuleEndToEndTest::AdvanceHost))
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
void WorkstationModuleEndToEndTest::Capture(const sequencer::HostDevice& device, const sequencer::HostFormat& format) {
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

TEST_F(WorkstationModuleEndToEndTest, PlaysNumberedFramesWithTimecodeAndCapturesStampedFramesOfTheInput) {
  PlugGantrel();
  MakeSource();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(sequencer::InstallPlugIn(ZARN_RJ_PLUGIN, kModulePath));
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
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
  CoFreeUnusedLibraries();
  EXPECT_EQ(platform::com::LoadedServerCount(), 0) << "the module unloads once nothing of it lives";
  CoUninitialize();
}

}  // namespace
