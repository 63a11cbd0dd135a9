// The booted machine with the interface driver, its real model classes and
// audio devices, and a simulated second-generation USB unit (a Tavrikmk2,
// product 3) whose inputs carry a frame counter: a client sets the rate,
// starts audio and maps the shared buffers through the client library.
// The engine locks (the shared status's lock-regained counter rises by
// one), every period the input half holds the unit's counter, no frame
// lost or repeated, and what the client writes into its first output
// comes back in the unit's capture bit for bit, the unit counting no
// underrun and no packet whose declared payload and length disagree while
// it stays locked; its sample counter wraps (27 bits) in every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/SharedStreamStatus.h"
#include "drivers/interface/transports/usb/IOManagerUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/InputBufferUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/USBProviderTavrikmk2.h"
#include "hardware/usb/SecondGenerationUsbUnit.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

constexpr const char* kLine = "usb Tavrikmk2 product=3 release=3 unique=0x5A524E0000030011 sources=counter,counter";

// One booted machine with the unit plugged and streaming.
class Streaming {
 public:
  explicit Streaming(const char* line = kLine) : fMachine(false, /*standInModel=*/false) {
    fSlot = fMachine.Plug(line);
    fUnit = std::static_pointer_cast<hardware::SecondGenerationUsbUnit>(fMachine.Hardware().Find(fSlot));
    fFd = fMachine.FunctionalOf(fSlot);
    for (int booting = 0; booting < 50 && !Settle(); ++booting) fMachine.Settle();
    // The host loads the unit's preferences a while after its arrival,
    // waiting on the machine clock.
    Step(1500);
  }
  ~Streaming() { zarnfw::DestroyApiSession(); }

  bool Settle() { return platform::wdm::SettleKernel(true, 20); }
  // Host operations that wait on the machine clock run beside a loop that
  // moves the clock and lets the bus work the microframes up to it.
  bool WhileClockMoves(const std::function<void()>& operation) {
    return pnp_test::RunWhileClockMoves(
        operation,
        [&] {
          platform::Clock::AdvanceMs(1);
          fMachine.Buses().SettleUsb();
          Settle();
        },
        5000);
  }
  void Step(int ms) {
    for (int i = 0; i < ms; ++i) {
      platform::Clock::AdvanceMs(1);
      fMachine.Buses().SettleUsb();
      platform::wdm::SettleKernel();
    }
  }
  // Rate, client, start, map.
  ::testing::AssertionResult Start(uint32_t rate, double driftPpm) {
    if (!fUnit || !fFd || !fFd->Model()) return ::testing::AssertionFailure() << "no unit or model";
    StatusBlock status{};
    if (!WhileClockMoves([&] { zarnfw::SetSampleRate(&status, rate, 0); }) || status.code)
      return ::testing::AssertionFailure() << "rate: " << status.code << " " << status.text;
    fClient = zarnfw::RegisterClient(&status, 1, ClientTarget{});
    if (!fClient) return ::testing::AssertionFailure() << "client: " << status.text;
    fUnit->SetDriftPpm(driftPpm);
    if (!WhileClockMoves([&] { zarnfw::StartClientAudio(&status, fClient); }) || status.code)
      return ::testing::AssertionFailure() << "start: " << status.text;
    if (!WhileClockMoves([&] { zarnfw::MapClientBuffers(&status, fClient); }) || status.code) return ::testing::AssertionFailure() << "map: " << status.text;
    if (!Engine()) return ::testing::AssertionFailure() << "no second-generation engine";
    return ::testing::AssertionSuccess();
  }
  void StopAudio() {
    WhileClockMoves([&] {
      StatusBlock stop{};
      zarnfw::UnmapClientBuffers(&stop, fClient);
      zarnfw::StopClientAudio(&stop, fClient);
      zarnfw::UnregisterClient(&stop, fClient);
    });
  }
  IOManagerUSBTavrikmk2* Engine() {
    return fFd && fFd->Model() && fFd->Model()->GetProvider()
               ? dynamic_cast<IOManagerUSBTavrikmk2*>(fFd->Model()->GetProvider()->GetEngine())
               : nullptr;
  }
  bool WaitLocked(int ms) {
    for (int i = 0; i < ms && !(Engine() && Engine()->IsLocked()); ++i) Step(1);
    return Engine() && Engine()->IsLocked();
  }

  pnp_test::PnpMachine fMachine;
  uint32_t fSlot = 0;
  std::shared_ptr<hardware::SecondGenerationUsbUnit> fUnit;
  FunctionalDevice* fFd = nullptr;
  uint32_t fClient = 0;
};

