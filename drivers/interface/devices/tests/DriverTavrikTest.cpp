// The Tavrik's driver model over a fake transport: its clock bits, the
// optical bits refused while streaming, the word the unit receives, the
// status flags, the internal clock and the boot version it fetches by
// running a stream of its own.
#include <gtest/gtest.h>

#include "drivers/interface/devices/DriverTavrik.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/RegisterMap.h"
#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"

namespace {

using model_test::FakeProvider;

constexpr uint64_t kControl = RegisterMap::Address(RegisterMap::kControlQuadlet);

using DriverTavrikTest = model_test::ModelOnFakeProvider<DriverTavrik, 1>;

TEST_F(DriverTavrikTest, ClockBitsBySourceAndRateFamily) {
  struct Case {
    uint32_t source;
    uint32_t rateIndex;
    uint32_t monitorWord;
    uint32_t clockFlags;
    uint32_t bits;
  };
  const Case cases[] = {
      {6, 1, 0, 0, 7},           {6, 0, 0, 0, 3},           {5, 1, 0, 0, 5},
      {5, 2, 0, 0, 1},           {0, 3, 0, 0, 0x24},        {2, 0, 0x100, 0x8000, 0x8122},
  };
  for (const Case& c : cases) {
    const ClockRoute route = {c.source, 1};
    EXPECT_EQ(model->ComputeClockConfig(&status, route, c.rateIndex, c.monitorWord, c.clockFlags), c.bits)
        << "source " << c.source << " rate " << c.rateIndex;
  }
  EXPECT_EQ(status.code, 0u);
}

TEST_F(DriverTavrikTest, TheUnitReceivesTheClockWordInItsControlQuadlet) {
  // Source 6 is the engine's applied source; without an engine it is 0.
  provider->hasEngine = true;
  provider->engine.appliedSource = 6;
  ClockRoute route = {6, 1};
  model->SetClock(&status, route, 1, 0, 0);
  // The mute bits (0x88) keep their state: the final-stop bit 0x08.
  ASSERT_FALSE(provider->Writes().empty());
  EXPECT_EQ(provider->Writes().back(), std::make_pair(kControl, 7u | 0x08u));
  provider->log.clear();
  ClockRoute internal44 = {6, 1};
  model->SetClock(&status, internal44, 0, 0, 0);
  EXPECT_EQ(provider->Writes().back(), std::make_pair(kControl, 3u | 0x08u));
}

TEST_F(DriverTavrikTest, OpticalBitsCannotChangeWhileStreaming) {
  provider->hasEngine = true;
  const ClockRoute route = {0, 1};
  EXPECT_EQ(model->ComputeClockConfig(&status, route, 1, 0, 0x4000), 0u);
  EXPECT_EQ(status.code, Driver::kErrorRefused);
  EXPECT_NE(std::string(status.text).find("DriverTavrik 121"), std::string::npos) << status.text;
  // Unchanged optical bits pass.
  StatusBlock fine = {};
  EXPECT_EQ(model->ComputeClockConfig(&fine, route, 1, 0, 0), 0x24u);
  EXPECT_EQ(fine.code, 0u);
  // A refused configuration sends nothing.
  provider->log.clear();
  ClockRoute r = {0, 1};
  StatusBlock refused = {};
  model->SetClock(&refused, r, 1, 0, 0x8000);
  EXPECT_EQ(refused.code, Driver::kErrorRefused);
  EXPECT_TRUE(provider->Writes().empty());
}

TEST_F(DriverTavrikTest, StatusFlagsAndInternalClock) {
  EXPECT_TRUE(model->HandleStatusFlags(0x02));
  EXPECT_FALSE(model->HandleStatusFlags(0xFD));
  EXPECT_EQ(model->ClockToInternal(0xFF), 0xFCu);
  EXPECT_TRUE(model->IsFirstGeneration());
}

TEST_F(DriverTavrikTest, BootVersionRunsAStreamOfItsOwnWhenNoneRuns) {
  model->SetBootVersion(7);  // as the engine would report it
  char16_t text[32] = {};
  StatusBlock version = {};
  model->GetVersionText(&version, 2, text, 32);
  // Known already: no stream started for it.
  EXPECT_EQ(provider->lastStart.blockCount, 0u);

  // Asked directly without an engine: a stream of eight blocks runs and stops.
  KEVENT arrived;
  KeInitializeEvent(&arrived, NotificationEvent, TRUE);
  model->ReadBootVersion(&arrived, 0, text);
  EXPECT_EQ(provider->lastStart.blockCount, 8u);
  ASSERT_NE(provider->lastStart.layout, nullptr);
  EXPECT_EQ(static_cast<const uint32_t*>(provider->lastStart.layout)[1], 12u);
  EXPECT_EQ(provider->stopStreaming, std::vector<bool>{true});
  EXPECT_FALSE(model->IsAudioRunning());
}

}  // namespace

namespace {

TEST_F(DriverTavrikTest, OpticalModesSetTheirBitsAndAreReported) {
  model_test::FakeAudioDevice device;
  model->SetAudioDevice(&device);
  const uint32_t start = model->GetConfigWord();
  model->SetOpticalInputMode(2);
  EXPECT_EQ(model->GetConfigWord(), start | 0x8000u);
  model->SetOpticalOutputMode(2);
  EXPECT_EQ(model->GetConfigWord(), start | 0xC000u);
  model->SetOpticalOutputMode(2);  // unchanged: nothing
  model->SetOpticalInputMode(1);
  EXPECT_EQ(model->GetConfigWord(), start | 0x4000u);
  // Each change reached the unit's control quadlet and the audio device.
  const auto writes = provider->Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes.back(), std::make_pair(kControl, start | 0x4000u));
  EXPECT_EQ(device.opticalModes,
            (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}, {2, 2}, {1, 2}}));
  EXPECT_EQ(model->GetOpticalInputMode(), 1u);
  model->SetAudioDevice(nullptr);
}

}  // namespace
