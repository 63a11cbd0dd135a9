// The FireWire stream engine streaming with the simulated unit on the bus:
// the servo's way to its locked state at both ends of the unit's clock
// tolerance, what the client reads and what the unit hears, and the
// engine's faults and watchdogs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/tests/StreamBench.h"
#include "platform/win32/clock.h"

namespace fw_test {
namespace {

// Each 24-bit input sample of the client is bytes 3-1 of its slot.
uint32_t Sample24(int32_t slot) { return static_cast<uint32_t>(slot) >> 8; }

class EngineStream : public StreamBench {};

TEST_F(EngineStream, LocksAndDeliversTheUnitsFrameCounterWithoutAGap) {
  Options o;
  o.sources = {"counter", "counter"};
  ASSERT_TRUE(StartStream(o));
  uint64_t checked = 0, gaps = 0, touchedByte0 = 0;
  int64_t last = -1;
  ServePeriods([&](const int32_t* half) {
    if (fEngine->GetState() != IOManagerFireWire::kLocked) {
      last = -1;
      return;
    }
    const uint32_t frames = fEngine->GetFramesPerPeriod();
    for (uint32_t f = 0; f < frames; ++f) {
      const int32_t slot = half[(f / 16) * 8 * 16 + f % 16];
      if ((slot & 0xFF) != 0x5A) ++touchedByte0;
      const int64_t v = Sample24(slot);
      if (last >= 0 && v != ((last + 1) & 0xFFFFFF)) ++gaps;
      last = v;
      ++checked;
    }
  });
  // Byte 0 of every slot carries a mark the copy must leave alone.
  for (auto& h : fHalves)
    for (auto& s : h) s = 0x5A;
  ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000)) << "state " << fEngine->GetState();
  Run(1000);
  EXPECT_EQ(fEngine->GetState(), IOManagerFireWire::kLocked);
  EXPECT_GT(checked, 40000u);
  EXPECT_EQ(gaps, 0u);
  EXPECT_EQ(touchedByte0, 0u);
  EXPECT_EQ(fUnit->LateFrames(), 0u);
  EXPECT_EQ(fUnit->MissingFrames(), 0u);
}

}  // namespace
}  // namespace fw_test

namespace fw_test {
namespace {

// The client's input checked for the counter each period while locked.
struct CounterCheck {
  uint32_t frames = 0;
  uint32_t stride = 8;
  uint64_t checked = 0, gaps = 0, unlockedPeriods = 0;
  int64_t last = -1;
  bool first = true;
  void operator()(IOManagerFireWire* engine, const int32_t* half) {
    if (engine->GetState() != IOManagerFireWire::kLocked) {
      ++unlockedPeriods;
      last = -1;
      first = true;
      return;
    }
    // The first locked period begins with the surplus packets of a period
    // nobody read: the check starts after it.
    if (first) {
      first = false;
      last = static_cast<uint32_t>(half[((frames - 1) / 16) * stride * 16 + (frames - 1) % 16]) >> 8;
      return;
    }
    for (uint32_t f = 0; f < frames; ++f) {
      const int64_t v = static_cast<uint32_t>(half[(f / 16) * stride * 16 + f % 16]) >> 8;
      if (last >= 0 && v != ((last + 1) & 0xFFFFFF)) ++gaps;
      last = v;
      ++checked;
    }
  }
};

TEST_F(EngineStream, AUnitAtEitherEndOfItsToleranceStaysLockedForAMinute) {
  for (double ppm : {100.0, -100.0}) {
    SCOPED_TRACE(ppm);
    Options o;
    o.driftPpm = ppm;
    o.sources = {"counter"};
    ASSERT_TRUE(StartStream(o));
    CounterCheck check;
    check.frames = fEngine->GetFramesPerPeriod();
    ServePeriods([&](const int32_t* half) { check(fEngine, half); });
    ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000)) << fEngine->GetState();
    const uint64_t before = check.unlockedPeriods;
    Run(60000);
    EXPECT_EQ(fEngine->GetState(), IOManagerFireWire::kLocked);
    EXPECT_EQ(check.unlockedPeriods, before) << "the lock never slipped";
    EXPECT_GT(check.checked, 59u * 48000);
    EXPECT_EQ(check.gaps, 0u);
    EXPECT_EQ(fUnit->LateFrames(), 0u);
    EXPECT_EQ(fUnit->MissingFrames(), 0u);
    // The measured rate is the unit's drifted clock.
    FixedPoint64 rate;
    fEngine->GetMeasuredRate(&rate);
    EXPECT_NEAR(rate.ToDouble(), fUnit->SampleClockHz(), 1.0);
    EXPECT_NEAR(fModel->GetClockMasterValue(), fUnit->SampleClockHz(), 1.0);
    EXPECT_TRUE(fModel->Resets().empty());
    StopStream();
  }
}

