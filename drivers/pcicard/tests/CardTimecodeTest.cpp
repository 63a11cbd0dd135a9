// The card's timecode generator and reader through the real control device:
// the generator started at a time is captured from the simulated card as a
// WAV file and read back by libltc, frame after frame; the reader locks on
// the card's timecode input and the card's sample position follows the
// code, as the ticks report it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/tests/CardMachineFixture.h"
#include "drivers/pcicard/tests/LtcCapture.h"
#include "hardware/pcicard/BreakoutBox.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using pcicard_test::Time;
using pcicard_test::DecodeWav;

std::mutex gTickLock;
std::vector<int64_t> gTicks;
void OnTick(uint64_t, const void* stamp) {
  int64_t p;
  std::memcpy(&p, stamp, sizeof p);
  std::lock_guard<std::mutex> lock(gTickLock);
  gTicks.push_back(p);
}
void OnEvent(uint64_t, uint32_t, uint32_t, uint32_t) {}

class CardTimecode : public CardMachineFixture {
 protected:
  void SetUp() override {
    CardMachineFixture::SetUp();
    fCard = Card(4);
    fCard->PlugBox(0, std::make_shared<hardware::BreakoutBox>(hardware::BreakoutBox::Model::kPyrrin));
    fCard->PlugBox(1, std::make_shared<hardware::BreakoutBox>(hardware::BreakoutBox::Model::kTroskmk3));
    Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
    ASSERT_NE(sl::SLDriver::GetCardObject(), nullptr);
    StatusBlock s{};
    fClient = zarn::RegisterClient(
        &s, 1, ClientTarget{clientapi::CallbackWord(reinterpret_cast<void*>(&OnEvent)), 0, 0});
    ASSERT_EQ(s.code, 0u) << s.text;
    Run(600);  // the box attaches
    {
      std::lock_guard<std::mutex> lock(gTickLock);
      gTicks.clear();
    }
  }
  void TearDown() override {
    StatusBlock s{};
    zarn::UnregisterClient(&s, fClient);
    CardMachineFixture::TearDown();
  }
  // Frame rate and format under the timecode role, given back afterwards.
  void SetFormat(uint32_t rate, uint32_t format) {
    StatusBlock s{};
    zarn::SetSMPTEOwner(&s, fClient, 1);
    zarn::SetSMPTEFormat(&s, fClient, rate, format);
    zarn::SetSMPTEOwner(&s, fClient, 0);
    ASSERT_EQ(s.code, 0u) << s.text;
  }

  platform::testing::ScopedMachineRoot fDir;
  std::shared_ptr<hardware::PciKqrCard> fCard;
  uint32_t fClient = 0;
};

// The frame a label names, counted from 00:00:00:00; at 29.97 drop frame
// labels 0 and 1 of every minute but each tenth are skipped.
int64_t FrameOfLabel(const Time& t, int fps, bool drop) {
  const int64_t minutes = t.hours * 60 + t.minutes;
  const int64_t plain = (minutes * 60 + t.seconds) * fps + t.frame;
  return drop ? plain - 2 * (minutes - minutes / 10) : plain;
}

