// What the functional device asks of a model: the status word, the
// periodic poll with its disconnect and reconnect, sleep and removal.
#include <gtest/gtest.h>

#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/tests/models/ModelTestSupport.h"

namespace {

using model_test::FakeAudioDevice;
using model_test::FakeModel;
using model_test::FakeProvider;

FakeProvider* gNext = nullptr;
TransportProvider* TakeProvider(ProviderKind, uint32_t, const DeviceContext&) {
  FakeProvider* provider = gNext;
  gNext = nullptr;
  return provider;
}

class DriverPowerAndPollTest : public ::testing::Test {
 protected:
  void SetUp() override { Driver::SetProviderMaker(&TakeProvider); }
  void TearDown() override {
    delete model;
    Driver::SetProviderMaker(nullptr);
  }
  void Make(uint32_t product, uint32_t busKind, uint32_t modelCode, bool withProvider = true) {
    provider = withProvider ? new FakeProvider : nullptr;
    gNext = provider;
    model = new (std::nothrow) FakeModel(product, context, ModelFactory::ForProduct(product, busKind),
                                         FindModelDescriptor(modelCode), busKind);
    model->SetAudioDevice(&device);
  }
  DeviceContext context;
  FakeProvider* provider = nullptr;
  FakeModel* model = nullptr;
  FakeAudioDevice device;
};

TEST_F(DriverPowerAndPollTest, StatusWordPutsTheTransportsByteAndBitsAboveTheValue) {
  Make(21, kBusFireWire, 12);
  provider->statusByte = 0xAB;
  provider->statusBits = 0x00CD;
  EXPECT_EQ(model->GetStatusWord(0x12), 0xABCD0012u);
  EXPECT_EQ(provider->statusQueries, std::vector<uint32_t>{0x12});
}

TEST_F(DriverPowerAndPollTest, StatusWordWithoutATransportIsZero) {
  Make(10, kBusUSB, 5, /*withProvider=*/false);
  ASSERT_EQ(model->GetProvider(), nullptr);
  EXPECT_EQ(model->GetStatusWord(0x12), 0u);
}

TEST_F(DriverPowerAndPollTest, PollPassesItsArgumentsAndAReconnectionAsksForAnEngineReset) {
  Make(21, kBusFireWire, 12);
  model->connectedAnswer = true;
  EXPECT_EQ(model->PollTransport(1, 2, 3), 0u);
  EXPECT_EQ(provider->polls, (std::vector<std::vector<uint32_t>>{{1, 2, 3}}));
  EXPECT_EQ(device.resets, std::vector<uint32_t>{932}) << "the first answer is a change to connected";
  model->PollTransport(4, 5, 6);
  EXPECT_EQ(device.resets.size(), 1u) << "no reset while the unit stays connected";
  model->connectedAnswer = false;
  model->PollTransport(0, 0, 0);
  EXPECT_FALSE(model->IsConnected());
  model->connectedAnswer = true;
  model->PollTransport(0, 0, 0);
  EXPECT_EQ(device.resets, (std::vector<uint32_t>{932, 932}));
}

TEST_F(DriverPowerAndPollTest, SleepStopsTheStreamsAndTellsTheTransportAndRemovalIsPassedOn) {
  Make(21, kBusFireWire, 12);
  ASSERT_EQ(model->Start(), STATUS_SUCCESS);
  model->PrepareForSleep();
  EXPECT_EQ(provider->sleeps, 1);
  EXPECT_EQ(provider->deviceStops, 1);
  EXPECT_EQ(provider->stopStreaming, std::vector<bool>{false});
  model->NotifyRemoval();
  EXPECT_EQ(provider->removals, 1);
}

}  // namespace
