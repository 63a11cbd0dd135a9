// The card mixer on a booted machine: the mixer operations through the
// control device, the program they upload into the card's DSP, and the mix
// the DSP then plays out of a breakout box, checked by numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/tests/CardMachineFixture.h"

namespace {

using Model = hardware::BreakoutBox::Model;

constexpr uint32_t kSwitchWord = 260, kRunSlotWord = 120, kCopyLengthWord = 256;

class CardMixerMachine : public CardMachineFixture {
 protected:
  void BootWith(Model model) {
    fCard = Card(4);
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
    zarn::SetMixMute(&s, 0, 0);
    zarn::SetMixFader(&s, 0, 0x8000);
    zarn::SetMixInputMute(&s, 0, 0, 0);
    zarn::SetMixInputLevel(&s, 0, 0, 0x8000);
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
  EXPECT_EQ(Control(kSwitchWord), 0u);

  RouteFirstInput();
  EXPECT_EQ(Control(kSwitchWord), 1u);
  EXPECT_NE(Control(kRunSlotWord), 0u);
  EXPECT_EQ(Control(kCopyLengthWord), 0u);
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
  Run(200);
  StatusBlock s{};
  const double rate = zarn::GetSampleRate(&s);
  ASSERT_GT(rate, 0);
  std::vector<int32_t> left = fBox->Captured(0);
  std::vector<int32_t> right = fBox->Captured(1);
  ASSERT_GT(left.size(), 4000u);
  // Past the program switch's crossfade (480 frames).
  left.erase(left.begin(), left.begin() + 1000);
  right.erase(right.begin(), right.begin() + 1000);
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

}  // namespace