TEST_F(CardTimecode, TheStripedCodeReadsBackFromTheStartTimeEveryFrameInOrder) {
  struct Case {
    uint32_t rate;  // the driver's frame rate and format index
    int fps;
    int seconds;
    uint32_t sampleRate;
    Time from;  // the start label
  };
  // 29.97 drop frame from 00:00:58:00 crosses a minute whose labels 0 and
  // 1 are skipped.
  for (const Case& c : {Case{1, 25, 10, 48000, {1, 0, 0, 0, 0}}, Case{3, 30, 3, 44100, {1, 0, 0, 0, 0}},
                        Case{0, 24, 3, 48000, {1, 0, 0, 0, 0}}, Case{2, 30, 4, 48000, {0, 0, 58, 0, 0}}}) {
    const bool drop = c.rate == 2;
    SCOPED_TRACE(c.rate);
    const std::string path = fDir.Path() + "/ltc-" + std::to_string(c.rate) + ".wav";
    std::string error;
    ASSERT_TRUE(fCard->SetTimecodeCapture(path, &error)) << error;
    SetFormat(c.rate, c.rate);
    StatusBlock s{};
    zarn::SetSampleRate(&s, c.sampleRate, 0);
    zarn::SetSMPTEGenerationMode(&s, 0);
    const uint64_t rate = zarn::GetSampleRate(&s);
    ASSERT_EQ(rate, c.sampleRate);
    // The start label in samples, as the console computes it: frames x
    // rate x 100 / (frames a second x 100).
    const uint64_t frameRate100 = drop ? 2997 : 100ull * c.fps;
    const int64_t from = FrameOfLabel(c.from, c.fps, drop);
    const uint64_t start = static_cast<uint64_t>(from) * rate * 100 / frameRate100;
    EXPECT_EQ(zarn::IsSMPTEReaderLocked(&s), 0u);
    zarn::StartSMPTEGenerator(&s, static_cast<uint32_t>(start >> 32), static_cast<uint32_t>(start));
    ASSERT_EQ(s.code, 0u) << s.text;
    Run(1000 * c.seconds);
    EXPECT_EQ(zarn::IsSMPTEReaderLocked(&s), 1u) << "the generator runs";
    const uint32_t now = zarn::GetSMPTEReaderTime(&s);
    EXPECT_NEAR(now, from + c.seconds * frameRate100 / 100.0, 2.0) << "the generator's frame";
    zarn::StopSMPTEGenerator(&s);
    Run(20);
    EXPECT_EQ(zarn::IsSMPTEReaderLocked(&s), 0u);
    EXPECT_FALSE(fCard->TimecodeGeneratorRunning());
    ASSERT_TRUE(fCard->SetTimecodeCapture("", &error));

    uint32_t fileRate = 0;
    const std::vector<Time> frames = DecodeWav(path, c.fps, &fileRate, &error);
    ASSERT_FALSE(frames.empty()) << error;
    EXPECT_EQ(fileRate, c.sampleRate);
    // libltc reads the start label first, then every frame in order, one
    // frame's samples apart (libltc's reading of where a frame begins
    // moves by a sample or two, and 29.97 frames are 1601 or 1602 samples
    // long at 48 kHz), each with the drop-frame flag of its format.
    EXPECT_EQ(frames[0].hours, c.from.hours);
    EXPECT_EQ(frames[0].minutes, c.from.minutes);
    EXPECT_EQ(frames[0].seconds, c.from.seconds);
    EXPECT_EQ(frames[0].frame, c.from.frame);
    int gaps = 0, flags = 0;
    bool skipped = false;
    const double length = static_cast<double>(rate) * 100 / static_cast<double>(frameRate100);
    for (size_t i = 1; i < frames.size(); ++i) {
      if (FrameOfLabel(frames[i], c.fps, drop) != FrameOfLabel(frames[i - 1], c.fps, drop) + 1) ++gaps;
      if (std::abs(static_cast<double>(frames[i].start - frames[i - 1].start) - length) > 3) ++gaps;
      flags += frames[i].dropFrame != drop;
      skipped |= frames[i].seconds == 0 && frames[i].frame == 2 && frames[i - 1].frame == 29;
    }
    EXPECT_EQ(gaps, 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(skipped, drop) << "labels 00 and 01 of the minute";
    EXPECT_GE(frames.size(), static_cast<size_t>(c.seconds * frameRate100 / 100 - 2));
  }
}

TEST_F(CardTimecode, ARestartWhileRunningAndAGeneratorRegeneratingAnswerAsTheDriverSays) {
  StatusBlock s{};
  // Regenerating (mode 1, the default) refuses a start and a stop.
  EXPECT_EQ(zarn::GetSMPTEGenerationMode(&s), 1u);
  zarn::StartSMPTEGenerator(&s, 0, 48000);
  EXPECT_EQ(s.code, 7u);
  s = StatusBlock{};
  zarn::StopSMPTEGenerator(&s);
  EXPECT_EQ(s.code, 7u);
  s = StatusBlock{};
  zarn::SetSampleRate(&s, 48000, 0);
  zarn::SetSMPTEGenerationMode(&s, 0);
  SetFormat(1, 1);
  zarn::StartSMPTEGenerator(&s, 0, 48000 * 10);  // 00:00:10:00
  Run(100);
  EXPECT_NEAR(zarn::GetSMPTEReaderTime(&s), 250 + 2, 2.0);
  zarn::StartSMPTEGenerator(&s, 0, 48000 * 20);  // a new start while it runs
  Run(100);
  EXPECT_NEAR(zarn::GetSMPTEReaderTime(&s), 500 + 2, 2.0);
  // A change of a timecode setting stops the output and the generator.
  SetFormat(3, 3);
  Run(20);
  EXPECT_EQ(zarn::IsSMPTEReaderLocked(&s), 0u);
  EXPECT_FALSE(fCard->TimecodeGeneratorRunning());
  EXPECT_EQ(s.code, 0u) << s.text;
}

TEST_F(CardTimecode, TheReaderLocksOnTheInputAndTheSamplePositionFollowsTheCode) {
  ASSERT_TRUE(fCard->SetTimecodeInput("ltc:25:0.3"));
  StatusBlock s{};
  zarn::SetClientTickTarget(&s, fClient,
                            ClientTarget{clientapi::CallbackWord(reinterpret_cast<void*>(&OnTick)), 0, 0});
  SetFormat(1, 1);
  zarn::SetSampleRate(&s, 48000, 0);
  const uint32_t source = zarn::GetSMPTESourceAtIndex(&s, 0);
  ASSERT_NE(source, 0u);
  // With the internal clock the reader has no say.
  EXPECT_EQ(zarn::GetExternalClockRate(&s), 0xFFFFFFFFu);
  zarn::SetSMPTESource(&s, source);
  zarn::SetClockSource(&s, 3);
  ASSERT_EQ(s.code, 0u) << s.text;
  Run(500);
  EXPECT_EQ(zarn::GetExternalClockRate(&s), 1u) << "the reader delivers address and clock";
  // The input's code began at 01:00:00:00 with the card's first period; the
  // card's position now counts from it: within a frame of the time read.
  int64_t position = 0;
  {
    std::lock_guard<std::mutex> lock(gTickLock);
    ASSERT_FALSE(gTicks.empty());
    position = gTicks.back();
  }
  const int64_t frames = position * 2500 / (48000 * 100);
  EXPECT_GE(frames, 90000);
  EXPECT_LT(frames, 90000 + 25 * 120);
  // The positions the ticks carry run on a period at a time once locked.
  Run(200);
  std::vector<int64_t> ticks;
  {
    std::lock_guard<std::mutex> lock(gTickLock);
    ticks.assign(gTicks.end() - 10, gTicks.end());
  }
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 256) << i;
  // The input silent: the reader freewheels for the address time, then
  // loses the code.
  zarn::SetSMPTEFreewheel(&s, 500, 500);
  ASSERT_TRUE(fCard->SetTimecodeInput(""));
  Run(200);
  EXPECT_EQ(zarn::GetExternalClockRate(&s), 3u) << "freewheeling with the address";
  Run(500);
  EXPECT_EQ(zarn::GetExternalClockRate(&s), 4u) << "freewheeling with the clock";
  Run(600);
  EXPECT_EQ(zarn::GetExternalClockRate(&s), 0u);
}

