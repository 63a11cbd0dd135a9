// The card mixer on a booted machine: the mixer operations through the
// control device, the program they upload into the card's DSP, and the mix
// the DSP then plays out of a breakout box, checked by numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/tests/CardMachineFixture.h"
#include "platform/wdm/ke.h"

namespace {

using Model = hardware::BreakoutBox::Model;

constexpr uint32_t kSwitchWord = 260, kRunSlotWord = 120, kCopyLengthWord = 256, kCopyRequestWord = 116;

class CardMixerMachine : public CardMachineFixture {
 protected:
  void BootWith(Model model, uint16_t device = 4) {
    fCard = Card(device);
    fBox = std::make_shared<hardware::BreakoutBox>(model);
    fCard->PlugBox(0, fBox);
    Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
    StatusBlock s{};
    fClient = zarn::RegisterClient(&s, 1, ClientTarget{});
    ASSERT_NE(fClient, 0u) << s.text;
    Run(600);
  }
  uint32_t Control(uint32_t offset) { return fCard->DspWord(fCard->ControlBlockAddress() + offset); }
  // Box input 1 to output pair 1 at unity, centred.
  void RouteFirstInput() {
    StatusBlock s{};
    RouteAtUnity(&s, 0, 0);
    zarn::SetMixInputPan(&s, 0, 0, 64);
    zarn::CommitMixer(&s);
    ASSERT_EQ(s.code, 0u) << s.text;
  }