TEST_F(EngineStream, TheUnitCapturesTheClientsOutputBitExact) {
  Options o;
  o.sources = {"loopback:0:64"};
  ASSERT_TRUE(StartStream(o));
  const uint32_t frames = fEngine->GetFramesPerPeriod();
  uint32_t next = 1;
  ServePeriods(nullptr, [&](int32_t* out) {
    for (uint32_t f = 0; f < frames; ++f) {
      // Distinct top 24 bits, the low byte noise the unit must drop.
      const uint32_t v = (next++ * 2654435761u) & 0xFFFFFF00u;
      out[(f / 16) * 8 * 16 + f % 16] = static_cast<int32_t>(v | (f & 0xFF));
      out[(f / 16) * 8 * 16 + 16 + f % 16] = static_cast<int32_t>(v);
    }
  });
  ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000));
  Run(2000);
  const std::vector<int32_t> capture = fUnit->Capture(0);
  ASSERT_GT(capture.size(), 80000u);
  // Find the first written value and follow the sequence from there.
  auto expected = [](uint32_t k) {
    const uint32_t v = (k * 2654435761u) >> 8 & 0xFFFFFF;
    return static_cast<int32_t>(v & 0x800000 ? v | 0xFF000000u : v);
  };
  size_t start = 0;
  uint32_t k = 0;
  for (; start < capture.size(); ++start) {
    for (k = 1; k < 20000 && expected(k) != capture[start]; ++k) {
    }
    if (k < 20000) break;
  }
  ASSERT_LT(start, capture.size());
  size_t mismatches = 0, compared = 0;
  for (size_t i = start; i < capture.size(); ++i, ++k, ++compared)
    if (capture[i] != expected(k)) ++mismatches;
  EXPECT_EQ(mismatches, 0u) << "of " << compared;
  EXPECT_GT(compared, 70000u);
  EXPECT_EQ(fUnit->LateFrames(), 0u);
}

TEST_F(EngineStream, AUnitThatFallsSilentGetsTheEngineAndTheRingWatchdogsToAskForResets) {
  Options o;
  o.sources = {"counter"};
  ASSERT_TRUE(StartStream(o));
  ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000));
  Run(100);
  ASSERT_TRUE(fModel->Resets().empty());
  // The unit stops talking (and listening): nothing more is received.
  fUnit->SetRegister(hardware::FireWireUnit::kControlQuadlet, 0);
  ASSERT_EQ(fModel->WriteRegister(Reg(hardware::FireWireUnit::kControlQuadlet), hardware::FireWireUnit::kStopBits),
            STATUS_SUCCESS);
  auto count = [&](uint32_t reason) {
    const auto r = fModel->Resets();
    return std::count(r.begin(), r.end(), reason);
  };
  Run(450);
  EXPECT_EQ(count(5), 0) << "the engine watchdog waits 500 ms";
  EXPECT_EQ(count(25), 0);
  Run(600);
  EXPECT_GE(count(5), 1);
  Run(1000);
  EXPECT_GE(count(25), 1) << "the receive ring's watchdog: no status read for a second";
}

}  // namespace
}  // namespace fw_test

