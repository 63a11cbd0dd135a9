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
#include <cmath>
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
#include "drivers/interface/transports/usb/USBClock.h"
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
  // moves the clock and lets the bus work the microframes up to it. With
  // two streaming units the clock always has a deadline, so on a loaded
  // machine it runs ahead of a rate change; the budget only bounds a hang.
  bool WhileClockMoves(const std::function<void()>& operation) {
    return pnp_test::RunWhileClockMoves(
        operation,
        [&] {
          platform::Clock::AdvanceMs(1);
          fMachine.Buses().SettleUsb();
          Settle();
        },
        20000);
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
    // The host's settle timer may be loading the preferences on its worker,
    // pausing on the machine clock with the host's API held: the clock
    // moves while the client registers too.
    if (!WhileClockMoves([&] { fClient = zarnfw::RegisterClient(&status, 1, ClientTarget{}); }) || !fClient)
      return ::testing::AssertionFailure() << "client: " << status.text;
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
  // A second unit on the same host, booted beside the first.
  uint32_t PlugAnother(const char* line) {
    const uint32_t slot = fMachine.Plug(line);
    for (int booting = 0; booting < 50 && !Settle(); ++booting) fMachine.Settle();
    Step(1500);
    return slot;
  }
  IOManagerUSBTavrikmk2* EngineOf(uint32_t slot) {
    FunctionalDevice* fd = fMachine.FunctionalOf(slot);
    return fd && fd->Model() && fd->Model()->GetProvider()
               ? dynamic_cast<IOManagerUSBTavrikmk2*>(fd->Model()->GetProvider()->GetEngine())
               : nullptr;
  }
  std::shared_ptr<hardware::SecondGenerationUsbUnit> UnitOf(uint32_t slot) {
    return std::static_pointer_cast<hardware::SecondGenerationUsbUnit>(fMachine.Hardware().Find(slot));
  }
  // The reasons the engines gave for a reset so far, one bit each.
  static uint64_t Reasons() { return DriverHoster::Existing() ? DriverHoster::Existing()->EngineResetReasons() : 0; }
  static bool Asked(uint32_t reason) { return (Reasons() >> reason) & 1; }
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

// Each rate at the unit's nominal clock, and a minute locked with the unit
// 100 ppm fast and 100 ppm slow (8 and 16 frames a packet alike).
INSTANTIATE_TEST_SUITE_P(RatesAndDrift, SecondGenerationEndToEnd,
                         ::testing::Values(Case{44100, 8, 0, 0}, Case{48000, 8, 0, 0}, Case{88200, 16, 0, 0},
                                           Case{96000, 16, 0, 0}, Case{44100, 8, 100, 60},
                                           Case{44100, 8, -100, 60}, Case{48000, 8, 100, 60},
                                           Case{48000, 8, -100, 60}, Case{88200, 16, 100, 60},
                                           Case{88200, 16, -100, 60}, Case{96000, 16, 100, 60},
                                           Case{96000, 16, -100, 60}));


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


// Stream sizes beyond the last alternate ({968, 1024}) fit no endpoint of
// the unit: the stream start is refused, the alternate the last stream
// selected stays on the host and on the unit (it is not taken as
// alternate 0), and no engine is made. Sizes at the last alternate's
// input still select it. The provider opens again at its next start and
// streams as before.
TEST(SecondGenerationProvider, StreamSizesBeyondTheLastAlternateAreRefusedAndTheAlternateStays) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  auto* provider = dynamic_cast<USBProviderTavrikmk2*>(s.fFd->Model()->GetProvider());
  ASSERT_NE(provider, nullptr);
  ASSERT_TRUE(s.Start(48000, 0));
  ASSERT_TRUE(s.WaitLocked(3000));
  s.StopAudio();
  const int32_t streaming = provider->CurrentAlternate();
  ASSERT_GT(streaming, 0);
  ASSERT_EQ(s.fUnit->Alternate(), streaming);
  // At 8 frames a packet: 40 slots are 120-byte frames (968 bytes in, 984
  // out), 42 slots 128-byte frames (1032 in, 1048 out).
  struct Sizes {
    uint32_t inSlots, outSlots;
    int32_t alternate;  // -1: refused
  };
  int32_t expected = streaming;
  for (const Sizes c : {Sizes{42, 40, -1}, Sizes{40, 42, -1}, Sizes{200, 200, -1}, Sizes{40, 40, 8}}) {
    SCOPED_TRACE(testing::Message() << c.inSlots << " slots in, " << c.outSlots << " out");
    const uint32_t selections = provider->Selections();
    uint32_t layout[9] = {40, c.inSlots, 0, 0, 0, c.outSlots, 0, 0, 0};
    StreamStart start{};
    start.blockCount = 16;
    start.layout = layout;
    StatusBlock status{};
    // Without a factory a selection that succeeds goes no further than the
    // engine it cannot make.
    ASSERT_TRUE(s.WhileClockMoves([&] { provider->StartStreaming(&status, start); }));
    if (c.alternate < 0) {
      EXPECT_EQ(status.code, static_cast<uint32_t>(STATUS_DEVICE_CONFIGURATION_ERROR)) << status.text;
      EXPECT_EQ(provider->Selections(), selections) << "nothing was selected";
    } else {
      EXPECT_EQ(status.code, USBProviderBase::kErrorResources) << status.text;
      EXPECT_EQ(provider->Selections(), selections + 1);
      expected = c.alternate;
    }
    EXPECT_EQ(provider->CurrentAlternate(), expected);
    EXPECT_EQ(s.fUnit->Alternate(), expected);
    EXPECT_EQ(provider->GetEngine(), nullptr);
    EXPECT_FALSE(s.fUnit->IsStreaming());
  }
  NTSTATUS opened = STATUS_UNSUCCESSFUL;
  ASSERT_TRUE(s.WhileClockMoves([&] { opened = provider->Start(); }));
  ASSERT_EQ(opened, STATUS_SUCCESS);
  ASSERT_TRUE(s.Start(48000, 0));
  EXPECT_TRUE(s.WaitLocked(3000));
  EXPECT_EQ(provider->CurrentAlternate(), streaming);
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
  for (int i = 0; i < 10000 && !(s.Engine() && s.Engine()->IsLocked()); ++i) {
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


constexpr int32_t kCountsPerCycle = 6144;  // 49,152,000 counts a second
constexpr const char* kSecondLine =
    "usb Tavrikmk2 product=3 release=3 unique=0x5A524E0000030012 sources=counter,counter";

// The control's remedies, provoked by the unit: its counter jumping (the
// error stays above 2 cycles, or comes back under it), its output taken no
// more, a counter that never moves.
TEST(SecondGenerationControl, AnErrorAboveTwoCyclesShiftsFromTheFifthTickAndAsksReason8OnTheTwentieth) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  ASSERT_TRUE(s.Start(48000, 0));
  ASSERT_TRUE(s.WaitLocked(3000));
  s.Step(50);
  ASSERT_FALSE(Streaming::Asked(8));
  IOManagerUSBTavrikmk2* engine = s.Engine();
  // 20 cycles later: the error grows by one cycle a tick once the output
  // time is shifted back, and never comes under 2 cycles.
  s.fUnit->JumpCounter(20 * kCountsPerCycle);
  std::map<uint32_t, double> errors;  // step count -> error
  uint32_t stepsAtReset = 0;
  // The host's worker may have started the engine again, or put a new one
  // in place, within the step the reset was asked in (a millisecond holds
  // at most one tick): then it was asked on the tick after the last one
  // seen.
  bool replaced = false;
  for (int i = 0; i < 1000 && !Streaming::Asked(8); ++i) {
    s.Step(1);
    if (s.Engine() != engine || engine->StepCount() < stepsAtReset) {
      replaced = true;
      break;
    }
    errors[engine->StepCount()] = engine->LastError().ToDouble();
    stepsAtReset = engine->StepCount();
  }
  ASSERT_TRUE(Streaming::Asked(8)) << "steps " << stepsAtReset;
  EXPECT_FALSE(Streaming::Asked(11)) << "the publishing form asks 8";
  if (replaced) ++stepsAtReset;
  EXPECT_EQ(stepsAtReset, 20u) << "on the twentieth tick in a row";
  // A tick's shift shows in the next tick's error. The jump also upsets
  // the measured rate and, at the next input transfer, the clock's
  // calibration, so single ticks may stray; most increments are one cycle.
  ASSERT_TRUE(errors.count(3) && errors.count(4) && errors.count(5) && (errors.count(20) || replaced));
  EXPECT_NEAR(errors[4] - errors[3], 0.0, 0.05) << "no shift on the third tick";
  EXPECT_NEAR(errors[5] - errors[4], 0.0, 0.05) << "no shift on the fourth tick";
  int steps = 0;
  for (uint32_t k = 6; k <= 20; ++k)
    if (errors.count(k) && errors.count(k - 1) && std::abs(errors[k] - errors[k - 1] - 1.0) < 0.05) ++steps;
  EXPECT_GE(steps, 8) << "one cycle back at each tick from the fifth";
  // The reset starts the stream again and it locks.
  for (int i = 0; i < 10000 && !(s.Engine() && s.Engine() != engine && s.Engine()->IsLocked()); ++i) s.Step(1);
  EXPECT_TRUE(s.Engine() && s.Engine()->IsLocked());
  s.StopAudio();
}

// A jump the step rule brings back under 2 cycles: the resync that follows
// measures the error from where the output stands, so the engine corrects
// and locks again without a reset.
TEST(SecondGenerationControl, AnErrorBroughtUnderTwoCyclesIsMeasuredAfreshAfterTheResyncAndLocksAgain) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  ASSERT_TRUE(s.Start(48000, 0));
  ASSERT_TRUE(s.WaitLocked(3000));
  s.Step(50);
  IOManagerUSBTavrikmk2* engine = s.Engine();
  SharedStreamStatus* status = engine->GetStatus();
  const uint64_t reasons = Streaming::Reasons();
  s.fUnit->JumpCounter(-6 * kCountsPerCycle);
  bool unlocked = false;
  uint32_t mostSteps = 0;
  for (int i = 0; i < 1500; ++i) {
    s.Step(1);
    unlocked = unlocked || !engine->IsLocked();
    mostSteps = std::max(mostSteps, engine->StepCount());
    if (unlocked && engine->IsLocked()) break;
  }
  EXPECT_TRUE(unlocked);
  EXPECT_GE(mostSteps, 5u) << "the step rule shifted the output";
  EXPECT_TRUE(engine->IsLocked()) << "error " << engine->LastError().ToDouble();
  EXPECT_EQ(s.Engine(), engine) << "no reset";
  EXPECT_EQ(Streaming::Reasons(), reasons);
  EXPECT_EQ(status->lockRegained, 1);
  s.StopAudio();
}

