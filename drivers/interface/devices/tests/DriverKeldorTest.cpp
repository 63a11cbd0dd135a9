// The Keldor's driver model over a fake transport: clock configuration
// (monitor bits, rate field, the doubled-rate bit, refusals while
// streaming), the word-clock decision with its dead band, the optical
// fallback to the internal clock, and the clock mode register.
#include <gtest/gtest.h>

#include "drivers/interface/devices/DriverKeldor.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/RegisterMap.h"
#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"

namespace {

using model_test::FakeProvider;

constexpr uint64_t kConfig = RegisterMap::Address(RegisterMap::kConfigWord);

class DriverKeldorTest : public model_test::ModelOnFakeProvider<DriverKeldor, 2> {
 protected:
  // The configuration words the unit received, in order.
  std::vector<uint32_t> ConfigWrites() const {
    std::vector<uint32_t> out;
    for (const auto& [address, value] : provider->Writes())
      if (address == kConfig) out.push_back(value);
    return out;
  }
  void Clock(uint32_t source, uint32_t rateIndex, uint32_t monitorWord = 0x40) {
    ClockRoute route = {source, 1};
    model->SetClock(&status, route, rateIndex, monitorWord, 0);
  }
};

TEST_F(DriverKeldorTest, ClockConfiguration) {
  struct Case {
    uint32_t source;
    uint32_t rateIndex;
    uint32_t monitorWord;
    uint32_t bits;
  };
  const Case cases[] = {
      {0, 1, 0x45, 0x08},                                    // bit 6: no monitor bits
      {0, 1, 0x05, 0x4005 | 0x08},                           // else the word with 0x4000
      {0, 3, 0x40, 0x18},                                    // internal never doubles
      {1, 3, 0x40, 1 | 0x18 | DriverKeldor::kHighRateBit},   // AES at 96 kHz
      {6, 1, 0x40, 3 | 0x08},                                // source 6 is sent as 3
  };
  for (const Case& c : cases) {
    const ClockRoute route = {c.source, 1};
    EXPECT_EQ(model->ComputeClockConfig(&status, route, c.rateIndex, c.monitorWord, 0), c.bits)
        << "source " << c.source << " rate " << c.rateIndex << " monitor " << c.monitorWord;
  }
  EXPECT_EQ(status.code, 0u);
  EXPECT_EQ(model->ClockToInternal(0xFFFFFFFF), 0xFBFFFFF8u);
}

TEST_F(DriverKeldorTest, SingleAndHigherRatesCannotSwapWhileStreaming) {
  Clock(0, 1);
  provider->hasEngine = true;
  const ClockRoute route = {0, 1};
  EXPECT_EQ(model->ComputeClockConfig(&status, route, 2, 0x40, 0), 0u);
  EXPECT_EQ(status.code, Driver::kErrorRefused);
  EXPECT_NE(std::string(status.text).find("DriverKeldor 249"), std::string::npos) << status.text;
  StatusBlock fine = {};
  EXPECT_EQ(model->ComputeClockConfig(&fine, route, 0, 0x40, 0), 0u);  // 44.1 kHz internal, allowed
  EXPECT_EQ(fine.code, 0u);
}

TEST_F(DriverKeldorTest, WordClockDecisionKeepsItsDeadBandThenReclocksDoubled) {
  Clock(4, 1);
  const size_t before = ConfigWrites().size();
  provider->registers[DriverKeldor::kMeasureRegister] = 20000;  // between the limits
  model->MeasureWordClock();
  EXPECT_FALSE(model->IsExternalHighRate());
  EXPECT_EQ(ConfigWrites().size(), before);
  provider->registers[DriverKeldor::kMeasureRegister] = 18000;
  model->MeasureWordClock();
  EXPECT_TRUE(model->IsExternalHighRate());
  ASSERT_EQ(ConfigWrites().size(), before + 1);
  const uint32_t word = ConfigWrites().back();
  EXPECT_NE(word & DriverKeldor::kHighRateBit, 0u);
  EXPECT_EQ(word & 7u, 4u);
  // Back above the single-rate limit: re-clocked without the bit.
  provider->registers[DriverKeldor::kMeasureRegister] = 40000;
  model->MeasureWordClock();
  EXPECT_EQ(ConfigWrites().back() & DriverKeldor::kHighRateBit, 0u);
}

TEST_F(DriverKeldorTest, OpticalInputWithoutSignalFallsBackToInternalAt48k) {
  Clock(2, 0);
  EXPECT_TRUE(model->IsSignalTimerRunning());
  provider->registers[DriverKeldor::kMeasureRegister] = 0x12340064;  // level 100
  model->CheckOpticalSignal();
  EXPECT_TRUE(model->IsSignalLost());
  // Internal (source 0) at 48 kHz (rate 1).
  EXPECT_EQ(ConfigWrites().back() & 0x1F, 0x08u);
  provider->registers[DriverKeldor::kMeasureRegister] = 0x1234006E;  // 110
  model->CheckOpticalSignal();
  EXPECT_FALSE(model->IsSignalLost());
  EXPECT_EQ(ConfigWrites().back() & 0x1F, 0x02u);  // optical at 44.1 kHz again
  // Another source stops the check.
  Clock(0, 1);
  EXPECT_FALSE(model->IsSignalTimerRunning());
}

TEST_F(DriverKeldorTest, ClockModeRegisterAndBootVersion) {
  Clock(1, 1);
  Clock(2, 1);  // still external: not written again
  Clock(0, 1);
  std::vector<uint32_t> modes;
  for (const auto& [address, value] : provider->Writes())
    if (address == DriverKeldor::kClockModeRegister) modes.push_back(value);
  EXPECT_EQ(modes, (std::vector<uint32_t>{8, 4}));

  provider->registers[DriverKeldor::kMeasureRegister] = 0x05001234;
  char16_t text[16] = {};
  StatusBlock version = {};
  model->GetVersionText(&version, 2, text, 16);
  EXPECT_EQ(std::u16string(text), u"v5");
}

}  // namespace
