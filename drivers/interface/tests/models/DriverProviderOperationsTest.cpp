// The provider operations of the driver-model base on a model over a fake
// transport and engine: the engine's counters, the input stream's users,
// device messages, the timecode word, the meter block and its hold, the
// period step behind the remove gate, and the poll's engine update.
#include <gtest/gtest.h>

#include <cstring>

#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/interface/tests/models/ModelTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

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

class DriverProviderOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override { Driver::SetProviderMaker(&TakeProvider); }
  void TearDown() override {
    delete model;
    Driver::SetProviderMaker(nullptr);
  }
  void Make(bool withProvider = true, bool withEngine = true) {
    provider = withProvider ? new FakeProvider : nullptr;
    if (provider) provider->hasEngine = withEngine;
    gNext = provider;
    model = new (std::nothrow) FakeModel(21, context, ModelFactory::ForProduct(21, kBusFireWire),
                                         FindModelDescriptor(12), kBusFireWire);
    model->SetAudioDevice(&device);
  }
  platform::testing::ScopedManualClock clock;
  DeviceContext context;
  FakeProvider* provider = nullptr;
  FakeModel* model = nullptr;
  FakeAudioDevice device;
};

TEST_F(DriverProviderOperationsTest, TheEnginesCountersFoldIntoOneCount) {
  struct Row {
    bool provider, engine;
    uint32_t first, second, count;
  };
  const Row rows[] = {
      {true, true, 0x80000000u, 5, 6},            // the first word's top bit counts one
      {true, true, 0x7FFFFFFFu, 5, 5},            // its other bits do not
      {true, true, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},  // the sum wraps in 32 bits
      {true, false, 0x80000000u, 5, 0},           // no engine
      {false, false, 0x80000000u, 5, 0},          // no transport
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.first);
    delete model;
    Make(row.provider, row.engine);
    if (provider) {
      provider->counters[0] = row.first;
      provider->counters[1] = row.second;
    }
    EXPECT_EQ(model->ReadCounters(), row.count);
  }
}

TEST_F(DriverProviderOperationsTest, InputUsersAreCountedAndTheEngineToldWhileThereIsOne) {
  Make();
  struct Step {
    bool add;
    uint32_t count, told;
  };
  const Step steps[] = {{true, 1, 3}, {true, 2, 5}, {false, 1, 3}, {false, 0, 0}, {false, 0, 0}, {true, 1, 3}};
  for (const Step& step : steps) EXPECT_EQ(model->ChangeInputUsers(step.add), step.count);
  std::vector<uint32_t> told;
  for (const Step& step : steps) told.push_back(step.told);
  EXPECT_EQ(provider->inputUsers, told);
}

TEST_F(DriverProviderOperationsTest, TheResetIdResetsTheUnitAndOtherIdsCompleteTheirRequest) {
  Make();
  model->DeviceMessage(Driver::kResetMessageId, 7);
  EXPECT_EQ(provider->resets, 1);
  EXPECT_TRUE(provider->completions.empty());
  model->DeviceMessage(0x1234, 9);
  model->DeviceMessage(0xEDECAADB, 1);
  EXPECT_EQ(provider->resets, 1);
  EXPECT_EQ(provider->completions,
            (std::vector<std::pair<uint32_t, uint32_t>>{{0x1234, 9}, {0xEDECAADB, 1}}));
}

TEST_F(DriverProviderOperationsTest, TheTimecodeWordTakesTheBusSecondsAndKeeps28Bits) {
  struct Row {
    uint32_t cycle, word, expected;
  };
  const Row rows[] = {
      // The word's cycle and offset below the bus time's: this second.
      {(5u << 25) | 0x100000, 0x0A0123, (5u << 25) | 0x0A0123},
      // Above: the second before.
      {(5u << 25) | 0x0A0000, 0x100123, (4u << 25) | 0x100123},
      // Second 0 counts down to 127, of which 28 bits keep 7 << 25.
      {0x0A0000, 0x100123, (7u << 25) | 0x100123},
      // Bits above the cycle and offset in the engine's word are not kept,
      // nor the seconds' top bits (second 9 is kept as 1).
      {(9u << 25) | 0x100000, 0xFE0A0123u, (1u << 25) | 0x0A0123},
  };
  Make();
  for (const Row& row : rows) {
    provider->cycleTime = row.cycle;
    provider->timecodeWord = row.word;
    EXPECT_EQ(model->ReadTimecodeWord(), row.expected) << std::hex << row.cycle << " " << row.word;
  }
  delete model;
  Make(true, false);
  EXPECT_EQ(model->ReadTimecodeWord(), 0u) << "no engine";
}

TEST_F(DriverProviderOperationsTest, InMidiTimeSyncTheReceivedBytesReachTheMachineControlCollector) {
  Make();
  provider->engine.syncBytes = {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7};
  model->ReadTimecodeWord();
  EXPECT_TRUE(device.messages.empty()) << "not in MIDI-time sync";
  model->SetSyncSource(5);
  model->ReadTimecodeWord();
  ASSERT_EQ(device.messages.size(), 1u);
  EXPECT_EQ(device.messages[0], (std::vector<uint8_t>{0xF0, 0x7F, 0x7F, 0x06, 0x02}));
}