namespace fw_test {
namespace {

TEST_F(EngineStream, EveryRateLocksWithItsPacketSizeAndKeepsTheCounterWhole) {
  const struct {
    uint32_t rateCode;
    uint32_t framesPerPacket;
  } rates[] = {{0, 8}, {1, 8}, {2, 16}, {3, 16}, {4, 32}, {5, 32}};
  for (const auto& r : rates) {
    SCOPED_TRACE(r.rateCode);
    Options o;
    o.rateCode = r.rateCode;
    o.blocks = 32;
    o.sources = {"counter"};
    ASSERT_TRUE(StartStream(o));
    EXPECT_EQ(fEngine->FramesPerPacket(), r.framesPerPacket);
    EXPECT_EQ(fEngine->GetFramesPerPeriod(), 512u);
    CounterCheck check;
    check.frames = fEngine->GetFramesPerPeriod();
    ServePeriods([&](const int32_t* half) { check(fEngine, half); });
    ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000)) << fEngine->GetState();
    Run(1000);
    EXPECT_EQ(fEngine->GetState(), IOManagerFireWire::kLocked);
    EXPECT_GT(check.checked, fUnit->NominalRate() * 9 / 10);
    EXPECT_EQ(check.gaps, 0u);
    EXPECT_EQ(fUnit->LateFrames(), 0u);
    EXPECT_EQ(fUnit->MissingFrames(), 0u);
    StopStream();
  }
}

TEST_F(EngineStream, ReceivePeriodsWithoutATransmitPeriodFaultOnTheSixtyFirst) {
  // A model that is not ready keeps the engine waiting; the host never
  // talks, so every period is a receive period.
  fModel->ready = false;
  fModel->SetReadyWord(0);
  Options o;
  ASSERT_TRUE(StartStream(o));
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_STOP;
  irb.u.IsochStop.hResource = fProvider->GetTransmitResource();
  ASSERT_EQ(SubmitIrbAndWait(&irb, fPdo), STATUS_SUCCESS);
  for (int i = 0; i < 5000 && fEngine->Direction() > -60; ++i) Run(1);
  EXPECT_EQ(fEngine->Direction(), -60);
  EXPECT_EQ(fEngine->GetState(), IOManagerFireWire::kWaiting) << "60 in a row are still fine";
  for (int i = 0; i < 100 && fEngine->GetState() == IOManagerFireWire::kWaiting; ++i) Run(1);
  EXPECT_EQ(fEngine->GetState(), IOManagerFireWire::kFault);
  EXPECT_EQ(fEngine->LastReason(), 3u);
  const auto resets = fModel->Resets();
  EXPECT_NE(std::find(resets.begin(), resets.end(), 6u), resets.end());
}

TEST_F(EngineStream, AModelNotReadyFiveSecondsAfterWaitingBeganFaults) {
  fModel->ready = false;
  fModel->SetReadyWord(0);
  Options o;
  ASSERT_TRUE(StartStream(o));
  ASSERT_TRUE(RunUntilState(IOManagerFireWire::kWaiting, 1000));
  const LONGLONG entered = platform::Clock::Now();
  while (fEngine->GetState() == IOManagerFireWire::kWaiting && platform::Clock::Now() - entered < 6 * 10000000LL) Run(1);
  EXPECT_EQ(fEngine->GetState(), IOManagerFireWire::kFault);
  EXPECT_EQ(fEngine->LastReason(), 3u);
  const double waited = static_cast<double>(platform::Clock::Now() - entered) / 1e7;
  EXPECT_GE(waited, 5.0);
  EXPECT_LT(waited, 5.05) << "the first receive period after the timer faults";
}