TEST(SecondGenerationControl, NoCompletedOutputTransferFor2Point5SecondsAsksReason43) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  ASSERT_TRUE(s.Start(48000, 0));
  ASSERT_TRUE(s.WaitLocked(3000));
  s.Step(50);
  s.fUnit->HoldOutput(true);
  int ms = 0;
  for (; ms < 6000 && !Streaming::Asked(43); ++ms) s.Step(1);
  ASSERT_TRUE(Streaming::Asked(43));
  // The last transfer completed at most a transfer's length before the
  // hold, and the watchdog looks every 2.5 s.
  EXPECT_GE(ms, 2400);
  EXPECT_LE(ms, 2 * 2500 + 200);
  // Taken again, the output comes back after the reset and locks.
  s.fUnit->HoldOutput(false);
  EXPECT_TRUE(s.WaitLocked(10000));
  s.StopAudio();
}

TEST(SecondGenerationControl, FiftyPreRollTransfersWithoutACalibratedClockAskReason13) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  s.fUnit->FreezeCounter(true);
  ASSERT_TRUE(s.Start(48000, 0));
  for (int i = 0; i < 6000 && !Streaming::Asked(13); ++i) s.Step(1);
  ASSERT_TRUE(Streaming::Asked(13));
  // The reset's new engine comes up on the host's worker.
  for (int i = 0; i < 3000 && !s.Engine(); ++i) s.Step(1);
  ASSERT_NE(s.Engine(), nullptr);
  EXPECT_FALSE(s.Engine()->Calibrated());
  EXPECT_FALSE(Streaming::Asked(14)) << "the position was known, the clock was not";
  s.fUnit->FreezeCounter(false);
  EXPECT_TRUE(s.WaitLocked(6000));
  s.StopAudio();
}