// The client's view of the shared block: the half the devices filled last
// and the samples of a channel in it.
class Halves {
 public:
  explicit Halves(IOManagerUSBTavrikmk2* engine) {
    fHost = DriverHoster::Existing();
    fChannels = static_cast<uint32_t>(fHost->InputChannelTotal() + fHost->OutputChannelTotal());
    fHalfWords = fHost->SharedBlockBytes() / 4 / 2;
    fFrames = fChannels ? fHalfWords / fChannels : 0;
    fInput = static_cast<uint32_t>(fHost->OutputChannelTotal()) + 1;
    fEngineFrames = engine->GetFramesPerPeriod();
  }
  uint32_t Sample(uint32_t half, uint32_t frame) const {
    const int32_t* block = fHost->SharedBlock();
    if (!block) return 0;
    return static_cast<uint32_t>(block[half * fHalfWords + (frame / 16) * fChannels * 16 + fInput * 16 + frame % 16]);
  }
  // The half read last: it begins with the frame after the other's last.
  uint32_t Done() const {
    uint32_t done = 2;
    for (uint32_t h = 0; h < 2; ++h)
      if ((((Sample(1 - h, fFrames - 1) >> 8) + 1) & 0xFFFFFF) == (Sample(h, 0) >> 8) &&
          (done == 2 || (Sample(h, fFrames - 1) >> 8) > (Sample(done, fFrames - 1) >> 8)))
        done = h;
    return done;
  }
  DriverHoster* fHost;
  uint32_t fChannels, fHalfWords, fFrames, fInput, fEngineFrames;
};

struct Case {
  uint32_t rate;
  uint32_t framesPerPacket;
  double driftPpm;
  int lockedSeconds;
};

class SecondGenerationEndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(SecondGenerationEndToEnd, StreamsLockedWithTheUnitsCounterAndALoopbackBitForBit) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  ASSERT_TRUE(s.Start(GetParam().rate, GetParam().driftPpm));
  ASSERT_TRUE(s.WaitLocked(3000)) << "error " << s.Engine()->LastError().ToDouble() << " ticks "
                                  << s.Engine()->Ticks();
  // The first period after the start has no input yet.
  s.Step(50);
  SharedStreamStatus* status = s.Engine()->GetStatus();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->lockRegained, 1) << "one engine locked once";
  EXPECT_EQ(s.fUnit->NominalRate(), GetParam().rate);
  EXPECT_EQ(s.fUnit->FramesPerPacket(), GetParam().framesPerPacket);
  FixedPoint64 rate;
  s.Engine()->GetMeasuredRate(&rate);
  EXPECT_EQ(rate.Raw(), 0) << "the unit's rate is not measured, locked or not";
  // The unit's frame duration: 1024 counts at 48 kHz (1023 written), 512
  // at 96 kHz.
  const double counts = 49152000.0 / GetParam().rate;
  EXPECT_EQ(s.fUnit->DurationHeader(), static_cast<int32_t>(counts + 0.5) - 1);
  // The measured frame period follows the unit's clock across its
  // counter's wrap (every run crosses it within the first second).
  const double nominal = s.Engine()->NominalTicks();
  EXPECT_NEAR(s.Engine()->MeasuredTicks() / nominal, 1.0 / (1.0 + GetParam().driftPpm / 1e6), 20e-6);

  Halves h(s.Engine());
  ASSERT_GT(h.fFrames, 0u);
  ASSERT_EQ(h.fFrames, h.fEngineFrames);
  uint64_t checks = 0, broken = 0, unjoined = 0;
  for (int i = 0; i < 400; ++i) {
    s.Step(1);
    const uint32_t done = h.Done();
    if (done == 2) {
      ++unjoined;
      continue;
    }
    ++checks;
    for (uint32_t f = 0; f + 1 < h.fFrames; ++f)
      if ((h.Sample(done, f + 1) >> 8) != (((h.Sample(done, f) >> 8) + 1) & 0xFFFFFF)) ++broken;
  }
  EXPECT_EQ(unjoined, 0u) << "each new half continues the one before";
  EXPECT_EQ(broken, 0u) << "no frame lost or repeated";

  // Loopback: each period the client writes the next frames of a sequence
  // into its first output channel of the half the devices fill next.
  auto top = [](uint32_t k) { return ((k * 2654435761u) >> 8) & 0xFFFFFFu; };
  auto heard = [&](uint32_t k) {
    const uint32_t v = top(k);
    return static_cast<int32_t>(v & 0x800000u ? v | 0xFF000000u : v);
  };
  const size_t captured = s.fUnit->Capture(0).size();
  const uint64_t underruns = s.fUnit->Underruns(), mismatches = s.fUnit->LengthMismatches();
  uint32_t next = 1, last = 2, flips = 0;
  const int loopMs = 400 + 1000 * GetParam().lockedSeconds;
  bool stayedLocked = true;
  for (int i = 0; i < loopMs; ++i) {
    s.Step(1);
    stayedLocked = stayedLocked && s.Engine()->IsLocked();
    const uint32_t done = h.Done();
    if (done == 2 || done == last) continue;
    last = done;
    ++flips;
    int32_t* block = const_cast<int32_t*>(h.fHost->SharedBlock());
    int32_t* fill = block + static_cast<size_t>(1 - done) * h.fHalfWords;
    for (uint32_t f = 0; f < h.fFrames; ++f, ++next)
      fill[(f / 16) * h.fChannels * 16 + f % 16] = static_cast<int32_t>((top(next) << 8) | (next & 0xFF));
  }
  EXPECT_TRUE(stayedLocked);
  EXPECT_EQ(status->lockRegained, 1);
  ASSERT_GT(flips, 20u);
  const std::vector<int32_t> capture = s.fUnit->Capture(0);
  size_t start = captured;
  while (start < capture.size() && capture[start] != heard(1)) ++start;
  ASSERT_LT(start, capture.size()) << "the first written frame came back";
  const size_t compare = std::min<size_t>(capture.size() - start, next - 1 - 2 * h.fFrames);
  ASSERT_GT(compare, 10u * h.fFrames);
  size_t wrong = 0, first = compare;
  for (size_t k = 0; k < compare; ++k)
    if (capture[start + k] != heard(static_cast<uint32_t>(k + 1)) && ++wrong == 1) first = k;
  int slip = 0;
  for (int d = -64; d <= 64 && first < compare; ++d)
    if (capture[start + first + 8] == heard(static_cast<uint32_t>(first + 9 + d))) slip = d;
  EXPECT_EQ(wrong, 0u) << "of " << compare << " frames, the first at " << first << " slipped by " << slip;
  EXPECT_EQ(s.fUnit->Underruns(), underruns) << "the unit never ran out of frames";
  EXPECT_EQ(s.fUnit->LengthMismatches(), mismatches);

  // The stop: the unlock takes the counter back down, and the unit's
  // streams stop (a write of 2 to 0x0B1C).
  s.fUnit->ClearAccesses();
  s.StopAudio();
  EXPECT_EQ(s.fUnit->WritesTo(0x0B1C), (std::vector<uint32_t>{2u}));
  EXPECT_FALSE(s.fUnit->IsStreaming());
}

INSTANTIATE_TEST_SUITE_P(RatesAndDrift, SecondGenerationEndToEnd,
                         ::testing::Values(Case{44100, 8, 0, 0}, Case{48000, 8, 0, 0}, Case{88200, 16, 0, 0},
                                           Case{96000, 16, 0, 0}, Case{48000, 8, 100, 60},
                                           Case{48000, 8, -100, 60}));


// A transfer the bus fails on either pipe goes in again: the engine stays
// locked and the unit goes on playing. The unit leaving while it streams
// then finishes: every completion, failed or not, gives back the
// transfer's hold on the device.
TEST(SecondGenerationFaults, AFailedTransferGoesInAgainAndTheUnitLeavesWhileStreaming) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  auto* provider = dynamic_cast<USBProviderTavrikmk2*>(s.fFd->Model()->GetProvider());
  ASSERT_NE(provider, nullptr);
  const LONG holds = provider->IoGuard()->InFlight();
  ASSERT_TRUE(s.Start(48000, 0));
  ASSERT_TRUE(s.WaitLocked(3000));
  s.Step(50);
  const uint64_t before = s.fUnit->DataOutPackets();
  s.fUnit->FailNextTransfer(0x84, static_cast<uint32_t>(STATUS_INVALID_PARAMETER), 0);
  s.fUnit->FailNextTransfer(0x03, static_cast<uint32_t>(STATUS_INVALID_PARAMETER), 0);
  s.Step(300);
  ASSERT_NE(s.Engine(), nullptr);
  EXPECT_TRUE(s.Engine()->IsLocked());
  EXPECT_EQ(s.Engine()->GetStatus()->lockRegained, 1) << "the lock was kept, not lost and regained";
  EXPECT_GT(s.fUnit->DataOutPackets(), before + 1000) << "the output went on";

  // Stopped, the streams hold the device no more; a hold kept would make
  // the removal wait for ever.
  s.StopAudio();
  ASSERT_EQ(provider->IoGuard()->InFlight(), holds) << "a completion kept its hold";
  bool gone = s.WhileClockMoves([&] { s.fMachine.Pull(s.fSlot); });
  EXPECT_TRUE(gone) << "the removal waited on a hold never given back";
  for (int tries = 0; tries < 50 && s.fMachine.FunctionalOf(s.fSlot); ++tries) s.Step(10);
  EXPECT_EQ(s.fMachine.FunctionalOf(s.fSlot), nullptr);
}