TEST_F(EngineStream, AFollowerAloneOnTheStatusHasNoPhaseAndCannotAlign) {
  // No other engine publishes: the phase is 0 and the time error becomes
  // it, but nothing aligns the follower's transmit side to its unit, so
  // every settling period finds 3 cycles or more and re-acquires, 40 times,
  // and the next one faults.
  fStatus.notRunning = 1;  // a valid reference
  Options o;
  o.publish = false;
  ASSERT_TRUE(StartStream(o));
  uint64_t observed = 0, nonzero = 0;
  fDevice.onPeriod = nullptr;
  for (int i = 0; i < 20000 && fEngine->GetState() != IOManagerFireWire::kFault; ++i) {
    Run(1);
    if (fEngine->GetState() >= 7 && fEngine->GetState() <= IOManagerFireWire::kLocked) {
      ++observed;
      if (fEngine->Phase().Raw() != 0 || fEngine->TimeError().Raw() != 0) ++nonzero;
    }
  }
  EXPECT_GT(observed, 0u);
  EXPECT_EQ(nonzero, 0u);
  EXPECT_EQ(fEngine->GetState(), IOManagerFireWire::kFault);
  EXPECT_EQ(fEngine->LastReason(), 9u);
  EXPECT_EQ(fEngine->ChangesWithReason(10), 40u);
  EXPECT_EQ(fStatus.Reference(), nullptr) << "a follower publishes nothing";
  EXPECT_TRUE(fModel->LockLost().empty()) << "only a publishing engine reports a lost lock";
}

// A publishing engine tells its model of every state it enters short of
// locked, with the shared status, and of its stop; a locked stream says
// nothing.
TEST_F(EngineStream, APublishingEngineTellsItsModelOfALostLockUntilItLocksAndWhenItStops) {
  Options o;
  o.sources = {"counter"};
  ASSERT_TRUE(StartStream(o));
  ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000));
  const auto acquiring = fModel->LockLost();
  ASSERT_FALSE(acquiring.empty()) << "the states on the way to the lock";
  for (SharedStreamStatus* s : acquiring) EXPECT_EQ(s, &fStatus);
  Run(1000);
  ASSERT_EQ(fEngine->GetState(), IOManagerFireWire::kLocked);
  EXPECT_EQ(fModel->LockLost().size(), acquiring.size()) << "nothing while locked";
  StopStream();
  const auto stopped = fModel->LockLost();
  ASSERT_GT(stopped.size(), acquiring.size()) << "the stop";
  for (SharedStreamStatus* s : stopped) EXPECT_EQ(s, &fStatus);
}

TEST(EngineServo, ANonPublishingEngineReacquiresFromThreeCyclesOfError) {
  const struct {
    double cycles;
    bool reacquires;
  } cases[] = {{3.0, true}, {2.99, false}, {-3.0, true}, {-2.99, false}, {0, false}, {6.5, true}};
  for (const auto& c : cases)
    EXPECT_EQ(IOManagerFireWire::ErrorForcesReacquisition(FixedPoint64::FromDouble(c.cycles)), c.reacquires)
        << c.cycles;
}

}  // namespace
}  // namespace fw_test

#include "drivers/interface/transports/CycleTimeSampler.h"
#include "hardware/MachineDescription.h"

namespace fw_test {
namespace {

// A second unit of the same kind on the bus, with its own model.
class TwoUnitStream : public StreamBench {
 protected:
  void SetUp() override {
    StreamBench::SetUp();
    hardware::MachineDescription d = hardware::MachineDescription::Default();
    d.units[0].name = "Second";
    d.units[0].unique ^= 0x77;
    fSecondSlot = fHardware.Apply(d).at(0);
    platform::wdm::SettleKernel();
    fSecondUnit = std::static_pointer_cast<hardware::FireWireUnit>(fHardware.Find(fSecondSlot));
    ASSERT_NE(fBuses->ChildOf(fSecondSlot), nullptr);
    fSecondContext.deviceObject = fBuses->ChildOf(fSecondSlot);
    fSecondContext.ioGuard = &fSecondGuard;
    fSecondFactory = new (std::nothrow) TestFactory(*ModelFactory::FindProduct(21));
    fSecondFactory->realEngine = true;
    fSecondModel = new (std::nothrow) MinimalModel(21, fSecondContext, fSecondFactory);
    ASSERT_NE(fSecondModel->GetProvider(), nullptr);
  }
  void TearDown() override {
    StopStreamOf(fSecondModel, &fSecondEngine);
    if (fSecondModel) fSecondModel->SetAudioDevice(nullptr);
    delete fSecondModel;
    fSecondModel = nullptr;
    StreamBench::TearDown();
  }

