// The second-generation USB interface (a Tavrikmk2) on the booted machine
// with its real model, provider and engine, clocked from SMPTE: LTC at 25
// frames on the unit's third input. The engine's tick reads the code from
// the input table and runs its output on the reader's period; the reader
// locks and stays locked for a minute of the machine clock, the host
// reports transport state 1 with one event (1, 0) to its client, the
// detected format reaches operations 111 and 112, the generator writes LTC
// that libltc reads as successive frames, and pulling the code from the
// input gives state 0 with one event (0, 0).
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "clientapi/fw/DriverListener.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/FWAudioDevice.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/SMPTEReader.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/tests/LtcTestSupport.h"
#include "drivers/interface/transports/usb/IOManagerUSBTavrikmk2.h"
#include "hardware/usb/SecondGenerationUsbUnit.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

struct Heard {
  uint32_t code, first, second;
};
std::mutex gLock;
std::vector<Heard> gHeard;
void OnEvent(uint64_t, uint32_t bits, uint32_t first, uint32_t second) {
  std::lock_guard<std::mutex> lock(gLock);
  gHeard.push_back({bits, first, second});
}
std::vector<Heard> HeardOf(uint32_t code) {
  std::lock_guard<std::mutex> lock(gLock);
  std::vector<Heard> out;
  for (const Heard& h : gHeard)
    if (h.code == code) out.push_back(h);
  return out;
}

constexpr uint32_t kSmpteClock = 0x106;
// The generator on destination 1: the stream's output slot 4, which the
// unit plays on its output 2 (its capture holds 24-bit samples).
constexpr uint32_t kWriterCapture = 2;

int FrameIndex(const transport_test::LtcFrame& f) {
  return ((f.hours * 60 + f.minutes) * 60 + f.seconds) * 25 + f.frame;
}

