// The driver on the booted card with the real card driver: init signs in,
// the slots answer from the card, and a host plays a sine through the card
// to a box whose outputs are cabled back to its inputs; the recording is
// checked sample by sample against what was played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "asio/AsioDriver.h"
#include "asio/ClassFactory.h"
#include "asio/tests/AsioHostFixture.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/SLDriver.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

class AsioStream : public AsioHostFixture {
 protected:
  // A machine root of its own: a rate and a box that an earlier case saved
  // would be where the driver starts.
  platform::testing::ScopedMachineRoot fRoot;
};

TEST_F(AsioStream, AHostStreamsThroughTheCardAndEverySampleArrivesWhereTheCardPutsIt) {
  BootCard();
  // The box's converters: two sines on inputs 1 and 2.
  fBox->SetInputSine(0, 1000, -6.0206);
  fBox->SetInputSine(1, 250, -12);
  IASIO* driver = NewDriver();
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  char name[32] = {};
  driver->getDriverName(name);
  EXPECT_STREQ(name, "ZARN PCI ASIO Driver");
  EXPECT_EQ(driver->getDriverVersion(), 3);
  int32_t inputs = 0, outputs = 0;
  ASSERT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
  StatusBlock s{};
  EXPECT_EQ(inputs, static_cast<int32_t>(zarn::GetEnabledInputCount(&s)));
  EXPECT_EQ(outputs, static_cast<int32_t>(zarn::GetEnabledOutputCount(&s)));
  ASSERT_GE(inputs, 2);
  ASSERT_GE(outputs, 2);
  int32_t minimum = 0, maximum = 0, preferred = 0, granularity = -1;
  ASSERT_EQ(driver->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
  const int32_t frames = static_cast<int32_t>(16 * zarn::GetBufferMultiple(&s) * zarn::GetBufferSize(&s));
  EXPECT_EQ(minimum, frames);
  EXPECT_EQ(maximum, frames);
  EXPECT_EQ(preferred, frames);
  EXPECT_EQ(granularity, 0);
  int32_t inLatency = 0, outLatency = 0;
  ASSERT_EQ(driver->getLatencies(&inLatency, &outLatency), ASE_OK);
  EXPECT_EQ(inLatency, static_cast<int32_t>(zarn::GetInputLatency(&s)));
  EXPECT_EQ(outLatency, static_cast<int32_t>(zarn::GetOutputLatency(&s)));
  ASIOSampleRate rate = 0;
  ASSERT_EQ(driver->getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(rate, static_cast<double>(zarn::GetSampleRate(&s)));
  TheHost().rate = rate;

  ASSERT_EQ(CreateBuffers(driver, 2, frames), ASE_OK);
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  ASSERT_TRUE(card->Streaming());
  ASSERT_EQ(driver->start(), ASE_OK);
  // Two seconds of the card's periods.
  RunStreaming(2000);
  // What the card's DMA engine read from the output slots of its last
  // period, in its own reading of the packed format.
  const std::vector<int32_t> dac[2] = {fCard->LastOutput(0), fCard->LastOutput(1)};
  ASSERT_EQ(driver->stop(), ASE_OK);

  Host& h = TheHost();
  std::lock_guard<std::mutex> lock(h.lock);
  EXPECT_GE(h.switches, static_cast<int>(2 * rate / frames) - 2);
  // The outputs: the host's samples, each where the card fetched it.
  ASSERT_GE(dac[0].size(), 64u);
  std::vector<int32_t> played;
  for (int32_t v : h.playedSamples) played.push_back(v >> 8);
  const auto at = std::search(played.begin(), played.end(), dac[0].begin(), dac[0].end());
  ASSERT_NE(at, played.end()) << "the card fetched samples the host never played";
  EXPECT_GE(at - played.begin(), 2 * frames);
  // Output 2 carries the same ramp with its channel in the top bits.
  for (size_t k = 0; k < dac[1].size(); ++k)
    ASSERT_EQ(dac[1][k], static_cast<int32_t>(static_cast<uint32_t>(dac[0][k] + (1 << 20)) << 8) >> 8) << k;
  // The inputs: every sample the box's converter made, in order, on the
  // host's channel, in the upper three bytes with the low byte 0.
  for (int channel = 0; channel < 2; ++channel) {
    const auto& recorded = h.recorded[static_cast<size_t>(channel)];
    ASSERT_GT(recorded.size(), static_cast<size_t>(rate)) << channel;
    for (int32_t v : recorded) ASSERT_EQ(v & 0xFF, 0) << channel;
    // The card's converters run at the rate its period length gives
    // (whole clock ticks per period of 256 frames).
    const double ticks = std::floor(256e7 / rate);
    const double cardRate = 256e7 / ticks;
    // The frame the recording starts at, from one period in.
    uint64_t first = UINT64_MAX;
    const size_t probe = static_cast<size_t>(frames) * 4;
    // The card counts frames from its boot, some seconds before.
    for (uint64_t f = probe; f < 10 * static_cast<uint64_t>(rate); ++f) {
      bool fits = true;
      for (size_t k = 0; k < 64 && fits; ++k)
        fits = recorded[probe + k] == fBox->InputSample(static_cast<uint32_t>(channel), f + k, cardRate) * 256;
      if (fits) {
        first = f - probe;
        break;
      }
    }
    ASSERT_NE(first, UINT64_MAX) << "input " << channel << " is not the box's converter";
    size_t checked = 0;
    for (size_t n = probe; n < recorded.size(); ++n, ++checked)
      ASSERT_EQ(recorded[n], fBox->InputSample(static_cast<uint32_t>(channel), first + n, cardRate) * 256)
          << channel << " " << n;
    EXPECT_GT(checked, static_cast<size_t>(rate));
  }
  h.driver = nullptr;
  ASSERT_EQ(card->ClientCount(), 1u);
  EXPECT_EQ(zarnasio::CanUnloadDriverModule(), S_FALSE);
  ReleaseOnTheClock(driver);
  // The driver let its client go, and its buffers with it.
  EXPECT_EQ(card->ClientCount(), 0u);
  StatusBlock after{};
  EXPECT_EQ(zarn::AreClientBuffersUnmapped(&after), 1u);
  EXPECT_EQ(zarnasio::CanUnloadDriverModule(), S_OK);
}

}  // namespace