TEST_F(DriverProviderOperationsTest, TheMeterBlockIsReadOnceForItsPeaksAndAHoldDeliversTheHeldCopy) {
  Make();
  Driver::MeterBlock& meters = model->Meters();
  meters.groups[3][2][1] = 0x44;
  meters.rows[6][15] = 0x55;
  meters.peakFlags = 0x81;
  Driver::MeterBlock out{};
  model->CopyMeterBlock(&out);
  EXPECT_EQ(out.groups[3][2][1], 0x44);
  EXPECT_EQ(out.rows[6][15], 0x55);
  EXPECT_EQ(out.peakFlags, 0x81u);
  EXPECT_EQ(meters.peakFlags, 0u) << "the source's peaks are cleared";
  EXPECT_EQ(meters.groups[3][2][1], 0x44) << "its levels are not";
  model->CopyMeterBlock(&out);
  EXPECT_EQ(out.peakFlags, 0u);

  // A hold of 100 ms is 6 ticks of 1/60 s.
  meters.peakFlags = 0x02;
  model->HoldMeterBlock(100);
  meters.groups[0][0][0] = 0x99;
  meters.peakFlags = 0x04;
  platform::Clock::AdvanceMs(83);
  model->CopyMeterBlock(&out);
  EXPECT_EQ(out.groups[0][0][0], 0) << "held";
  EXPECT_EQ(out.peakFlags, 0x02u);
  EXPECT_EQ(meters.peakFlags, 0x04u) << "a held read clears nothing";
  platform::Clock::AdvanceMs(17);
  model->CopyMeterBlock(&out);
  EXPECT_EQ(out.groups[0][0][0], 0x99) << "the hold is over";
  EXPECT_EQ(out.peakFlags, 0x04u);
}

TEST_F(DriverProviderOperationsTest, ThePeriodStepRunsOnlyWhileTheRemoveGateAdmitsIt) {
  RemoveGate gate;
  context.ioGuard = &gate;
  Make();
  model->connectedAnswer = true;
  model->RunPeriodStep(1, 2, 3);
  EXPECT_EQ(provider->periodSteps, (std::vector<std::vector<uint32_t>>{{1, 2, 3}}));
  EXPECT_EQ(model->refreshes, 1);
  EXPECT_TRUE(model->IsConnected());
  EXPECT_EQ(provider->engineUpdates, 1);
  EXPECT_EQ(gate.InFlight(), 1) << "the step's reference is released (the gate's own is left)";
  model->connectedAnswer = false;
  model->RunPeriodStep(4, 5, 6);
  EXPECT_FALSE(model->IsConnected()) << "the step stores the connection state";
  gate.CloseAndWait();
  const int checks = model->connectionChecks;
  model->RunPeriodStep(7, 8, 9);
  EXPECT_EQ(provider->periodSteps.size(), 2u);
  EXPECT_EQ(model->refreshes, 2);
  EXPECT_EQ(model->connectionChecks, checks);
  EXPECT_EQ(provider->engineUpdates, 2);
  EXPECT_EQ(gate.Refused(), 1);
}

TEST_F(DriverProviderOperationsTest, ThePollTellsTheEngineOfARateStateChangeOnce) {
  Make();
  model->connectedAnswer = true;
  uint32_t rateState = 0;
  model->rateStateOnPoll = &rateState;
  size_t resetsAtUpdate = 99;
  provider->onUpdate = [&] { resetsAtUpdate = device.resets.size(); };
  model->PollTransport(0, 0, 0);
  EXPECT_EQ(device.resets, std::vector<uint32_t>{932});
  EXPECT_EQ(resetsAtUpdate, 1u) << "the reconnection's reset is asked for before the engine updates";
  EXPECT_TRUE(provider->rateStates.empty()) << "the rate state did not change";
  rateState = 0x220000;  // a clock change the unit reports
  model->PollTransport(0, 0, 0);
  model->PollTransport(0, 0, 0);
  EXPECT_EQ(provider->rateStates, (std::vector<std::pair<uint32_t, uint32_t>>{{0x220000, 1}}));
  rateState = 0x880000;
  model->PollTransport(0, 0, 0);
  EXPECT_EQ(provider->rateStates.size(), 2u);
  EXPECT_EQ(provider->rateStates.back(), (std::pair<uint32_t, uint32_t>{0x880000, 1}));
  EXPECT_EQ(provider->engineUpdates, 4);
  // A unit that is gone runs its disconnect handling and nothing of the engine.
  model->connectedAnswer = false;
  rateState = 0x020000;
  model->PollTransport(0, 0, 0);
  EXPECT_EQ(provider->engineUpdates, 4);
  EXPECT_EQ(provider->rateStates.size(), 2u);
}

}  // namespace