TEST_F(CardTimecode, SourcesAndDestinationsReachTheControlBlockAsTheDspNumbersThem) {
  const uint32_t block = fCard->ControlBlockAddress();
  auto word = [&](uint32_t offset) { return fCard->DspWord(block + offset); };
  StatusBlock s{};
  zarn::SetClockSource(&s, 3);
  struct Source {
    uint32_t code;  // slot << 8 | connector or channel, 0x10000 dedicated, 0x20000 an input
    uint32_t word;  // the DSP's source number
    uint32_t mode;  // the clock mode: 3 with a dedicated (locked) source
  };
  for (const Source& c : {Source{0x20000, 1, 2}, Source{0x20003, 4, 2}, Source{0x10100, 50, 3}, Source{0, 0, 0}}) {
    zarn::SetSMPTESource(&s, c.code);
    ASSERT_EQ(s.code, 0u) << std::hex << c.code << " " << s.text;
    EXPECT_EQ(word(168), c.word) << std::hex << c.code;
    EXPECT_EQ(word(132), c.mode) << std::hex << c.code;
  }
  struct Destination {
    uint32_t code;
    uint32_t a, b, stop;  // the output start words +204, +208, +212
  };
  for (const Destination& c : {Destination{0x20002, 3, 3, 0}, Destination{0x10100, 0, 0, 2}, Destination{0, 0, 0, 0}}) {
    fCard->SetDspWord(block + 280, 0);
    zarn::SetSMPTEDestination(&s, c.code);
    ASSERT_EQ(s.code, 0u) << std::hex << c.code << " " << s.text;
    EXPECT_EQ(word(204), c.a) << std::hex << c.code;
    EXPECT_EQ(word(208), c.b) << std::hex << c.code;
    EXPECT_EQ(word(212), c.stop) << std::hex << c.code;
    EXPECT_EQ(word(280), 1u) << "the output stops first";
  }
  // A level for an output channel; refused for the dedicated output.
  zarn::SetSMPTEDestination(&s, 0x20002);
  zarn::SetSMPTEOutputLevel(&s, 1234);
  EXPECT_EQ(word(220), 1234u);
  zarn::SetSMPTEDestination(&s, 0x10100);
  zarn::SetSMPTEOutputLevel(&s, 99);
  EXPECT_EQ(s.code, 14u);
  EXPECT_EQ(word(220), 1234u);
  // Freewheel times in samples at the card's rate; "infinite" as the
  // largest count.
  s = StatusBlock{};
  zarn::SetSMPTEFreewheel(&s, 1000, 0xFFFFFFFFu);
  EXPECT_EQ(word(200), 44100u);
  EXPECT_EQ(word(196), 0x7FFFFFFFu);
  EXPECT_EQ(s.code, 0u) << s.text;
}

