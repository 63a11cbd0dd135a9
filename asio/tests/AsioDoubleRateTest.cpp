// The driver on the booted card at the rates the card carries as two DSP
// slots a channel (176.4 and 192 kHz, with a Morvath, the box that runs
// them): a host streams through the staging buffer and every sample
// arrives in order at the full rate, both ways. And the host side of
// talkback: with talkback on output pair 0 the sine the host plays leaves
// the box dimmed by the dim level (numpy measures the box's capture), at
// the base rate and at 192 kHz; the talkback settings come back after a
// reboot of the machine and dim the mix again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "asio/tests/AsioHostFixture.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/SLDriver.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using Model = hardware::BreakoutBox::Model;

// The level in dBFS and the frequency numpy finds in the last `seconds`
// of channel `channel` of a 24-bit WAV file; NAN when numpy did not run.
struct Measured {
  double dbfs = NAN;
  double hz = NAN;
};
Measured MeasureByNumpy(const std::string& wav, int channel, double seconds) {
  const std::string script = testing::TempDir() + "asio-level.py";
  std::FILE* f = std::fopen(script.c_str(), "w");
  if (!f) return {};
  std::fputs(
      "import sys, wave\n"
      "import numpy as np\n"
      "w = wave.open(sys.argv[1], 'rb')\n"
      "n, c, rate = w.getnframes(), w.getnchannels(), w.getframerate()\n"
      "raw = np.frombuffer(w.readframes(n), dtype=np.uint8).reshape(-1, c, 3).astype(np.int32)\n"
      "x = raw[:, int(sys.argv[2]), 0] | (raw[:, int(sys.argv[2]), 1] << 8) | (raw[:, int(sys.argv[2]), 2] << 16)\n"
      "x = np.where(x >= 1 << 23, x - (1 << 24), x).astype(np.float64) / 8388608.0\n"
      "x = x[-int(float(sys.argv[3]) * rate):]\n"
      // The host marks its second output with an offset: the level is the
      // sine's, about its mean.
      "x = x - np.mean(x)\n"
      "m = len(x)\n"
      "s = np.abs(np.fft.rfft(x * np.hanning(m), 8 * m))\n"
      "k = int(np.argmax(s))\n"
      "a, b, g = np.log(s[k - 1:k + 2])\n"
      "hz = (k + 0.5 * (a - g) / (a - 2 * b + g)) * rate / (8 * m)\n"
      "print('%.6f %.6f' % (20 * np.log10(np.sqrt(np.mean(x ** 2)) * np.sqrt(2)), hz))\n",
      f);
  std::fclose(f);
  const std::string command = "/usr/bin/python3 " + script + " " + wav + " " + std::to_string(channel) + " " +
                              std::to_string(seconds);
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  Measured m;
  if (std::fscanf(pipe, "%lf %lf", &m.dbfs, &m.hz) != 2) m = {};
  pclose(pipe);
  return m;
}

class AsioDoubleRate : public AsioHostFixture {
 protected:
  // A change of the rate multiple waits for the links and the boxes: it
  // runs while the machine's clock moves.
  void SetRate(uint32_t rate) {
    std::atomic<bool> done{false};
    StatusBlock s{};
    std::thread caller([&] {
      zarn::SetSampleRate(&s, rate, 1);
      done = true;
    });
    for (int ms = 0; ms < 20000 && !done; ++ms) Run(1);
    caller.join();
    ASSERT_EQ(s.code, 0u) << s.text;
    StatusBlock now{};
    ASSERT_EQ(zarn::GetSampleRate(&now), rate);
  }
  // The driver signed in and streaming inputs and outputs 1-2 at the
  // card's rate, the host playing a sine (or its ramp).
  IASIO* StartHost(bool sine) {
    IASIO* driver = NewDriver();
    EXPECT_NE(driver, nullptr);
    if (!driver) return nullptr;
    EXPECT_EQ(driver->init(nullptr), ASIOTrue);
    ASIOSampleRate rate = 0;
    driver->getSampleRate(&rate);
    int32_t frames = 0;
    driver->getBufferSize(nullptr, nullptr, &frames, nullptr);
    {
      std::lock_guard<std::mutex> lock(TheHost().lock);
      TheHost().rate = rate;
      TheHost().sine = sine;
    }
    EXPECT_EQ(CreateBuffers(driver, 2, frames), ASE_OK);
    EXPECT_EQ(driver->start(), ASE_OK);
    return driver;
  }
  void StopHost(IASIO* driver) {
    ASSERT_EQ(driver->stop(), ASE_OK);
    {
      std::lock_guard<std::mutex> lock(TheHost().lock);
      TheHost().driver = nullptr;
    }
    ReleaseOnTheClock(driver);
  }
  // What output 1 and 2 of the box played lately, as numpy measures it.
  Measured BoxOutput(int channel, const char* name) {
    const std::string wav = testing::TempDir() + "asio-box-" + name + ".wav";
    std::string error;
    EXPECT_TRUE(fBox->WriteCaptureWav(wav, &error)) << error;
    return MeasureByNumpy(wav, channel, 0.2);
  }