TEST(SecondGenerationTimecode, ClockedFromSmpteTheReaderLocksForAMinuteAndTheGeneratorWritesLtc) {
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, /*standInModel=*/false);
  struct SessionEnds {
    ~SessionEnds() { zarnfw::DestroyApiSession(); }
  } sessionEnds;
  {
    std::lock_guard<std::mutex> lock(gLock);
    gHeard.clear();
  }
  const uint32_t slot = machine.Plug("usb Tavrikmk2 product=3 unique=0x5A524E0000030021 sources=counter,counter,ltc:25");
  auto unit = std::static_pointer_cast<hardware::SecondGenerationUsbUnit>(machine.Hardware().Find(slot));
  ASSERT_TRUE(unit);
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  auto step1 = [&] {
    platform::Clock::AdvanceMs(1);
    machine.Buses().SettleUsb();
    platform::wdm::SettleKernel();
  };
  auto step = [&](int ms) {
    for (int i = 0; i < ms; ++i) step1();
  };
  auto whileClockMoves = [&](const std::function<void()>& operation) {
    return pnp_test::RunWhileClockMoves(
        operation,
        [&] {
          platform::Clock::AdvanceMs(1);
          machine.Buses().SettleUsb();
          settle();
        },
        20000);
  };
  for (int booting = 0; booting < 50 && !settle(); ++booting) machine.Settle();
  FunctionalDevice* fd = machine.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  ASSERT_NE(fd->Model(), nullptr);
  step(1500);
  DriverHoster* host = DriverHoster::Existing();
  ASSERT_NE(host, nullptr);
  StatusBlock status{};
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetSampleRate(&status, 48000, 0); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  zarnfw::DriverListener listener(ClientTarget{reinterpret_cast<uint64_t>(&OnEvent), 0x5EE, 0}, false);
  ASSERT_NE(listener.ClientId(), 0u);
  // The reader on the unit's third input (source 1), the generator on
  // destination 1.
  zarnfw::SetSMPTESource(&status, 0x101);
  zarnfw::SetSMPTEDestination(&status, 0x101);
  TimecodeEngine* timecode = fd->Model()->GetTimecodeEngine();
  ASSERT_NE(timecode, nullptr);
  EXPECT_EQ(timecode->ReaderMode(), TimecodeEngine::kAudio);
  EXPECT_EQ(timecode->ReaderChannel(), 2u) << "the third input";
  StatusBlock change{};
  ASSERT_TRUE(whileClockMoves([&] {
    zarnfw::SetClockSource(&change, kSmpteClock);
    for (int spin = 0; spin < 2000000 && host->IsEngineResetOpen(); ++spin) std::this_thread::yield();
  }));
  ASSERT_EQ(change.code, 0u) << change.text;
  ASSERT_EQ(host->EffectiveClockSource(), kSmpteClock);

  uint32_t client = 0;
  ASSERT_TRUE(whileClockMoves([&] { client = zarnfw::RegisterClient(&status, 1, ClientTarget{}); }));
  ASSERT_NE(client, 0u);
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::StartClientAudio(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::MapClientBuffers(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  auto engine = [&] {
    return fd->Model() && fd->Model()->GetProvider()
               ? dynamic_cast<IOManagerUSBTavrikmk2*>(fd->Model()->GetProvider()->GetEngine())
               : nullptr;
  };
  ASSERT_NE(engine(), nullptr);
  EXPECT_EQ(engine()->GetClockSource(), 6);
  auto locked = [&] { return engine() && engine()->IsLocked(); };
  SMPTEReader& reader = timecode->Reader();
  for (int ms = 0; ms < 10000 && !(locked() && reader.State() == SMPTEReader::kLocked); ms += 10) step(10);
  ASSERT_TRUE(locked()) << "the engine locks on the timecode form";
  ASSERT_EQ(reader.State(), SMPTEReader::kLocked) << "the reader locks on the code";
  // The detected format reaches the settings and operations 111 and 112.
  for (int ms = 0; ms < 4000 && HeardOf(2048).empty(); ms += 10) step(10);
  EXPECT_EQ(zarnfw::GetSMPTEFrameRate(&status), 1u);
  EXPECT_EQ(zarnfw::GetSMPTEFrameFormat(&status), 1u);
  step(100);
  ASSERT_EQ(zarnfw::GetTimecodeTransportState(&status), 1u) << "locked and the code runs";

  // A minute on the machine clock: the reader and the engine stay locked,
  // operation 107 answers 1 all the while.
  int unlockedReader = 0, unlockedEngine = 0, notRunning = 0;
  for (int ms = 0; ms < 60000; ms += 10) {
    step(10);
    unlockedReader += reader.State() != SMPTEReader::kLocked;
    unlockedEngine += !locked();
    if (ms % 500 == 0) notRunning += zarnfw::GetTimecodeTransportState(&status) != 1u;
  }
  EXPECT_EQ(unlockedReader, 0);
  EXPECT_EQ(unlockedEngine, 0);
  EXPECT_EQ(notRunning, 0);
  for (int spin = 0; spin < 2000000 && HeardOf(2).empty(); ++spin) std::this_thread::yield();
  std::vector<Heard> transport = HeardOf(2);
  ASSERT_EQ(transport.size(), 1u) << "one transport event while the code runs";
  EXPECT_EQ(transport[0].first, 1u);
  EXPECT_EQ(transport[0].second, 0u);

  // The generator: libltc reads its output as successive codes.
  zarnfw::SetSMPTEGenerationMode(&status, 0);
  zarnfw::StartSMPTEGenerator(&status, 0, 3600u * 48000u);
  const size_t from = unit->Capture(kWriterCapture).size();
  step(2000);
  const std::vector<int32_t> written = unit->Capture(kWriterCapture);
  ASSERT_GT(written.size(), from + 48000);
  std::vector<int16_t> samples;
  for (size_t k = from; k < written.size(); ++k) samples.push_back(static_cast<int16_t>(written[k] >> 8));
  const std::vector<transport_test::LtcFrame> frames = transport_test::DecodeWithLibltc(samples, 48000, 25);
  ASSERT_GT(frames.size(), 40u) << "about two seconds of code";
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(FrameIndex(frames[i]), FrameIndex(frames[i - 1]) + 1) << i;
  EXPECT_EQ(frames.front().hours, 1);
  zarnfw::StopSMPTEGenerator(&status);

  // The code is pulled: 107 answers 0 and the client hears (0, 0) once.
  ASSERT_TRUE(unit->ChangeSignalSources({"counter", "counter", "silence"}));
  for (int ms = 0; ms < 3000 && zarnfw::GetTimecodeTransportState(&status) != 0u; ms += 10) step(10);
  EXPECT_EQ(zarnfw::GetTimecodeTransportState(&status), 0u);
  for (int spin = 0; spin < 2000000 && HeardOf(2).size() < 2; ++spin) std::this_thread::yield();
  transport = HeardOf(2);
  ASSERT_EQ(transport.size(), 2u);
  EXPECT_EQ(transport[1].first, 0u);
  EXPECT_EQ(transport[1].second, 0u);

  EXPECT_TRUE(whileClockMoves([&] {
    StatusBlock stop{};
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
    zarnfw::UnregisterClient(&stop, client);
  }));
}

// Clocked from the unit's sync word (source 5): the unit sends a word every
// 80 frames naming the frame after its last bit (plus 5,760,063); the host
// takes the word less the frames its period counted up to the last bit,
// less 5,760,063, as the number of its period's first frame, and hands it
// on as the period's position: the device's stamp position is that frame
// plus one period, a packet's first frame the unit has sent.
TEST(SecondGenerationSyncWord, OnSourceFiveTheStampPositionIsTheFrameTheUnitsWordNames) {
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, /*standInModel=*/false);
  struct SessionEnds {
    ~SessionEnds() { zarnfw::DestroyApiSession(); }
  } sessionEnds;
  const uint32_t slot = machine.Plug("usb Tavrikmk2 product=3 unique=0x5A524E0000030022 sources=counter,counter");
  auto unit = std::static_pointer_cast<hardware::SecondGenerationUsbUnit>(machine.Hardware().Find(slot));
  ASSERT_TRUE(unit);
  unit->SendSyncWords(true);
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  auto step = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      platform::Clock::AdvanceMs(1);
      machine.Buses().SettleUsb();
      platform::wdm::SettleKernel();
    }
  };
  auto whileClockMoves = [&](const std::function<void()>& operation) {
    return pnp_test::RunWhileClockMoves(
        operation,
        [&] {
          platform::Clock::AdvanceMs(1);
          machine.Buses().SettleUsb();
          settle();
        },
        20000);
  };
  for (int booting = 0; booting < 50 && !settle(); ++booting) machine.Settle();
  FunctionalDevice* fd = machine.FunctionalOf(slot);
  ASSERT_TRUE(fd && fd->Model());
  step(1500);
  DriverHoster* host = DriverHoster::Existing();
  ASSERT_NE(host, nullptr);
  StatusBlock status{};
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetSampleRate(&status, 48000, 0); }));
  StatusBlock change{};
  ASSERT_TRUE(whileClockMoves([&] {
    zarnfw::SetClockSource(&change, 0x105);
    for (int spin = 0; spin < 2000000 && host->IsEngineResetOpen(); ++spin) std::this_thread::yield();
  }));
  ASSERT_EQ(change.code, 0u) << change.text;
  ASSERT_EQ(host->EffectiveClockSource(), 0x105u);
  uint32_t client = 0;
  ASSERT_TRUE(whileClockMoves([&] { client = zarnfw::RegisterClient(&status, 1, ClientTarget{}); }));
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::StartClientAudio(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::MapClientBuffers(&status, client); }));
  auto* engine = dynamic_cast<IOManagerUSBTavrikmk2*>(fd->Model()->GetProvider()->GetEngine());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->GetClockSource(), 5);
  auto* device = dynamic_cast<FWAudioDevice*>(host->DeviceAt(0));
  ASSERT_NE(device, nullptr);
  const uint64_t period = engine->GetFramesPerPeriod();
  for (int ms = 0; ms < 3000 && device->StampPosition() == 0; ++ms) step(1);
  ASSERT_NE(device->StampPosition(), 0u) << "a word reached the periods";
  uint64_t last = 0;
  int seen = 0;
  for (int ms = 0; ms < 1000; ++ms) {
    step(1);
    const uint64_t stamp = device->StampPosition();
    if (stamp == last) continue;
    last = stamp;
    ++seen;
    ASSERT_GE(stamp, period);
    const uint64_t first = stamp - period;
    // The unit has sent whole packets of 8 frames: the first frame of its
    // next packet and the period's first frame are packets apart.
    const uint64_t sent = unit->FramesSent();
    EXPECT_LE(first, sent);
    EXPECT_EQ((sent - first) % 8, 0u) << "the first frame of a packet";
    EXPECT_LT(sent - first, 16 * period) << "a recent period's first frame";
  }
  EXPECT_GT(seen, 50) << "new positions as the words come";
  EXPECT_TRUE(whileClockMoves([&] {
    StatusBlock stop{};
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
    zarnfw::UnregisterClient(&stop, client);
  }));
}

}  // namespace
