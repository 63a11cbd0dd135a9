// The booted machine with the interface driver, its real model classes and
// audio devices, and a simulated first-generation USB unit whose inputs
// carry a frame counter: a client sets the rate, starts audio and maps the
// shared buffers through the client library; every period the input half
// that was filled holds the unit's counter in bytes 3-1 of each slot, no
// frame lost or repeated, and what the client writes into its first output
// comes back in the unit's capture bit for bit (the top 24 bits), with no
// output microframe packet empty. A unit whose clock runs 1.5 % off holds
// the output until half a second after the start; the MIDI bytes the unit
// receives reach the client's MIDI receiver without active sensing (0xFE).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/usb/IOManagerUSB.h"
#include "hardware/usb/FirstGenerationUsbUnit.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

struct Case {
  const char* line;
  uint32_t rate;
  uint32_t framesPerPacket;  // a client block is 16 frames
  double driftPpm;
};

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

constexpr const char* kHybrid = "usb Tavrikmk3Hybrid product=53 release=53 sources=counter,counter";

class UsbEndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(UsbEndToEnd, TheClientsHalvesCarryTheUnitsCounterAndComeBackBitExact) {
  // Each case boots a machine of its own on an empty registry (the host
  // stores the rate it last ran at).
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, /*standInModel=*/false);
  const uint32_t slot = machine.Plug(GetParam().line);
  ASSERT_NE(slot, 0u);
  FunctionalDevice* fd = machine.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  ASSERT_NE(fd->Model(), nullptr) << "the model class started";
  DriverHoster* host = DriverHoster::Existing();
  ASSERT_NE(host, nullptr);
  auto unit = std::static_pointer_cast<hardware::FirstGenerationUsbUnit>(machine.Hardware().Find(slot));
  ASSERT_NE(unit, nullptr);
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  int booting = 0;
  for (; booting < 50 && !settle(); ++booting) machine.Settle();
  ASSERT_LT(booting, 50) << "the unit's start ends";
  // Host operations that wait on the machine clock (a rate change, a stop
  // that drains) run beside a loop that moves the clock and lets the USB
  // bus work the microframes up to it.
  auto whileClockMoves = [&](std::function<void()> operation) {
    return pnp_test::RunWhileClockMoves(
        operation,
        [&] {
          platform::Clock::AdvanceMs(1);
          machine.Buses().SettleUsb();
          settle();
        },
        5000);
  };
  StatusBlock status{};
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetSampleRate(&status, GetParam().rate, 0); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  uint32_t rate = 0;
  ASSERT_TRUE(whileClockMoves([&] { rate = zarnfw::GetSampleRate(&status); }));
  EXPECT_EQ(rate, GetParam().rate);
  // A program's client (kind 1): the buffers are mapped into user space.
  // The host's settle timer may be loading the preferences on its worker,
  // pausing on the clock with the API held: the clock moves meanwhile.
  uint32_t client = 0;
  ASSERT_TRUE(whileClockMoves([&] { client = zarnfw::RegisterClient(&status, 1, ClientTarget{}); }));
  ASSERT_NE(client, 0u) << status.text;
  // The provider's start selects the streaming alternate, which waits on
  // the machine clock (the bus settling, the unit's replies).
  unit->SetDriftPpm(GetParam().driftPpm);
  const int64_t started = platform::Clock::Now();
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::StartClientAudio(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::MapClientBuffers(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  // The shell may restart the engine (a reset): ask the provider each time.
  auto engine = [&] { return dynamic_cast<IOManagerUSB*>(fd->Model()->GetProvider()->GetEngine()); };
  ASSERT_NE(engine(), nullptr) << "the USB engine runs";
  auto step = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      platform::Clock::AdvanceMs(1);
      machine.Buses().SettleUsb();
      platform::wdm::SettleKernel();
    }
  };
  // The output starts once the unit's rate is measured near enough to
  // nominal, or half a second after the start when it is not.
  for (int i = 0; i < 1500 && engine()->State() != IOManagerUSB::kRunning; ++i) step(1);
  ASSERT_EQ(engine()->State(), IOManagerUSB::kRunning) << "the output starts";
  const int64_t outputMs = (platform::Clock::Now() - started) / platform::kTicksPerMillisecond;
  if (GetParam().driftPpm > 10000 || GetParam().driftPpm < -10000) {
    EXPECT_GE(outputMs, 500);
    EXPECT_LE(outputMs, 560);
  } else {
    EXPECT_LT(outputMs, 500);
  }
  auto locked = [&] { return engine() && engine()->IsLocked(); };
  for (int i = 0; i < 3000 && !locked(); ++i) step(1);
  ASSERT_TRUE(locked()) << "state " << (engine() ? engine()->State() : 99);
  step(50);
  EXPECT_EQ(unit->NominalRate(), GetParam().rate);
  EXPECT_EQ(unit->FramesPerPacket(), GetParam().framesPerPacket)
      << "at 44.1 kHz two packets fill a client block, at 192 kHz one packet two";
  const uint32_t channels = static_cast<uint32_t>(host->InputChannelTotal() + host->OutputChannelTotal());
  ASSERT_GT(channels, 0u);
  const uint32_t halfWords = host->SharedBlockBytes() / 4 / 2;
  const uint32_t frames = halfWords / channels;
  ASSERT_EQ(frames, engine()->GetFramesPerPeriod());
  const uint32_t input = static_cast<uint32_t>(host->OutputChannelTotal()) + 1;
  auto sample = [&](uint32_t half, uint32_t frame) {
    const int32_t* block = host->SharedBlock();
    if (!block) return 0u;
    return static_cast<uint32_t>(block[half * halfWords + (frame / 16) * channels * 16 + input * 16 + frame % 16]);
  };
  // The half read last: the USB engine copies a period into the half the
  // host hands it and nothing beyond (no surplus into the other half, as
  // on FireWire), so the half read last begins with the frame after the
  // other's last. The client then fills the other half, which the host
  // plays at the next period.
  auto doneHalf = [&] {
    uint32_t done = 2;
    for (uint32_t h = 0; h < 2; ++h)
      if ((((sample(1 - h, frames - 1) >> 8) + 1) & 0xFFFFFF) == (sample(h, 0) >> 8) &&
          (done == 2 || (sample(h, frames - 1) >> 8) > (sample(done, frames - 1) >> 8)))
        done = h;
    return done;
  };
  uint64_t checks = 0, broken = 0, byte0 = 0, unjoined = 0;
  for (int i = 0; i < 500; ++i) {
    step(1);
    const uint32_t done = doneHalf();
    if (done == 2) {
      ++unjoined;
      continue;
    }
    ++checks;
    for (uint32_t f = 0; f + 1 < frames; ++f) {
      if ((sample(done, f + 1) >> 8) != (((sample(done, f) >> 8) + 1) & 0xFFFFFF)) ++broken;
      if (sample(done, f) & 0xFF) ++byte0;
    }
  }
  EXPECT_EQ(unjoined, 0u) << "each new half continues the one before";
  EXPECT_EQ(checks, 500u);
  EXPECT_EQ(broken, 0u) << "no frame lost or repeated";
  EXPECT_EQ(byte0, 0u) << "byte 0 of the slots is never written";

  // Loopback: each period the client writes the next frames of a sequence
  // into its first output channel of the half the devices fill next; the
  // unit captures them in order, the top 24 bits exact.
  auto top = [](uint32_t k) { return ((k * 2654435761u) >> 8) & 0xFFFFFFu; };
  auto heard = [&](uint32_t k) {
    const uint32_t v = top(k);
    return static_cast<int32_t>(v & 0x800000u ? v | 0xFF000000u : v);
  };
  const size_t captured = unit->Capture(0).size();
  const uint64_t emptyBefore = unit->EmptyOutPackets(), packetsBefore = unit->OutPackets();
  const uint64_t lateBefore = unit->LateFrames();
  uint32_t next = 1, last = 2, flips = 0;
  for (int i = 0; i < 400; ++i) {
    step(1);
    const uint32_t done = doneHalf();
    if (done == 2 || done == last) continue;
    last = done;
    ++flips;
    int32_t* block = const_cast<int32_t*>(host->SharedBlock());
    if (!block) continue;
    int32_t* fill = block + static_cast<size_t>(1 - done) * halfWords;
    for (uint32_t f = 0; f < frames; ++f, ++next)
      fill[(f / 16) * channels * 16 + f % 16] = static_cast<int32_t>((top(next) << 8) | (next & 0xFF));
  }
  ASSERT_GT(flips, 20u);
  const std::vector<int32_t> capture = unit->Capture(0);
  size_t start = captured;
  while (start < capture.size() && capture[start] != heard(1)) ++start;
  ASSERT_LT(start, capture.size()) << "the first written frame came back";
  const size_t compare = std::min<size_t>(capture.size() - start, next - 1 - 2 * frames);
  ASSERT_GT(compare, 10u * frames);
  size_t mismatches = 0;
  for (size_t k = 0; k < compare; ++k)
    if (capture[start + k] != heard(static_cast<uint32_t>(k + 1))) ++mismatches;
  EXPECT_EQ(mismatches, 0u) << "of " << compare << " frames";
  EXPECT_GT(unit->OutPackets(), packetsBefore);
  EXPECT_EQ(unit->EmptyOutPackets(), emptyBefore) << "no output microframe packet is empty";
  EXPECT_EQ(unit->LateFrames(), lateBefore);

  // MIDI from the unit reaches the client's receiver in order, without
  // active sensing.
  MidiHeard midi;
  zarnfw::SetMidiReceiver(&status, client,
                          ClientTarget{clientapi::CallbackWord(&MidiHeard::OnMidi), clientapi::ContextWord(&midi), 0});
  ASSERT_EQ(status.code, 0u) << status.text;
  uint64_t deviceId = 0;
  zarnfw::GetDeviceIdAtIndex(&status, &deviceId, sizeof deviceId, 0);
  ASSERT_EQ(status.code, 0u) << status.text;
  zarnfw::EnableMidiPort(&status, deviceId, 1);
  ASSERT_EQ(status.code, 0u) << status.text;
  const std::vector<uint8_t> sent = {0xFE, 0x90, 0x40, 0x7F, 0xFE, 0xF8, 0x80, 0x40, 0x00, 0xFE};
  const std::vector<uint8_t> expected = {0x90, 0x40, 0x7F, 0xF8, 0x80, 0x40, 0x00};
  unit->QueueMidiIn(sent);
  for (int i = 0; i < 200 && midi.Bytes().size() < expected.size(); ++i) step(1);
  step(20);
  EXPECT_EQ(midi.Bytes(), expected);

  EXPECT_TRUE(whileClockMoves([&] {
    StatusBlock stop{};
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
    zarnfw::UnregisterClient(&stop, client);
  }));
  zarnfw::DestroyApiSession();
}

INSTANTIATE_TEST_SUITE_P(Rates, UsbEndToEnd,
                         ::testing::Values(Case{kHybrid, 44100, 8, 0}, Case{kHybrid, 48000, 8, 0},
                                           Case{kHybrid, 96000, 16, 0}, Case{kHybrid, 192000, 32, 0},
                                           Case{kHybrid, 48000, 8, 15000}, Case{kHybrid, 48000, 8, -15000}));

}  // namespace