// The mixer of a Tavrikmk2 on USB: a level the client sets for input 2 of
// mix 1 reaches the unit's mix-entry register 0x4000 + 256 + 8, and mix
// 1's fader its output register 0x0C24, once the mixer is committed.
TEST(SecondGenerationMixer, AMixLevelAndFaderReachTheirRegisters) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  ASSERT_TRUE(s.fUnit);
  uint64_t id = 0;
  s.WhileClockMoves([&] {
    StatusBlock st{};
    zarnfw::GetDeviceIdAtIndex(&st, &id, sizeof(id), 0);
  });
  ASSERT_NE(id, 0u);
  // Two equal reads of the mixer state validate the image for setters.
  for (int tries = 0; tries < 50; ++tries) {
    std::vector<uint8_t> first(4468), second(4468);
    s.WhileClockMoves([&] {
      StatusBlock st{};
      zarnfw::GetMixerState(&st, id, first.data());
      zarnfw::GetMixerState(&st, id, second.data());
    });
    if (first == second) break;
  }
  s.fUnit->ClearAccesses();
  s.WhileClockMoves([&] {
    StatusBlock st{};
    zarnfw::SetMixInputLevel(&st, id, 1, 2, 0x2000);
    EXPECT_EQ(st.code, 0u);
    zarnfw::SetMixFader(&st, id, 1, 0x4000);
    EXPECT_EQ(st.code, 0u);
    zarnfw::CommitMixer(&st, id);
    EXPECT_EQ(st.code, 0u);
  });
  for (int i = 0; i < 500 && s.fUnit->WritesTo(0x0C24).empty(); ++i) s.Step(1);
  EXPECT_EQ(s.fUnit->WritesTo(0x4000 + 256 + 8), (std::vector<uint32_t>{0xC3000020u}));
  EXPECT_TRUE(s.fUnit->WritesTo(0x4000 + 256 + 4).empty());
  const std::vector<uint32_t> outputs = s.fUnit->WritesTo(0x0C24);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0] & 0xFF0000FFu, 0x03000040u);
}


// An output transfer of the start that comes back with packets in error
// puts the next start's lead one microframe further on (5 to 6, and
// from 7 round to 2); the stream still locks.
TEST(SecondGenerationFaults, PacketsInErrorDuringTheStartLengthenTheLead) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  auto* provider = dynamic_cast<USBProviderTavrikmk2*>(s.fFd->Model()->GetProvider());
  ASSERT_NE(provider, nullptr);
  ASSERT_EQ(provider->CycleCounter(), 5u);
  s.fUnit->FailNextTransfer(0x03, 0, 1);
  ASSERT_TRUE(s.Start(48000, 0));
  ASSERT_TRUE(s.WaitLocked(3000));
  EXPECT_EQ(provider->CycleCounter(), 6u);
  provider->AdvanceCycleCounter();
  provider->AdvanceCycleCounter();
  EXPECT_EQ(provider->CycleCounter(), 2u);
  s.StopAudio();
}


// What the client's MIDI receiver was handed: the data words' bytes.
struct MidiHeard {
  std::mutex lock;
  std::vector<uint8_t> bytes;
  static void OnMidi(uint64_t context, uint32_t, uint32_t data, uint32_t count) {
    auto* heard = reinterpret_cast<MidiHeard*>(static_cast<uintptr_t>(context));
    std::lock_guard<std::mutex> guard(heard->lock);
    for (uint32_t i = 0; i < count && i < 4; ++i) heard->bytes.push_back(static_cast<uint8_t>(data >> (8 * i)));
  }
  std::vector<uint8_t> Bytes() {
    std::lock_guard<std::mutex> guard(lock);
    return bytes;
  }
};