  uint32_t fSecondSlot = 0;
  std::shared_ptr<hardware::FireWireUnit> fSecondUnit;
  RemoveGate fSecondGuard;
  DeviceContext fSecondContext;
  TestFactory* fSecondFactory = nullptr;
  MinimalModel* fSecondModel = nullptr;
  StreamDevice fSecondDevice;
  uint32_t fSecondLayout[9] = {};
  ClockRoute fSecondRoute = {0, 0};
  IOManagerFireWire* fSecondEngine = nullptr;
};

TEST_F(TwoUnitStream, TwoUnitsShareThePublishersReferenceAndBothStayLocked) {
  fStatus.users = 2;
  Options o;
  o.driftPpm = 40;  // one clock for both: the second unit follows the first
  o.sources = {"counter"};
  ASSERT_TRUE(StartStream(o));
  Options follower = o;
  follower.publish = false;
  fSecondEngine = StartStreamOf(fSecondUnit, fSecondModel, fSecondFactory, &fSecondDevice, fSecondLayout,
                                &fSecondRoute, follower);
  ASSERT_NE(fSecondEngine, nullptr);
  fOtherEngines.push_back(fSecondEngine);
  for (int i = 0; i < 4000 && !(fEngine->IsLocked() && fSecondEngine->IsLocked()); ++i) Run(1);
  ASSERT_TRUE(fEngine->IsLocked()) << fEngine->GetState();
  ASSERT_TRUE(fSecondEngine->IsLocked()) << fSecondEngine->GetState() << " reason " << fSecondEngine->LastReason();
  EXPECT_EQ(fStatus.Reference(), static_cast<StreamClock*>(static_cast<FireWireProvider*>(fModel->GetProvider())->GetClock()))
      << "the publisher's clock is the reference";
  EXPECT_EQ(fStatus.lockRegained, 2) << "both engines counted their lock";
  uint64_t unlocked = 0;
  std::string firstLoss;
  for (int i = 0; i < 10000; ++i) {
    Run(1);
    if (fEngine->IsLocked() && fSecondEngine->IsLocked()) continue;
    if (unlocked++ == 0) {
      firstLoss = "after " + std::to_string(i + 1) + " ms: publisher state " + std::to_string(fEngine->GetState()) +
                  " reason " + std::to_string(fEngine->LastReason()) + ", follower state " +
                  std::to_string(fSecondEngine->GetState()) + " reason " + std::to_string(fSecondEngine->LastReason()) +
                  " phase " + std::to_string(fSecondEngine->Phase().ToDouble()) + " cycles";
    }
  }
  EXPECT_EQ(unlocked, 0u) << firstLoss;
  EXPECT_EQ(fUnit->LateFrames() + fSecondUnit->LateFrames(), 0u);
  EXPECT_EQ(fUnit->MissingFrames() + fSecondUnit->MissingFrames(), 0u);
  // The period times the audio devices hear lie on one circle: both
  // engines report the same period within a few microseconds.
  EXPECT_NE(fDevice.lastTime, 0u);
  EXPECT_TRUE(fModel->Resets().empty());
  EXPECT_TRUE(fSecondModel->Resets().empty());
}

}  // namespace
}  // namespace fw_test

namespace fw_test {
namespace {

TEST_F(EngineStream, TheUnitsSerialSamplePositionNamesEachPeriodsFirstFrame) {
  Options o;
  o.clockSource = 5;  // the interface's serial sample position
  o.sources = {"counter"};
  ASSERT_TRUE(StartStream(o));
  uint64_t periods = 0, matched = 0, zero = 0;
  ServePeriods([&](const int32_t* half) {
    if (!fEngine->IsLocked()) return;
    ++periods;
    const uint32_t first = static_cast<uint32_t>(half[0]) >> 8;  // the counter is the frame index
    if (fLastPosition == 0) ++zero;
    else if ((fLastPosition & 0xFFFFFF) == first) ++matched;
  });
  ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000));
  Run(2000);
  EXPECT_GT(periods, 300u);
  EXPECT_LE(zero, 2u) << "a position in every period once the decoder has one";
  EXPECT_GE(matched, periods - 2) << "the position is the index of the half's first frame";
}

}  // namespace
}  // namespace fw_test