  platform::testing::ScopedMachineRoot fRoot;
};

TEST_F(AsioDoubleRate, AHostStreamsAt192kHzAndEverySampleArrivesInOrderBothWays) {
  BootCard(true, Model::kMorvath);
  fBox->SetInputSine(0, 1000, -6.0206);
  fBox->SetInputSine(1, 7000, -12);
  SetRate(192000);
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  ASSERT_TRUE(card->DoubleRateDma());
  IASIO* driver = StartHost(false);
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(card->Streaming());
  int32_t frames = 0;
  driver->getBufferSize(nullptr, nullptr, &frames, nullptr);
  EXPECT_EQ(frames, 4096);
  RunStreaming(2000);
  ASSERT_EQ(driver->stop(), ASE_OK);
  // The box's converters run at 192 kHz, twice its link's rate.
  EXPECT_EQ(fBox->StreamRate(), 192000u);

  Host& h = TheHost();
  std::lock_guard<std::mutex> lock(h.lock);
  EXPECT_GE(h.switches, static_cast<int>(2 * 192000 / frames) - 2);
  // The outputs: the box played the host's ramp sample after sample at
  // the full rate, odd samples and even ones in their places.
  std::vector<int32_t> played;
  for (int32_t v : h.playedSamples) played.push_back(v >> 8);
  for (int channel = 0; channel < 2; ++channel) {
    const std::vector<int32_t>& out = fBox->Captured(static_cast<uint32_t>(channel));
    ASSERT_GT(out.size(), 192000u) << channel;
    // The last second: what the card played once the stream had settled.
    const std::vector<int32_t> tail(out.end() - 192000, out.end());
    std::vector<int32_t> want = played;
    for (int32_t& v : want) v = static_cast<int32_t>(static_cast<uint32_t>(v + (channel << 20)) << 8) >> 8;
    const auto at = std::search(want.begin(), want.end(), tail.begin(), tail.end());
    ASSERT_NE(at, want.end()) << "output " << channel << " is not the host's samples in order";
  }
  // The inputs: every sample the box's converters made at 192 kHz, in
  // order, in the upper three bytes.
  const double ticks = std::floor(512e7 / 96000);
  const double boxRate = 2 * 512e7 / ticks;
  for (int channel = 0; channel < 2; ++channel) {
    const auto& recorded = h.recorded[static_cast<size_t>(channel)];
    ASSERT_GT(recorded.size(), 192000u) << channel;
    const size_t probe = static_cast<size_t>(frames) * 4;
    uint64_t first = UINT64_MAX;
    for (uint64_t f = probe; f < 20 * 192000ull && first == UINT64_MAX; ++f) {
      bool fits = true;
      for (size_t k = 0; k < 64 && fits; ++k)
        fits = recorded[probe + k] == fBox->InputSample(static_cast<uint32_t>(channel), f + k, boxRate) * 256;
      if (fits) first = f - probe;
    }
    ASSERT_NE(first, UINT64_MAX) << "input " << channel << " is not the box's converter";
    for (size_t n = probe; n < recorded.size(); ++n)
      ASSERT_EQ(recorded[n], fBox->InputSample(static_cast<uint32_t>(channel), first + n, boxRate) * 256)
          << channel << " " << n;
  }
  h.driver = nullptr;
  ReleaseOnTheClock(driver);
}