// MIDI both ways while streaming locked: what the unit's input carries
// reaches the client's receiver in order without active sensing, and
// what the client sends the unit plays in order.
TEST(SecondGenerationMidi, BytesFromTheUnitReachTheClientAndTheClientsReachTheUnitInOrder) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  ASSERT_TRUE(s.Start(48000, 0));
  ASSERT_TRUE(s.WaitLocked(3000));
  StatusBlock status{};
  MidiHeard midi;
  zarnfw::SetMidiReceiver(&status, s.fClient,
                          ClientTarget{clientapi::CallbackWord(&MidiHeard::OnMidi), clientapi::ContextWord(&midi), 0});
  ASSERT_EQ(status.code, 0u) << status.text;
  uint64_t id = 0;
  zarnfw::GetDeviceIdAtIndex(&status, &id, sizeof id, 0);
  ASSERT_EQ(status.code, 0u) << status.text;
  zarnfw::EnableMidiPort(&status, id, 1);
  ASSERT_EQ(status.code, 0u) << status.text;
  const std::vector<uint8_t> sent = {0xFE, 0x90, 0x40, 0x7F, 0xFE, 0xF8, 0x80, 0x40, 0x00, 0xFE};
  const std::vector<uint8_t> expected = {0x90, 0x40, 0x7F, 0xF8, 0x80, 0x40, 0x00};
  s.fUnit->QueueMidiIn(sent);
  for (int i = 0; i < 300 && midi.Bytes().size() < expected.size(); ++i) s.Step(1);
  s.Step(20);
  EXPECT_EQ(midi.Bytes(), expected);

  const std::vector<uint8_t> out = {0x91, 0x3C, 0x64, 0xB0, 0x07, 0x50, 0x81, 0x3C, 0x00};
  s.WhileClockMoves([&] {
    StatusBlock st{};
    zarnfw::SendMidiBytes(&st, id, out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_EQ(st.code, 0u) << st.text;
  });
  for (int i = 0; i < 300 && s.fUnit->HeardMidi().size() < out.size(); ++i) s.Step(1);
  EXPECT_EQ(s.fUnit->HeardMidi(), out);
  s.StopAudio();
}


// Input packets that keep carrying the unit's error bit while locked make
// the engine start again; the stream comes back locked with the unit's
// counter continuous in every half.
TEST(SecondGenerationFaults, TheUnitsErrorBitWhileLockedStartsTheStreamAgain) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  ASSERT_TRUE(s.Start(48000, 0));
  ASSERT_TRUE(s.WaitLocked(3000));
  s.Step(50);
  SharedStreamStatus* status = s.Engine()->GetStatus();
  ASSERT_NE(status, nullptr);
  ASSERT_EQ(status->lockRegained, 1);
  const uint64_t starts = s.fUnit->Starts();
  s.fUnit->SetErrorBit(400);
  // The counter falls by one when the lock goes and rises by one when the
  // new engine locks.
  LONG least = status->lockRegained;
  for (int i = 0; i < 2000 && s.fUnit->Starts() == starts; ++i) {
    s.Step(1);
    least = std::min<LONG>(least, LONG{status->lockRegained});
  }
  EXPECT_GT(s.fUnit->Starts(), starts) << "the unit's streams were started again";
  for (int i = 0; i < 3000 && !(s.Engine() && s.Engine()->IsLocked()); ++i) {
    s.Step(1);
    least = std::min<LONG>(least, LONG{status->lockRegained});
  }
  ASSERT_TRUE(s.WaitLocked(1));
  EXPECT_EQ(least, 0);
  ASSERT_EQ(s.Engine()->GetStatus(), status) << "one shared status across the restart";
  s.Step(10);
  EXPECT_EQ(status->lockRegained, 1);
  s.Step(100);
  Halves h(s.Engine());
  uint64_t checks = 0, broken = 0;
  for (int i = 0; i < 200; ++i) {
    s.Step(1);
    const uint32_t done = h.Done();
    if (done == 2) continue;
    ++checks;
    for (uint32_t f = 0; f + 1 < h.fFrames; ++f)
      if ((h.Sample(done, f + 1) >> 8) != (((h.Sample(done, f) >> 8) + 1) & 0xFFFFFF)) ++broken;
  }
  EXPECT_GT(checks, 100u);
  EXPECT_EQ(broken, 0u);
  s.StopAudio();
}

}  // namespace