// Two units on one host: the first publishes, the second follows. The
// follower starts half a period away from the publisher's output; it
// shifts by whole packets (at most four a plan) and then corrects its
// period until both outputs stand together, within a second, and locks;
// the publisher keeps its lock throughout.
class SecondGenerationTwoUnitRates : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SecondGenerationTwoUnitRates, AFollowerStartedHalfAPeriodOffAlignsWithinASecondAndThePublisherKeepsItsLock) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  const uint32_t second = s.PlugAnother(kSecondLine);
  ASSERT_NE(s.fMachine.FunctionalOf(second), nullptr);
  const uint32_t rate = GetParam();
  ASSERT_TRUE(s.Start(rate, 0));
  IOManagerUSBTavrikmk2* publisher = s.Engine();
  IOManagerUSBTavrikmk2* follower = s.EngineOf(second);
  ASSERT_NE(follower, nullptr);
  ASSERT_TRUE(publisher->IsPublishing());
  ASSERT_FALSE(follower->IsPublishing());
  const double period = follower->GetFramesPerPeriod() * (8000.0 / rate);  // cycles
  const double packet = s.fUnit->FramesPerPacket() * (8000.0 / rate);
  // A reset would make both engines anew: the loops stop there.
  auto same = [&] { return s.Engine() == publisher && s.EngineOf(second) == follower; };
  // Half a period off from its start on.
  bool moved = false;
  bool publisherLocked = false, publisherLost = false;
  for (int i = 0; i < 3000 && same() && follower->Ticks() == 0; ++i) {
    SharedStreamStatus* status = publisher->GetStatus();
    if (!moved && follower->IsRunning() && follower->Starting() && publisher->TicksEnabled() && status) {
      // The follower's output time put half a period from the publisher's
      // while it sends the start's empty transfers.
      const int64_t one = int64_t{1} << 32, second = 8000 * one;
      const int64_t p = static_cast<int64_t>(period * 4294967296.0);
      int64_t d = (status->Load(status->busTime).Raw() - follower->Output()->NextTime()) % second;
      d = ((d % p) + p) % p;
      follower->Output()->ShiftTime(d - p / 2);
      moved = true;
    }
    s.Step(1);
    publisherLocked = publisherLocked || publisher->IsLocked();
    publisherLost = publisherLost || (publisherLocked && !publisher->IsLocked());
  }
  ASSERT_TRUE(same()) << "reasons " << Streaming::Reasons();
  ASSERT_TRUE(moved);
  ASSERT_GT(follower->Ticks(), 0u);
  double first = 0;
  for (int i = 0; i < 100 && same() && first == 0; ++i) {
    s.Step(1);
    if (same()) first = follower->Distance().ToDouble();
  }
  ASSERT_TRUE(same()) << "reasons " << Streaming::Reasons();
  EXPECT_NEAR(std::abs(first), period / 2, 2 * packet) << "the follower starts half a period away";
  int ms = 0;
  for (; ms < 1000 && same() && !(follower->IsLocked() && std::abs(follower->Distance().ToDouble()) < 0.05); ++ms) {
    s.Step(1);
    if (!same()) break;
    publisherLocked = publisherLocked || publisher->IsLocked();
    publisherLost = publisherLost || (publisherLocked && !publisher->IsLocked());
  }
  ASSERT_TRUE(same()) << "reasons " << Streaming::Reasons();
  EXPECT_LT(ms, 1000) << "distance " << follower->Distance().ToDouble() << " error "
                      << follower->LastError().ToDouble();
  EXPECT_GE(follower->ShiftRequests(), 2u) << "shifted by packets, more than the bound at once";
  EXPECT_GT(std::abs(first), 4 * 4 * packet) << "more than one plan's bound away";
  // Both stay locked and in step.
  bool stayed = true;
  double furthest = 0;
  for (int i = 0; i < 1000 && same(); ++i) {
    s.Step(1);
    if (!same()) break;
    stayed = stayed && follower->IsLocked() && publisher->IsLocked();
    furthest = std::max(furthest, std::abs(follower->Distance().ToDouble()));
  }
  ASSERT_TRUE(same()) << "reasons " << Streaming::Reasons();
  EXPECT_TRUE(publisherLocked);
  EXPECT_FALSE(publisherLost) << "the follower's start took the publisher's lock";
  EXPECT_TRUE(stayed);
  EXPECT_LT(furthest, 0.05);
  EXPECT_EQ(publisher->GetStatus()->lockRegained, 2);
  EXPECT_EQ(s.Engine(), publisher);
  EXPECT_EQ(s.EngineOf(second), follower);
  EXPECT_EQ(Streaming::Reasons(), 0u);
  EXPECT_EQ(s.UnitOf(second)->Underruns(), 0u);
  s.StopAudio();
}