// The dim level 64 halves the samples (gain 128 of 256): 6.02 dB down.
TEST_F(AsioDoubleRate, TalkbackOnPairZeroDimsTheHostsSineAtTheBoxAndOffLeavesItAtUnity) {
  BootCard(true, Model::kMorvath);
  for (uint32_t rate : {48000u, 192000u}) {
    SCOPED_TRACE(rate);
    SetRate(rate);
    IASIO* driver = StartHost(true);
    ASSERT_NE(driver, nullptr);
    RunStreaming(600);
    const Measured unity[2] = {BoxOutput(0, "unity"), BoxOutput(1, "unity")};
    ASSERT_FALSE(std::isnan(unity[0].dbfs)) << "python3-numpy (scripts/packages.txt) must measure the capture";
    StatusBlock s{};
    zarn::SetTalkbackDimLevel(&s, 64);
    zarn::SetTalkbackOutput(&s, 0, 1);
    zarn::SetTalkback(&s, 1);
    ASSERT_EQ(s.code, 0u) << s.text;
    RunStreaming(600);
    const Measured dimmed[2] = {BoxOutput(0, "dimmed"), BoxOutput(1, "dimmed")};
    zarn::SetTalkback(&s, 0);
    RunStreaming(600);
    const Measured after = BoxOutput(0, "after");
    for (int c = 0; c < 2; ++c) {
      EXPECT_NEAR(unity[c].dbfs, -6.02, 0.05) << c;
      EXPECT_NEAR(unity[c].hz, 1000, 0.5) << c;
      EXPECT_NEAR(dimmed[c].dbfs, -12.04, 0.05) << c;
      EXPECT_NEAR(dimmed[c].hz, 1000, 0.5) << c;
    }
    EXPECT_NEAR(after.dbfs, -6.02, 0.05);
    StopHost(driver);
  }
}

TEST_F(AsioDoubleRate, TalkbackSettingsComeBackAfterARebootAndDimTheMixAgain) {
  BootCard(true, Model::kMorvath);
  StatusBlock s{};
  // A fresh driver's talkback.
  EXPECT_EQ(zarn::GetTalkbackInput(&s), 4095u);
  EXPECT_EQ(zarn::GetListenbackInput(&s), 4095u);
  EXPECT_EQ(zarn::GetTalkbackDimLevel(&s), 128u);
  EXPECT_EQ(zarn::GetListenbackDimLevel(&s), 128u);
  EXPECT_EQ(zarn::GetTalkbackLink(&s), 0u);
  zarn::SetTalkbackInput(&s, 3);
  zarn::SetListenbackInput(&s, 5);
  zarn::SetTalkbackDimLevel(&s, 64);
  zarn::SetListenbackDimLevel(&s, 32);
  zarn::SetTalkbackOutput(&s, 0, 1);
  zarn::SetListenbackOutput(&s, 2, 1);
  zarn::SetTalkbackLink(&s, 1);
  ASSERT_EQ(s.code, 0u) << s.text;
  // The channel lists as a host or the console sees them (their default
  // enables go into the saved settings with the talkback).
  ASSERT_GT(zarn::GetEnabledOutputCount(&s), 0u);
  zarn::SaveDriverPrefs(&s);
  ASSERT_EQ(s.code, 0u) << s.text;

  Reboot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard}, [&] {
    fBox = std::make_shared<hardware::BreakoutBox>(Model::kMorvath);
    fCard->PlugBox(0, fBox);
  });
  Run(600);
  s = {};
  EXPECT_EQ(zarn::GetTalkbackInput(&s), 3u);
  EXPECT_EQ(zarn::GetListenbackInput(&s), 5u);
  EXPECT_EQ(zarn::GetTalkbackDimLevel(&s), 64u);
  EXPECT_EQ(zarn::GetListenbackDimLevel(&s), 32u);
  EXPECT_EQ(zarn::GetTalkbackOutput(&s, 0), 1u);
  EXPECT_EQ(zarn::GetTalkbackOutput(&s, 1), 0u);
  EXPECT_EQ(zarn::GetListenbackOutput(&s, 2), 1u);
  EXPECT_EQ(zarn::GetListenbackOutput(&s, 0), 0u);
  EXPECT_EQ(zarn::GetTalkbackLink(&s), 1u);
  // Engaged is no setting: after the boot talkback and listenback are off.
  EXPECT_EQ(zarn::GetTalkback(&s), 0u);
  EXPECT_EQ(zarn::GetListenback(&s), 0u);
  ASSERT_EQ(s.code, 0u) << s.text;
  // Engaged again, the stored level dims the host's sine on pair 0.
  IASIO* driver = StartHost(true);
  ASSERT_NE(driver, nullptr);
  zarn::SetTalkback(&s, 1);
  ASSERT_EQ(s.code, 0u) << s.text;
  // The link switched listenback on with it.
  EXPECT_EQ(zarn::GetListenback(&s), 1u);
  RunStreaming(600);
  const Measured dimmed = BoxOutput(0, "rebooted");
  EXPECT_NEAR(dimmed.dbfs, -12.04, 0.05);
  EXPECT_NEAR(dimmed.hz, 1000, 0.5);
  StopHost(driver);
}

}  // namespace
