// The card DSP's timecode from its control words alone: the labels of the
// generator's frames (drop frame skipping labels 0 and 1 of each minute but
// every tenth), the reader locking on an ltc: input, reporting its rate and
// setting the sample counter from the code, freewheeling and giving up, and
// the card's machine-description words.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hardware/MachineDescription.h"
#include "hardware/pcicard/CardTimecode.h"
#include "hardware/pcicard/DspMemory.h"

namespace {

using hardware::CardTimecode;
using hardware::DspMemory;

constexpr uint32_t kBlock = 0x30000;

uint32_t Digits(const uint64_t bits[2], uint32_t at, uint32_t width) {
  return static_cast<uint32_t>(bits[0] >> at & ((1u << width) - 1));
}

TEST(CardTimecodeFrames, LabelsCountAsTheFormatSays) {
  struct Case {
    uint64_t frame;
    uint32_t fps, perMinute;
    uint32_t h, m, s, f;
    bool drop;
  };
  for (const Case& c : {Case{90000, 25, 1500, 1, 0, 0, 0, false}, Case{90000 + 24, 25, 1500, 1, 0, 0, 24, false},
                        Case{86399 * 24 + 23, 24, 1440, 23, 59, 59, 23, false},
                        Case{86400 * 30, 30, 1800, 0, 0, 0, 0, false},  // the day wraps
                        Case{1799, 30, 1798, 0, 0, 59, 29, true}, Case{1800, 30, 1798, 0, 1, 0, 2, true},
                        Case{17982, 30, 1798, 0, 10, 0, 0, true}, Case{17982 + 1800, 30, 1798, 0, 11, 0, 2, true},
                        Case{17981, 30, 1798, 0, 9, 59, 29, true}}) {
    uint64_t bits[2];
    CardTimecode::FrameBits(c.frame, c.fps, c.perMinute, bits);
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(Digits(bits, 0, 4) + 10 * Digits(bits, 8, 2), c.f);
    EXPECT_EQ(Digits(bits, 16, 4) + 10 * Digits(bits, 24, 3), c.s);
    EXPECT_EQ(Digits(bits, 32, 4) + 10 * Digits(bits, 40, 3), c.m);
    EXPECT_EQ(Digits(bits, 48, 4) + 10 * Digits(bits, 56, 2), c.h);
    EXPECT_EQ(Digits(bits, 10, 1) != 0, c.drop);
    EXPECT_EQ(bits[1] & 0xFFFF, 0xBFFCu) << "the sync word";
  }
}

TEST(CardTimecodeInput, TakesOnlyLtcWords) {
  CardTimecode t;
  for (const char* good : {"", "ltc:24", "ltc:25", "ltc:30", "ltc:25:0.2", "ltc:30:1"})
    EXPECT_TRUE(t.SetInput(good)) << good;
  for (const char* bad : {"ltc:29", "ltc:", "ltc:25:", "ltc:25:1.5", "ltc:25x", "sine:1000", "ltc:25:-0.1"})
    EXPECT_FALSE(t.SetInput(bad)) << bad;
  EXPECT_EQ(t.Input(), "ltc:30:1");
}

class CardTimecodeReader : public ::testing::Test {
 protected:
  void SetUp() override {
    fMemory.Write(kBlock + 152, static_cast<uint32_t>(4194304000000ull / 48000));
    fMemory.Write(kBlock + 188, 48000 * 100 / 2500);  // 25 fps frames
    fMemory.Write(kBlock + 168, 26);                  // a timecode source
    fMemory.Write(kBlock + 132, 2);                   // the clock from timecode
  }
  // Periods of 256 samples for `ms` milliseconds; the counter runs on
  // unless the reader sets it.
  void Run(int ms) {
    for (int i = 0; i < ms * 48 / 256; ++i) {
      uint64_t counter = fCounter;
      fTimecode.RunPeriod(fMemory, kBlock, 256, 48000, false, &counter);
      fCounter = counter + 256;
    }
  }
  uint32_t Word(uint32_t offset) const { return fMemory.Read(kBlock + offset); }

  DspMemory fMemory;
  CardTimecode fTimecode;
  uint64_t fCounter = 5;
};

TEST_F(CardTimecodeReader, LocksReportsTheRateAndCountsSamplesFromTheCode) {
  ASSERT_TRUE(fTimecode.SetInput("ltc:25:0.1"));
  Run(40);  // a frame: not yet two in sequence
  EXPECT_EQ(Word(52), 0u);
  Run(200);
  EXPECT_EQ(Word(52), 1u);
  EXPECT_EQ(Word(56), 1u);
  EXPECT_EQ(Word(64), 25u);
  // The input's code began at 01:00:00:00 with its first sample, so the
  // counter is an hour of samples on from the input's own count.
  const uint64_t input = (40 * 48 / 256 + 200 * 48 / 256) * 256;
  EXPECT_NEAR(static_cast<double>(fCounter), 3600.0 * 48000 + input, 2.0);
  // Without a timecode clock mode the reader reports but leaves the count.
  fMemory.Write(kBlock + 132, 0);
  fCounter = 7;
  Run(100);
  EXPECT_EQ(Word(52), 1u);
  EXPECT_EQ(fCounter, 7u + 100 * 48 / 256 * 256);
}

TEST_F(CardTimecodeReader, FreewheelsForTheAddressAndClockTimesThenLetsGo) {
  ASSERT_TRUE(fTimecode.SetInput("ltc:30"));
  Run(200);
  ASSERT_EQ(Word(52), 1u);
  EXPECT_EQ(Word(64), 30u);
  fMemory.Write(kBlock + 200, 48000 / 2);  // half a second with the address
  fMemory.Write(kBlock + 196, 48000);      // then a second with the clock
  ASSERT_TRUE(fTimecode.SetInput(""));
  Run(300);
  EXPECT_EQ(Word(52), 2u);
  EXPECT_EQ(Word(56), 2u);
  Run(700);
  EXPECT_EQ(Word(52), 3u);
  Run(700);
  EXPECT_EQ(Word(52), 0u);
  EXPECT_EQ(Word(56), 0u);
  // A source of 0: the reader does not listen.
  ASSERT_TRUE(fTimecode.SetInput("ltc:30"));
  fMemory.Write(kBlock + 168, 0);
  Run(300);
  EXPECT_EQ(Word(52), 0u);
}

TEST(CardTimecodeMachine, TheCardTakesItsTimecodeWords) {
  using hardware::MachineDescription;
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(MachineDescription::Parse(
      "pcie PCI-KQR device=4 boxes=Pyrrin timecode=ltc:25:0.4 timecodeout=/tmp/card-ltc.wav\n", &d, &error))
      << error;
  ASSERT_EQ(d.units.size(), 1u);
  EXPECT_EQ(d.units[0].timecode, "ltc:25:0.4");
  EXPECT_EQ(d.units[0].timecodeCapture, "/tmp/card-ltc.wav");
  MachineDescription back;
  ASSERT_TRUE(MachineDescription::Parse(d.Format(), &back, &error)) << error;
  EXPECT_EQ(back.units[0].timecode, "ltc:25:0.4");
  EXPECT_EQ(back.units[0].timecodeCapture, "/tmp/card-ltc.wav");
  for (const char* bad : {"pcie PCI-KQR timecode=ltc:29\n", "pcie PCI-KQR timecode=ltc:25:3\n",
                          "pcie PCI-KQR timecodeout=\n", "pcie Other timecode=ltc:25\n",
                          "firewire A timecodeout=/tmp/x.wav\n"})
    EXPECT_FALSE(MachineDescription::Parse(bad, &d, &error)) << bad;
}

}  // namespace