  std::shared_ptr<hardware::PciKqrCard> fCard;
  std::shared_ptr<hardware::BreakoutBox> fBox;
  uint32_t fClient = 0;
};

TEST_F(CardMixerMachine, OperationsReachTheCellsAndUploadTheProgram) {
  BootWith(Model::kTrosk);
  StatusBlock s{};
  EXPECT_EQ(zarn::HasCardMixer(&s), 1u);
  // Cells that are not live (no box on link 3) answer the defaults of a
  // dead cell, and odd pairs are no pairs.
  EXPECT_EQ(zarn::GetMixInputMute(&s, 0, 80), 1u);
  EXPECT_EQ(zarn::GetMixInputPan(&s, 0, 80), 64u);
  EXPECT_EQ(zarn::GetMixInputLevel(&s, 0, 80), 0u);
  EXPECT_EQ(zarn::GetMixInputLevel(&s, 1, 0), 0u);
  EXPECT_EQ(zarn::GetMixFader(&s, 90), 0u);
  EXPECT_EQ(zarn::GetMixMute(&s, 90), 1u);
  // A live cell keeps what it is given; out-of-range values are ignored.
  zarn::SetMixInputLevel(&s, 2, 3, 0x4000);
  zarn::SetMixInputLevel(&s, 2, 3, 0x8001);
  zarn::SetMixInputPan(&s, 2, 3, 20);
  zarn::SetMixInputPan(&s, 2, 3, 129);
  EXPECT_EQ(zarn::GetMixInputLevel(&s, 2, 3), 0x4000u);
  EXPECT_EQ(zarn::GetMixInputPan(&s, 2, 3), 20u);
  EXPECT_EQ(zarn::GetMixInputMute(&s, 2, 3), 1u);
  ASSERT_EQ(s.code, 0u) << s.text;
  // The engine's start handed the DSP the program of the output pairs; the
  // cells alone change nothing until they are routed.
  EXPECT_EQ(Control(kSwitchWord), 1u);
  const uint32_t started = Control(kRunSlotWord);
  EXPECT_NE(started, 0u);

  RouteFirstInput();
  EXPECT_EQ(Control(kSwitchWord), 1u);
  EXPECT_NE(Control(kRunSlotWord), 0u);
  EXPECT_NE(Control(kRunSlotWord), started);
  EXPECT_EQ(Control(kCopyLengthWord), 0u);
  EXPECT_EQ(Control(kCopyRequestWord), 0u);  // asked for, then taken back
  EXPECT_EQ(zarn::GetBusLiveInputCount(&s, 0), 1u);
  uint32_t monitors = 9, cells = 9, pool = 9;
  zarn::GetMixerCapacity(&s, &monitors, 4, &cells, 4, &pool, 4);
  ASSERT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(monitors, 0u);
  EXPECT_EQ(cells, 1u);
  EXPECT_EQ(pool, 180u);
  EXPECT_EQ(zarn::IsMixCellWithinCapacity(&s, 0, 0), 1u);
  // Short out buffers are refused.
  zarn::GetMixerCapacity(&s, &monitors, 2, &cells, 4, &pool, 4);
  EXPECT_EQ(s.code, 14u);
}

TEST_F(CardMixerMachine, ASoloSilencesTheOtherCellsOfItsPairOnly) {
  BootWith(Model::kTrosk);
  fBox->SetInputSine(0, 997, -6);
  RouteFirstInput();
  StatusBlock s{};
  // Input 2 (silent) joins pair 1; input 1 also plays on pair 2.
  RouteAtUnity(&s, 0, 1);
  RouteAtUnity(&s, 2, 0);
  zarn::CommitMixer(&s);
  ASSERT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(zarn::GetBusLiveInputCount(&s, 0), 2u);
  EXPECT_EQ(zarn::IsSoloActive(&s, 0), 0u);

  zarn::SetMixInputSolo(&s, 0, 1, 1);
  zarn::CommitMixer(&s);
  ASSERT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(zarn::GetMixInputSolo(&s, 0, 1), 1u);
  EXPECT_EQ(zarn::GetMixInputSolo(&s, 0, 0), 0u);
  EXPECT_EQ(zarn::IsSoloActive(&s, 0), 1u);
  EXPECT_EQ(zarn::IsSoloActive(&s, 2), 0u);
  EXPECT_EQ(zarn::GetBusLiveInputCount(&s, 0), 1u);
  EXPECT_EQ(zarn::GetBusLiveInputCount(&s, 2), 1u);
  // Pair 1 now plays only the silent input; pair 2 still plays the sine.
  const size_t from = fBox->Captured(0).size();
  Run(100);
  const auto& soloed = fBox->Captured(0);
  const auto& other = fBox->Captured(2);
  ASSERT_GT(soloed.size(), from + 1000);
  for (size_t i = from + 600; i < soloed.size(); ++i) ASSERT_EQ(soloed[i], 0) << i - from;
  int32_t loudest = 0;
  for (size_t i = from + 600; i < other.size(); ++i) loudest = std::max(loudest, std::abs(other[i]));
  EXPECT_GT(loudest, 1000000);

  // Taken back, the pair has both cells again.
  zarn::SetMixInputSolo(&s, 0, 1, 0);
  zarn::CommitMixer(&s);
  EXPECT_EQ(zarn::IsSoloActive(&s, 0), 0u);
  EXPECT_EQ(zarn::GetBusLiveInputCount(&s, 0), 2u);
  EXPECT_EQ(s.code, 0u) << s.text;
}

TEST_F(CardMixerMachine, MonitorOutputMustNameAnOutputChannel) {
  BootWith(Model::kTrosk);
  StatusBlock s{};
  uint8_t block[7] = {1, 0, 0, 0, 0, 128, 64};
  const int32_t bad = 96;
  std::memcpy(block + 1, &bad, 4);
  zarn::SetInputMonitor(&s, 0, block, 0);
  EXPECT_EQ(s.code, 14u);
  StatusBlock ok{};
  const int32_t good = 3;
  std::memcpy(block + 1, &good, 4);
  zarn::SetInputMonitor(&ok, 0, block, 0);
  EXPECT_EQ(ok.code, 0u) << ok.text;
}

// Fits a sine near the given frequency (and a constant) to the samples
// with numpy, the frequency refined within 0.1 % (the box's clock need not
// run at exactly the nominal rate); answers amplitude and the largest
// residual.
bool FitSine(const std::vector<int32_t>& samples, double cyclesPerSample, double* amplitude, double* residual) {
  char path[] = "/tmp/cardmixXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  close(fd);
  {
    std::ofstream out(path);
    for (int32_t v : samples) out << v << "\n";
  }
  {
    std::ofstream script(std::string(path) + ".py");
    script << "import numpy as np\n"
              "y = np.loadtxt('" << path << "')\n"
              "n = np.arange(len(y))\n"
              "def fit(w):\n"
              "    A = np.stack([np.sin(w * n), np.cos(w * n), np.ones(len(y))], 1)\n"
              "    c = np.linalg.lstsq(A, y, rcond=None)[0]\n"
              "    return np.max(np.abs(A @ c - y)), np.hypot(c[0], c[1])\n"
              "w = 2 * np.pi * " << std::to_string(cyclesPerSample * 1e6) << " / 1e6\n"
              "span = w * 1e-3\n"
              "for _ in range(6):\n"
              "    ws = np.linspace(w - span, w + span, 41)\n"
              "    w = ws[np.argmin([fit(x)[0] for x in ws])]\n"
              "    span /= 10\n"
              "r, a = fit(w)\n"
              "print(a, r)\n";
  }
  FILE* p = popen((std::string("/usr/bin/python3 ") + path + ".py").c_str(), "r");
  if (!p) return false;
  const int got = fscanf(p, "%lf %lf", amplitude, residual);
  const int status = pclose(p);
  std::remove(path);
  std::remove((std::string(path) + ".py").c_str());
  return got == 2 && status == 0;
}

TEST_F(CardMixerMachine, RoutedInputPlaysOutOfTheBoxAtThePanLaw) {
  BootWith(Model::kTrosk);
  fBox->SetInputSine(0, 997, -6);
  RouteFirstInput();
  // The box plays from its start: what it played since the routing.
  const size_t routed = fBox->Captured(0).size();
  Run(200);
  StatusBlock s{};
  const double rate = zarn::GetSampleRate(&s);
  ASSERT_GT(rate, 0);
  std::vector<int32_t> left = fBox->Captured(0);
  std::vector<int32_t> right = fBox->Captured(1);
  ASSERT_GT(left.size(), routed + 4000u);
  // Past the program switch's crossfade (480 frames).
  left.erase(left.begin(), left.begin() + static_cast<long>(routed) + 1000);
  right.erase(right.begin(), right.begin() + static_cast<long>(routed) + 1000);
  double amplitude = 0, residual = 0;
  ASSERT_TRUE(FitSine(left, 997 / rate, &amplitude, &residual)) << "/usr/bin/python3 with numpy (python3-numpy) did not run";
  const double expected = 0.75 * 8388607.0 * std::pow(10.0, -6 / 20.0);
  EXPECT_NEAR(amplitude, expected, 1.0);
  EXPECT_LE(residual, 1.0);  // one 24-bit step
  ASSERT_TRUE(FitSine(right, 997 / rate, &amplitude, &residual));
  EXPECT_NEAR(amplitude, expected, 1.0);
  // Other outputs stay silent.
  const auto& third = fBox->Captured(2);
  ASSERT_FALSE(third.empty());
  for (size_t i = third.size() - 100; i < third.size(); ++i) ASSERT_EQ(third[i], 0);

  // Muting the cell silences the output after the switch's crossfade.
  zarn::SetMixInputMute(&s, 0, 0, 1);
  zarn::CommitMixer(&s);
  ASSERT_EQ(s.code, 0u) << s.text;
  const size_t from = fBox->Captured(0).size();
  Run(100);
  const auto& after = fBox->Captured(0);
  ASSERT_GT(after.size(), from + 1000);
  for (size_t i = from + 600; i < after.size(); ++i) ASSERT_EQ(after[i], 0) << i - from;
}

// At 192 kHz the card carries each channel as two slots: an input's even
// and odd samples run through a voice each, into the output pair and the
// pair that carries its odd samples, and leave the box as one sine at the
// full rate.
TEST_F(CardMixerMachine, RoutedInputPlaysOutOfTheBoxAt192kHz) {
  ForgetStoredSettings();
  BootWith(Model::kMorvath);
  {
    std::atomic<bool> done{false};
    StatusBlock s{};
    std::thread caller([&] {
      zarn::SetSampleRate(&s, 192000, 1);
      done = true;
    });
    for (int ms = 0; ms < 20000 && !done; ++ms) Run(1);
    caller.join();
    ASSERT_EQ(s.code, 0u) << s.text;
  }
  ASSERT_TRUE(sl::SLDriver::GetCardObject()->DoubleRateDma());
  fBox->SetInputSine(0, 997, -6);
  RouteFirstInput();
  const size_t routed = fBox->Captured(0).size();
  Run(300);
  ASSERT_EQ(fBox->StreamRate(), 192000u);
  std::vector<int32_t> left = fBox->Captured(0);
  std::vector<int32_t> right = fBox->Captured(1);
  ASSERT_GT(left.size(), routed + 40000u);
  // Past the program switch's crossfade: 480 frames of the link times the
  // multiple, two samples a frame (3840), and the period it starts in.
  left.erase(left.begin(), left.begin() + static_cast<long>(routed) + 16384);
  right.erase(right.begin(), right.begin() + static_cast<long>(routed) + 16384);
  double amplitude = 0, residual = 0;
  ASSERT_TRUE(FitSine(left, 997 / 192000.0, &amplitude, &residual)) << "/usr/bin/python3 with numpy did not run";
  const double expected = 0.75 * 8388607.0 * std::pow(10.0, -6 / 20.0);
  EXPECT_NEAR(amplitude, expected, 1.0);
  EXPECT_LE(residual, 1.0);
  ASSERT_TRUE(FitSine(right, 997 / 192000.0, &amplitude, &residual));
  EXPECT_NEAR(amplitude, expected, 1.0);
  EXPECT_LE(residual, 1.0);
}

// --- Meters

struct MeterReply {
  uint32_t words[104] = {};
  uint32_t Level(int i) const { return words[i]; }
  uint32_t Clip(int i) const { return words[48 + i]; }
  uint32_t Bus(int i) const { return words[96 + (i < 2 ? i : i + 2)]; }
  uint32_t BusClip(int i) const { return words[98 + (i < 2 ? i : i + 2)]; }
};

class CardMeters : public CardMixerMachine {
 protected:
  MeterReply Read(uint32_t pair, std::vector<uint32_t> channels, StatusBlock* status = nullptr) {
    uint32_t request[50] = {pair, static_cast<uint32_t>(channels.size())};
    for (size_t i = 0; i < channels.size() && i < 48; ++i) request[2 + i] = channels[i];
    MeterReply reply;
    StatusBlock s{};
    zarn::GetMixerMeters(status ? status : &s, request, sizeof request, reply.words, sizeof reply.words);
    if (!status) {
      EXPECT_EQ(s.code, 0u) << s.text;
    }
    return reply;
  }
};

TEST_F(CardMeters, LevelsFollowTheBoxInputsAndDecayToSilence) {
  BootWith(Model::kTrosk);
  RouteFirstInput();
  StatusBlock s{};
  zarn::SetMixInputMute(&s, 0, 1, 0);
  zarn::CommitMixer(&s);
  fBox->SetInputSine(0, 1000, -1);
  fBox->SetInputSine(1, 1000, -7);
  Read(0, {0, 1});  // makes pair 0 the metered pair
  Run(100);
  const MeterReply r = Read(0, {0, 1});
  ASSERT_GT(r.Level(0), 20000u);
  // The level is the square root of peak times gain: 6 dB less input
  // reads 0.708 of the level.
  const double ratio = static_cast<double>(r.Level(1)) / r.Level(0);
  EXPECT_NEAR(ratio, std::sqrt(std::pow(10.0, -6 / 20.0)), 0.01);
  EXPECT_EQ(r.Clip(0), 0u);
  // The bus meters of the metered pair: stage 1 carries the mix.
  EXPECT_GT(r.Bus(2), 0u);
  EXPECT_EQ(r.Bus(0), 0u);
  // A second unread decays any level to 0; silence then stays there.
  fBox->SetInputSilent(0);
  fBox->SetInputSilent(1);
  // The input converters still deliver their last 22 frames of sine: one
  // read takes those peaks.
  Run(10);
  Read(0, {0, 1});
  Run(1100);
  const MeterReply quiet = Read(0, {0, 1});
  EXPECT_EQ(quiet.Level(0), 0u);
  EXPECT_EQ(quiet.Level(1), 0u);
}

// Operation 15 resyncs the interfaces and then the card: its meters start
// afresh, so a level read at once after it is 0 where it was loud.
TEST_F(CardMeters, AResyncOfTheInterfacesStartsTheMetersAfresh) {
  BootWith(Model::kTrosk);
  RouteFirstInput();
  fBox->SetInputSine(0, 1000, -1);
  Read(0, {0});
  Run(100);
  ASSERT_GT(Read(0, {0}).Level(0), 20000u);
  StatusBlock s{};
  zarn::ResyncInterfaces(&s);
  ASSERT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(Read(0, {0}).Level(0), 0u);
  // And the meters rise again with the next periods.
  Run(100);
  EXPECT_GT(Read(0, {0}).Level(0), 20000u);
}

// Operation 81 loads the channel set into the DSP as the card's engine
// start does: the channel table of the input order and the stream words.
TEST_F(CardMixerMachine, RebuildChannelMapWritesTheTableAndRefusesWhileABufferIsMapped) {
  BootWith(Model::kTrosk);
  StatusBlock s{};
  const uint32_t inputs = zarn::GetEnabledInputCount(&s);
  ASSERT_GT(inputs, 0u);
  const uint32_t table = Control(20);
  ASSERT_NE(table, 0u);
  std::vector<uint8_t> want(96, 0);
  for (uint32_t n = 0; n < inputs; ++n) {
    const uint32_t c = zarn::GetEnabledInputAt(&s, n);
    want[n ^ 3] = static_cast<uint8_t>(c + c / 24);
  }
  auto tableBytes = [&] {
    std::vector<uint8_t> bytes(96);
    for (uint32_t w = 0; w < 24; ++w) {
      const uint32_t v = fCard->DspWord(table + 4 * w);
      std::memcpy(bytes.data() + 4 * w, &v, 4);
    }
    return bytes;
  };
  for (uint32_t w = 0; w < 24; ++w) fCard->SetDspWord(table + 4 * w, 0xA5A5A5A5u);
  fCard->SetDspWord(fCard->ControlBlockAddress() + 88, 7);
  zarn::RebuildChannelMap(&s, 0);
  ASSERT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(tableBytes(), want);
  // Not reused: the engine starts on no client slots.
  EXPECT_EQ(Control(88), 1u);
  EXPECT_EQ(Control(104), 0u);
  // While a client has its buffer mapped only a reuse is served.
  const uint32_t client = zarn::RegisterClient(&s, 1, ClientTarget{});
  zarn::StartClientAudio(&s, client);
  ASSERT_EQ(s.code, 0u) << s.text;
  for (uint32_t w = 0; w < 24; ++w) fCard->SetDspWord(table + 4 * w, 0);
  StatusBlock refused{};
  zarn::RebuildChannelMap(&refused, 0);
  EXPECT_EQ(refused.code, 7u);
  EXPECT_EQ(Control(104), inputs);
  zarn::RebuildChannelMap(&s, 1);
  ASSERT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(tableBytes(), want);
  EXPECT_EQ(Control(88), 0u);
  EXPECT_EQ(Control(104), inputs);
  EXPECT_EQ(Control(108), zarn::GetEnabledOutputCount(&s));
  zarn::StopClientAudio(&s, client);
}

TEST_F(CardMeters, AClipShowsFor11TicksThenUpTo300) {
  BootWith(Model::kTrosk);
  RouteFirstInput();
  fBox->SetInputSine(0, 1000, 0);
  Read(0, {0});
  Run(100);
  EXPECT_EQ(Read(0, {0}).Clip(0), 1u);
  fBox->SetInputSilent(0);
  Run(300);  // 18 ticks
  EXPECT_EQ(Read(0, {0}).Clip(0), 2u);
  Run(5000);
  EXPECT_EQ(Read(0, {0}).Clip(0), 0u);
}

TEST_F(CardMeters, RequestsOutsideTheMixerAreRefused) {
  BootWith(Model::kTrosk);
  struct Case {
    uint32_t pair;
    std::vector<uint32_t> channels;
  };
  const Case cases[] = {{96, {0}}, {1, {0}}, {0, {95}}, {0, std::vector<uint32_t>(49, 0)}};
  for (const auto& c : cases) {
    StatusBlock s{};
    Read(c.pair, c.channels, &s);
    EXPECT_EQ(s.code, 14u) << c.pair << " " << c.channels.size();
  }
  StatusBlock s{};
  uint32_t request[50] = {};
  uint32_t reply[104];
  zarn::GetMixerMeters(&s, request, 100, reply, sizeof reply);
  EXPECT_EQ(s.code, 14u);
  StatusBlock ok{};
  Read(94, {0}, &ok);
  EXPECT_EQ(ok.code, 0u) << ok.text;
}

TEST_F(CardMeters, DspLoadFiguresDecayBetweenReads) {
  BootWith(Model::kTrosk);
  // The DSP's load words as the interrupt routine collects them.
  const uint32_t block = fCard->ControlBlockAddress();
  fCard->SetDspWord(block + 296, 800);
  fCard->SetDspWord(block + 300, 800);
  fCard->SetDspWord(block + 304, 2);
  Run(100);
  StatusBlock s{};
  uint32_t average = 0, peak = 0;
  zarn::GetDSPResourcePercent(&s, &average, 4, &peak, 4);
  ASSERT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(average, 40u);
  EXPECT_EQ(peak, 80u);
  // Half a second (30 ticks) takes 500 off each figure.
  Run(500);
  zarn::GetDSPResourcePercent(&s, &average, 4, &peak, 4);
  EXPECT_EQ(average, 0u);
  EXPECT_EQ(peak, 30u);
  zarn::GetDSPResourcePercent(&s, &average, 2, &peak, 4);
  EXPECT_EQ(s.code, 14u);
}

TEST_F(CardMixerMachine, TalkbackOperationsKeepTheirSettingsAndDimTheMix) {
  BootWith(Model::kTrosk);
  StatusBlock s{};
  EXPECT_EQ(zarn::GetTalkbackInput(&s), 4095u);
  EXPECT_EQ(zarn::GetListenbackDimLevel(&s), 128u);
  zarn::SetTalkbackInput(&s, 1);
  zarn::SetTalkbackDimLevel(&s, 64);
  zarn::SetTalkbackOutput(&s, 0, 1);
  zarn::SetTalkbackLink(&s, 1);
  ASSERT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(zarn::GetTalkbackInput(&s), 1u);
  EXPECT_EQ(zarn::GetTalkbackDimLevel(&s), 64u);
  EXPECT_EQ(zarn::GetTalkbackOutput(&s, 0), 1u);
  EXPECT_EQ(zarn::GetTalkbackLink(&s), 1u);
  StatusBlock bad{};
  zarn::GetListenbackOutput(&bad, 48);
  EXPECT_EQ(bad.code, 5u);

  // Input 1 (the talkback input, its cell muted) and input 0 (routed):
  // engaged, the talkback input joins pair 0 and input 0 is dimmed to
  // half its level (a quarter of its gain).
  RouteFirstInput();
  fBox->SetInputSine(0, 997, -6);
  fBox->SetInputSilent(1);
  zarn::SetTalkback(&s, 1);
  ASSERT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(zarn::GetTalkback(&s), 1u);
  EXPECT_EQ(zarn::GetListenback(&s), 1u);  // the link
  EXPECT_EQ(zarn::GetBusLiveInputCount(&s, 0), 2u);
  const size_t from = fBox->Captured(0).size();
  Run(200);
  std::vector<int32_t> left(fBox->Captured(0).begin() + static_cast<long>(from) + 1000, fBox->Captured(0).end());
  double amplitude = 0, residual = 0;
  ASSERT_TRUE(FitSine(left, 997 / static_cast<double>(zarn::GetSampleRate(&s)), &amplitude, &residual));
  EXPECT_NEAR(amplitude, 0.25 * 0.75 * 8388607.0 * std::pow(10.0, -6 / 20.0), 2.0);
}

TEST_F(CardMixerMachine, WordOutMasksFollowTheTroskmk3Banks) {
  BootWith(Model::kTroskmk3);
  StatusBlock s{};
  auto masks = [&](uint32_t link) {
    return std::make_pair(Control(376 + 4 * link), Control(392 + 4 * link));
  };
  uint64_t id = 0;
  zarn::GetInterfaceId(&s, &id, sizeof id, 0);
  ASSERT_NE(id, 0u) << s.text;
  uint32_t expected = 0;
  for (uint32_t bank = 0; bank < 3; ++bank)
    if (zarn::GetBankFormat(&s, id, bank) == 0) expected |= 0xFFu << (8 * bank);
  zarn::SetWordOut(&s, 1);
  ASSERT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(zarn::GetWordOut(&s), 1u);
  for (uint32_t link = 0; link < 4; ++link) EXPECT_EQ(masks(link), std::make_pair(expected, expected)) << link;
  // Bank 1 in another format leaves the mask.
  zarn::SetBankFormat(&s, id, 1, zarn::GetBankFormat(&s, id, 1) == 0 ? 1 : 0);
  const uint32_t changed = expected ^ 0xFF00u;
  zarn::SetWordOut(&s, 2);
  for (uint32_t link = 0; link < 4; ++link) EXPECT_EQ(masks(link), std::make_pair(changed, changed)) << link;
  zarn::SetWordOut(&s, 0);
  for (uint32_t link = 0; link < 4; ++link) EXPECT_EQ(masks(link), std::make_pair(0u, 0u)) << link;
}

TEST_F(CardMixerMachine, MixerStoreKeepsBalanceWidthPreferenceAndPairing) {
  BootWith(Model::kTrosk);
  StatusBlock s{};
  EXPECT_EQ(zarn::GetMixInputBalance(&s, 2, 5), 64u);
  EXPECT_EQ(zarn::GetMixInputWidth(&s, 2, 5), 64u);
  EXPECT_EQ(zarn::GetMixInputBalanceWidthPref(&s, 2, 5), 0u);
  EXPECT_EQ(zarn::GetInputPairing(&s, 5), 5u);
  zarn::SetMixInputBalance(&s, 2, 5, 20);
  zarn::SetMixInputWidth(&s, 2, 5, 90);
  zarn::SetMixInputBalanceWidthPref(&s, 2, 5, 1);
  zarn::SetInputPairing(&s, 5, 7);
  zarn::SetMixInputBalance(&s, 3, 5, 1);  // odd pair: nothing
  EXPECT_EQ(zarn::GetMixInputBalance(&s, 2, 5), 20u);
  EXPECT_EQ(zarn::GetMixInputWidth(&s, 2, 5), 90u);
  EXPECT_EQ(zarn::GetMixInputBalanceWidthPref(&s, 2, 5), 1u);
  EXPECT_EQ(zarn::GetInputPairing(&s, 5), 7u);
  EXPECT_EQ(zarn::GetMixInputBalance(&s, 4, 5), 64u);
  EXPECT_EQ(zarn::GetMixInputBalance(&s, 3, 5), 0u);
  zarn::SetMixInputBalanceWidthPref(&s, 2, 5, 2);
  EXPECT_EQ(zarn::GetMixInputBalanceWidthPref(&s, 2, 5), 0u);
  EXPECT_EQ(s.code, 0u) << s.text;
}

TEST_F(CardMixerMachine, BreakoutLoopbackRunsThroughTheMixerAndBothConverters) {
  BootWith(Model::kTrosk);
  // Output 1 is cabled to input 2; input 1 (a sine) plays on pair 1 and
  // input 2 on pair 2, so output 3 carries output 1 again, the input and
  // output converters' 22 and 23 frames later, at the pan law once more.
  fBox->SetLoopback(0, 1);
  fBox->SetInputSine(0, 997, -6);
  RouteFirstInput();
  StatusBlock s{};
  zarn::SetMixMute(&s, 2, 0);
  zarn::SetMixInputMute(&s, 2, 1, 0);
  zarn::CommitMixer(&s);
  ASSERT_EQ(s.code, 0u) << s.text;
  const size_t from = fBox->Captured(2).size();
  Run(100);
  const auto& out1 = fBox->Captured(0);
  const auto& out3 = fBox->Captured(2);
  ASSERT_EQ(out1.size(), out3.size());
  ASSERT_GT(out3.size(), from + 2000);
  size_t checked = 0;
  for (size_t n = from + 1000; n < out3.size(); ++n, ++checked)
    ASSERT_NEAR(out3[n], 0.75 * out1[n - 45], 1.0) << n - from;
  EXPECT_GT(checked, 1000u);
  // The cable carries no extra frame: against the frame after it differs.
  double same = 0;
  for (size_t n = from + 1000; n < out3.size(); ++n) same = std::max(same, std::abs(out3[n] - 0.75 * out1[n - 44]));
  EXPECT_GT(same, 1000.0);
}

TEST_F(CardMixerMachine, TheMixComesBackAfterSleep) {
  BootWith(Model::kTrosk);
  fBox->SetInputSine(0, 997, -6);
  RouteFirstInput();
  Run(50);
  ASSERT_EQ(fMachine->SetSystemPower(PowerSystemSleeping3), STATUS_SUCCESS);
  platform::wdm::SettleKernel();
  Run(30);
  ASSERT_EQ(fMachine->SetSystemPower(PowerSystemWorking), STATUS_SUCCESS);
  platform::wdm::SettleKernel();
  Run(20);
  const size_t from = fBox->Captured(0).size();
  Run(100);
  const auto& out = fBox->Captured(0);
  ASSERT_GT(out.size(), from + 2000);
  std::vector<int32_t> after(out.begin() + static_cast<long>(from) + 1000, out.end());
  StatusBlock s{};
  double amplitude = 0, residual = 0;
  ASSERT_TRUE(FitSine(after, 997 / static_cast<double>(zarn::GetSampleRate(&s)), &amplitude, &residual));
  EXPECT_NEAR(amplitude, 0.75 * 8388607.0 * std::pow(10.0, -6 / 20.0), 1.0);
  EXPECT_LE(residual, 1.0);
}

TEST_F(CardMixerMachine, HostMonitorsTakeVoicesOnTheirOutput) {
  BootWith(Model::kTrosk);
  fBox->SetInputSine(0, 997, -6);
  StatusBlock s{};
  zarn::SetMonitorTakeover(&s, 1);
  // Input 1 to output 3 at unity, centred.
  uint8_t block[7] = {1, 0, 0, 0, 0, 128, 64};
  const int32_t output = 2;
  std::memcpy(block + 1, &output, 4);
  zarn::SetInputMonitor(&s, 0, block, 0);
  zarn::CommitMixer(&s);
  ASSERT_EQ(s.code, 0u) << s.text;
  uint32_t monitors = 0, cells = 9, pool = 0;
  zarn::GetMixerCapacity(&s, &monitors, 4, &cells, 4, &pool, 4);
  EXPECT_EQ(monitors, 1u);
  EXPECT_EQ(cells, 0u);
  const size_t from = fBox->Captured(2).size();
  Run(100);
  std::vector<int32_t> out(fBox->Captured(2).begin() + static_cast<long>(from) + 1000, fBox->Captured(2).end());
  double amplitude = 0, residual = 0;
  ASSERT_TRUE(FitSine(out, 997 / static_cast<double>(zarn::GetSampleRate(&s)), &amplitude, &residual));
  EXPECT_NEAR(amplitude, 0.75 * 8388607.0 * std::pow(10.0, -6 / 20.0), 1.0);
  // Giving the monitoring back to the card frees the voice.
  zarn::SetMonitorTakeover(&s, 0);
  zarn::CommitMixer(&s);
  zarn::GetMixerCapacity(&s, &monitors, 4, &cells, 4, &pool, 4);
  EXPECT_EQ(monitors, 0u);
}

// A change of multiple runs while the machine's clock moves on.
uint32_t SetRateWhileRunning(CardMixerMachine& test, void (CardMixerMachine::*run)(int64_t), uint32_t rate) {
  std::atomic<bool> done{false};
  StatusBlock s{};
  std::thread caller([&] {
    zarn::SetSampleRate(&s, rate, 1);
    done = true;
  });
  for (int ms = 0; ms < 20000 && !done; ++ms) (test.*run)(1);
  caller.join();
  return s.code;
}

class CardMixerRates : public CardMixerMachine {
 protected:
  uint32_t Pool() {
    StatusBlock s{};
    uint32_t monitors = 0, cells = 0, pool = 0;
    zarn::GetMixerCapacity(&s, &monitors, 4, &cells, 4, &pool, 4);
    EXPECT_EQ(s.code, 0u) << s.text;
    fCells = cells;
    return pool;
  }
  uint32_t SetRate(uint32_t rate) { return SetRateWhileRunning(*this, &CardMixerRates::Run, rate); }
  uint32_t fCells = 0;
};

TEST_F(CardMixerRates, TheVoicePoolFollowsTheRateMultiple) {
  // The second generation: 180 voices at multiples 1 and 2, 90 at 4 (the
  // first generation's 96 and 48 are the mixer's own tests).
  BootWith(Model::kMorvath);
  RouteFirstInput();
  EXPECT_EQ(Pool(), 180u);
  ASSERT_EQ(SetRate(96000), 0u);
  EXPECT_EQ(Pool(), 180u);
  ASSERT_EQ(SetRate(192000), 0u);
  EXPECT_EQ(Pool(), 90u);
  // The routed cell got its voice back from the new pool.
  EXPECT_EQ(fCells, 1u);
}

}  // namespace