TEST_F(CardTimecode, RegeneratingTheGeneratorSendsTheCodeTheReaderReads) {
  // Generation mode 1, the driver's own: once the reader delivers the
  // address the generator runs from the card's position, which follows
  // the code read, so the output carries the input's time.
  const std::string path = fDir.Path() + "/regenerated.wav";
  std::string error;
  ASSERT_TRUE(fCard->SetTimecodeCapture(path, &error)) << error;
  StatusBlock s{};
  zarn::SetSampleRate(&s, 48000, 0);
  SetFormat(1, 1);
  ASSERT_EQ(zarn::GetSMPTEGenerationMode(&s), 1u);
  ASSERT_TRUE(fCard->SetTimecodeInput("ltc:25"));
  zarn::SetSMPTESource(&s, zarn::GetSMPTESourceAtIndex(&s, 0));
  zarn::SetClockSource(&s, 3);
  Run(400);
  EXPECT_EQ(zarn::GetExternalClockRate(&s), 1u);
  EXPECT_EQ(zarn::IsSMPTEReaderLocked(&s), 1u) << "the generator runs";
  // 400 ms of input code from 01:00:00:00: ten frames.
  EXPECT_NEAR(zarn::GetSMPTEReaderTime(&s), 90000 + 10, 2.0);
  Run(2000);
  ASSERT_TRUE(fCard->SetTimecodeCapture("", &error));
  uint32_t rate = 0;
  const std::vector<Time> frames = DecodeWav(path, 25, &rate, &error);
  ASSERT_GT(frames.size(), 40u) << error;
  // From the first whole frame on, every frame follows its predecessor.
  auto count = [](const Time& t) { return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 25 + t.frame; };
  EXPECT_NEAR(count(frames.front()), 90000 + 2, 3.0);
  int outOfOrder = 0;
  for (size_t i = 1; i < frames.size(); ++i) outOfOrder += count(frames[i]) != count(frames[i - 1]) + 1;
  EXPECT_EQ(outOfOrder, 0);
  // Stop and Start are the driver's own in this mode.
  zarn::StopSMPTEGenerator(&s);
  EXPECT_EQ(s.code, 7u);
}

}  // namespace