// At these rates the start's empty transfers (768 microframes each) span
// whole periods, so the follower's place while it starts is its place at
// its first tick.
INSTANTIATE_TEST_SUITE_P(Rates, SecondGenerationTwoUnitRates, ::testing::Values(48000u, 96000u));

// The follower's own error above 2 cycles: reason 11 on the twelfth tick
// in a row.
TEST(SecondGenerationTwoUnits, AFollowersErrorAboveTwoCyclesAsksReason11OnTheTwelfthTick) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  const uint32_t second = s.PlugAnother(kSecondLine);
  ASSERT_TRUE(s.Start(48000, 0));
  IOManagerUSBTavrikmk2* follower = s.EngineOf(second);
  ASSERT_NE(follower, nullptr);
  for (int i = 0; i < 4000 && s.EngineOf(second) == follower && !(follower->IsLocked() && s.Engine() &&
                                                                   s.Engine()->IsLocked());
       ++i)
    s.Step(1);
  ASSERT_EQ(s.EngineOf(second), follower) << "no reset before the jump";
  ASSERT_TRUE(follower->IsLocked());
  s.Step(50);
  s.UnitOf(second)->JumpCounter(20 * kCountsPerCycle);
  uint32_t steps = 0;
  // As for the publisher: the host's worker may have started the follower
  // again, or put a new one in place, within the step the reset was asked
  // in; then it was asked on the tick after the last one seen.
  bool replaced = false;
  for (int i = 0; i < 1000 && !Streaming::Asked(11); ++i) {
    s.Step(1);
    if (s.EngineOf(second) != follower || follower->StepCount() < steps) {
      replaced = true;
      break;
    }
    steps = follower->StepCount();
  }
  EXPECT_TRUE(Streaming::Asked(11));
  EXPECT_FALSE(Streaming::Asked(8));
  if (replaced) ++steps;
  EXPECT_EQ(steps, 12u);
  s.StopAudio();
}

// A follower whose publisher cannot calibrate on its unit's clock (and
// so stays in its start) has no published period: it plans nothing, so
// its output stops after its first tick.
TEST(SecondGenerationTwoUnits, AFollowerWaitsWithoutPlanningWhileNothingIsPublished) {
  platform::testing::ScopedMachineRoot root;
  Streaming s;
  const uint32_t second = s.PlugAnother(kSecondLine);
  s.fUnit->FreezeCounter(true);
  ASSERT_TRUE(s.Start(48000, 0));
  IOManagerUSBTavrikmk2* publisher = s.Engine();
  IOManagerUSBTavrikmk2* follower = s.EngineOf(second);
  ASSERT_NE(follower, nullptr);
  for (int i = 0; i < 2000 && s.EngineOf(second) == follower && follower->Ticks() == 0; ++i) s.Step(1);
  ASSERT_EQ(s.EngineOf(second), follower);
  ASSERT_GT(follower->Ticks(), 0u);
  ASSERT_EQ(publisher->GetStatus()->Load(publisher->GetStatus()->smoothedPeriod).Raw(), 0);
  const int64_t bus = follower->Output()->BusPosition();
  const uint64_t packets = s.UnitOf(second)->DataOutPackets();
  const uint64_t ticks = follower->Ticks();
  s.Step(1000);
  ASSERT_EQ(s.EngineOf(second), follower);
  EXPECT_EQ(follower->Output()->BusPosition(), bus) << "nothing planned";
  EXPECT_LE(s.UnitOf(second)->DataOutPackets(), packets + 2 * 768) << "only what was on the bus";
  EXPECT_LE(follower->Ticks(), ticks + 2);
  EXPECT_FALSE(follower->IsLocked());
  EXPECT_EQ(follower->LastError().Raw(), 0) << "no control ran";
  EXPECT_TRUE(publisher->Starting());
  s.fUnit->FreezeCounter(false);
  s.StopAudio();
}

}  // namespace
