// The Tavrikx on the booted machine: a simulated interface on the PCI
// Express bus, started by Plug and Play with the real model classes, whose
// product the model factory takes from the unit's register 0xF0000002.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/transports/thunderbolt/IOManagerThunderbolt.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/thunderbolt/ThunderboltProvider.h"
#include "drivers/interface/transports/thunderbolt/testing/TimingPacer.h"
#include "drivers/interface/host/MixerRecords.h"
#include "hardware/effectsmixer/PcieEffectsMixerUnit.h"
#include "hardware/pcie/ThunderboltUnit.h"

namespace {

constexpr const char* kTavrikxLine = "pcie Tavrikx product=71 unique=0x5A524E0000470001";

TEST(TavrikxOnMachine, PlugAndPlayStartsTheModelOfTheProductTheUnitReports) {
  pnp_test::PnpMachine machine(false, false);
  thunderbolt_test::MachinePacer pacer(machine);
  const uint32_t slot = machine.Plug(kTavrikxLine);
  machine.Settle();
  FunctionalDevice* functional = machine.FunctionalOf(slot);
  ASSERT_NE(functional, nullptr);
  Driver* model = functional->Model();
  ASSERT_NE(model, nullptr) << std::hex << functional->StartFailure();
  EXPECT_EQ(model->GetModelDescriptorId(), 24u);
  EXPECT_EQ(model->GetProductId(), 71u);
  auto* provider = dynamic_cast<ThunderboltProvider*>(model->GetProvider());
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->ProductId(), 71u);
  // The product came from the unit's own register space.
  auto unit = std::dynamic_pointer_cast<hardware::ThunderboltUnit>(machine.Hardware().Find(slot));
  ASSERT_NE(unit, nullptr);
  bool readProduct = false;
  for (const auto& c : unit->Commands())
    if (c.bytes.size() == 6 && c.bytes[1] == 4 && c.bytes[2] == 0x02 && c.bytes[5] == 0xF0) readProduct = true;
  EXPECT_TRUE(readProduct);
  EXPECT_TRUE(unit->Running());

  machine.Pull(slot);
  machine.Settle();
  EXPECT_EQ(machine.FunctionalOf(slot), nullptr);
  EXPECT_FALSE(unit->Running() && unit->DmaRunning());
}

struct Drift {
  const char* name;
  const char* line;
  uint32_t rate;
};

class TavrikxStreaming : public ::testing::TestWithParam<Drift> {};

// A client sets the rate and starts audio through the client library; the
// unit runs at the rate the driver programmed, the engine locks to it,
// every input half continues the one before (the unit counts frames on its
// last input), and what the client writes into its first output is what
// the unit plays, at 48, 96 and 192 kHz with the unit's clock 100 ppm off
// either way.
TEST_P(TavrikxStreaming, TheInputsRunOnAndTheClientsOutputIsPlayedBitExact) {
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, false);
  // From the plug on: the unit posts timing entries as soon as the
  // provider starts it.
  thunderbolt_test::MachinePacer pacer(machine);
  const uint32_t slot = machine.Plug(GetParam().line);
  FunctionalDevice* functional = machine.FunctionalOf(slot);
  ASSERT_NE(functional, nullptr);
  ASSERT_NE(functional->Model(), nullptr);
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  int booting = 0;
  for (; booting < 50 && !settle(); ++booting) machine.Settle();
  ASSERT_LT(booting, 50) << "the unit's start ends";
  DriverHoster* host = DriverHoster::Existing();
  ASSERT_NE(host, nullptr);
  auto unit = std::dynamic_pointer_cast<hardware::ThunderboltUnit>(machine.Hardware().Find(slot));
  ASSERT_NE(unit, nullptr);
  // Each millisecond: the unit's work, then the provider's worker through
  // the period it was given (the client's buffer switch is part of it).
  auto step = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      pacer.MoveTo(platform::Clock::Now() + platform::kTicksPerMillisecond);
      settle();
    }
  };
  // The client's audio, its registration and the session end on every way
  // out, a failed assertion's too, before the machine goes: left behind,
  // they outlive the machine they were on, and the next case, or the exit,
  // runs into what was torn down.
  uint32_t client = 0;
  struct Leave {
    const uint32_t& client;
    ~Leave() {
      StatusBlock s{};
      if (client) {
        zarnfw::UnmapClientBuffers(&s, client);
        zarnfw::StopClientAudio(&s, client);
        zarnfw::UnregisterClient(&s, client);
      }
      zarnfw::DestroyApiSession();
    }
  } leave{client};
  StatusBlock status{};
  ASSERT_TRUE(pnp_test::RunWhileClockMoves([&] { zarnfw::SetSampleRate(&status, GetParam().rate, 0); },
                                           [&] { step(1); }, 5000));
  ASSERT_EQ(status.code, 0u) << status.text;
  EXPECT_EQ(unit->SampleRate(), GetParam().rate) << "the unit runs at the rate the driver set";
  client = zarnfw::RegisterClient(&status, 1, ClientTarget{});
  ASSERT_NE(client, 0u) << status.text;
  zarnfw::StartClientAudio(&status, client);
  ASSERT_EQ(status.code, 0u) << status.text;
  zarnfw::MapClientBuffers(&status, client);
  ASSERT_EQ(status.code, 0u) << status.text;
  auto engine = [&] {
    TransportProvider* p = functional->Model() ? functional->Model()->GetProvider() : nullptr;
    return p ? dynamic_cast<IOManagerThunderbolt*>(p->GetEngine()) : nullptr;
  };
  ASSERT_NE(engine(), nullptr) << "the Thunderbolt engine runs";
  for (int i = 0; i < 2000 && !(engine() && engine()->IsLocked()); ++i) step(1);
  ASSERT_NE(engine(), nullptr);
  ASSERT_TRUE(engine()->IsLocked()) << (pacer.Of(slot).Stalled() ? "the provider's worker stopped taking the unit's timing entries" : "")
                                     << ": interrupts raised " << unit->InterruptsRaised() << ", acknowledged "
                                     << unit->Acknowledges() << ", entries posted " << unit->TimingEntriesPosted()
                                     << ", taken "
                                     << dynamic_cast<ThunderboltProvider*>(functional->Model()->GetProvider())
                                            ->TimingEntriesDone()
                                     << ", counted as gone " << pacer.Of(slot).Gone();
  EXPECT_TRUE(unit->DmaRunning());

  const auto* layout = static_cast<const IOManagerThunderbolt::Layout*>(engine()->GetChannelLayout());
  const AudioLayout l = layout->layout;
  ASSERT_GE(l.inputChannels, 2u);
  ASSERT_GE(l.outputChannels, 1u);
  const uint32_t channels = static_cast<uint32_t>(host->InputChannelTotal() + host->OutputChannelTotal());
  ASSERT_EQ(channels, l.stride);
  const uint32_t halfWords = host->SharedBlockBytes() / 4 / 2;
  const uint32_t frames = halfWords / channels;
  ASSERT_EQ(frames, engine()->GetFramesPerPeriod());
  // The unit's frame counter rides its last input; its first output is
  // captured where the layout puts it.
  const uint32_t counterInput = l.inputChannels - 1;
  unit->SetCounterAt(static_cast<int>(l.inputExtra + 3 * counterInput));
  unit->CaptureOutputs(1, 1 << 20, l.outputExtra);
  const uint32_t counterSlot = l.firstInput + counterInput;
  auto sample = [&](uint32_t half, uint32_t frame, uint32_t channel) {
    const int32_t* block = host->SharedBlock();
    if (!block) return 0u;
    return static_cast<uint32_t>(block[half * halfWords + (frame / 16) * channels * 16 + channel * 16 + frame % 16]);
  };
  auto counter = [&](uint32_t half, uint32_t frame) { return sample(half, frame, counterSlot) >> 8; };
  // The half read last: it continues the other one (the engine copies a
  // whole period into the half at each switch).
  auto readLast = [&] {
    for (uint32_t h = 0; h < 2; ++h)
      if (((counter(1 - h, frames - 1) + 1) & 0xFFFFFF) == counter(h, 0)) return h;
    return 2u;
  };
  step(3 * static_cast<int>(frames * 1000 / GetParam().rate + 1));

  auto top = [](uint32_t k) { return ((k * 2654435761u) >> 8) & 0xFFFFFFu; };
  auto heard = [&](uint32_t k) {
    const uint32_t v = top(k);
    return static_cast<int32_t>(v & 0x800000u ? v | 0xFF000000u : v);
  };
  uint32_t next = 1, last = 2, flips = 0, broken = 0;
  for (int i = 0; i < 1500; ++i) {
    step(1);
    const uint32_t done = readLast();
    if (done == 2 || done == last) continue;
    last = done;
    ++flips;
    for (uint32_t f = 0; f + 1 < frames; ++f)
      if (((counter(done, f) + 1) & 0xFFFFFF) != counter(done, f + 1)) ++broken;
    // The next frames of a sequence into the first output of the half the
    // host hands to the engine at the next period.
    int32_t* block = const_cast<int32_t*>(host->SharedBlock());
    if (!block) continue;
    int32_t* fill = block + static_cast<size_t>(1 - done) * halfWords;
    for (uint32_t f = 0; f < frames; ++f, ++next)
      fill[(f / 16) * channels * 16 + l.firstOutput * 16 + f % 16] =
          static_cast<int32_t>((top(next) << 8) | (next & 0xFF));
  }
  ASSERT_GT(flips, 20u);
  EXPECT_EQ(broken, 0u) << "no input frame lost or repeated";
  // What the client wrote is what the unit played, bit for bit in the top
  // 24 bits, from one of the first periods written (a half written after
  // the host had passed it is never played) and in order; the last two
  // periods written may not have been played yet.
  const std::vector<int32_t> capture = unit->Captured(0);
  std::map<int32_t, uint32_t> written;
  for (uint32_t k = 1; k < next; ++k) written.emplace(heard(k), k);
  size_t start = 0;
  while (start < capture.size() && !written.count(capture[start])) ++start;
  ASSERT_LT(start, capture.size()) << "a written frame was played";
  const uint32_t firstK = written[capture[start]];
  EXPECT_LT(firstK, 4 * frames);
  const size_t compare = std::min<size_t>(capture.size() - start, next - firstK - 2 * frames);
  ASSERT_GT(compare, 100u * frames);
  size_t mismatches = 0;
  for (size_t k = 0; k < compare; ++k)
    if (capture[start + k] != heard(static_cast<uint32_t>(firstK + k))) ++mismatches;
  EXPECT_EQ(mismatches, 0u) << "of " << compare << " frames";
  // The transmit frames carry no stamp off the timecode clock; none late.
  EXPECT_EQ(unit->FramesLate(), 0u);
  EXPECT_GT(unit->FramesUnstamped(), uint64_t{flips} * frames);
  // Byte 0 of the input slots is never written.
  const uint32_t done = readLast();
  ASSERT_NE(done, 2u);
  for (uint32_t f = 0; f < frames; ++f) EXPECT_EQ(sample(done, f, counterSlot) & 0xFF, 0u) << f;
}

constexpr const char* kFast = "pcie Tavrikx product=71 unique=0x5A524E0000470001 drift=100";
constexpr const char* kSlow = "pcie Tavrikx product=71 unique=0x5A524E0000470001 drift=-100";
INSTANTIATE_TEST_SUITE_P(RatesAndDrifts, TavrikxStreaming,
                         ::testing::Values(Drift{"At48kFast", kFast, 48000}, Drift{"At48kSlow", kSlow, 48000},
                                           Drift{"At96kFast", kFast, 96000}, Drift{"At96kSlow", kSlow, 96000},
                                           Drift{"At192kFast", kFast, 192000}, Drift{"At192kSlow", kSlow, 192000}),
                         [](const ::testing::TestParamInfo<Drift>& info) { return std::string(info.param.name); });

}  // namespace

// A mixer-message packet the unit refuses once: the block write's command
// gets no reply and times out, the provider answers that it failed, and the
// model sends the packet again 35 ms later, which the unit takes.
TEST(TavrikxOnMachine, AMixerMessageTheUnitRefusesOnceIsSentAgainAndLands) {
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, false);
  thunderbolt_test::MachinePacer pacer(machine);
  const uint32_t slot = machine.Plug("pcie Tavrikx product=71 unique=0x5A524E0000470001 mixer=1");
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  for (int i = 0; i < 50 && !settle(); ++i) machine.Settle();
  FunctionalDevice* functional = machine.FunctionalOf(slot);
  ASSERT_NE(functional, nullptr);
  Driver* model = functional->Model();
  ASSERT_NE(model, nullptr);
  auto unit = std::dynamic_pointer_cast<hardware::PcieEffectsMixerUnit>(machine.Hardware().Find(slot));
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(model->GetMixerMessageMaxSize(), 248u);
  auto step = [&] {
    pacer.MoveTo(platform::Clock::Now() + platform::kTicksPerMillisecond);
    settle();
  };
  MixerMessageRecord packet{};
  packet.length = 4;
  packet.data[0] = 1;  // a link packet: state 1, sequence 0
  const uint64_t received = unit->Mixer().PacketsReceived();
  unit->Mixer().RefuseNext(1);
  ASSERT_TRUE(pnp_test::RunWhileClockMoves([&] { model->SendMixerMessage(packet); }, step, 10000));
  EXPECT_EQ(unit->Mixer().PacketsRefused(), 1u);
  EXPECT_EQ(unit->Mixer().PacketsReceived(), received + 1) << "the packet landed on the second try";
  // A packet the unit takes at once goes once.
  ASSERT_TRUE(pnp_test::RunWhileClockMoves([&] { model->SendMixerMessage(packet); }, step, 5000));
  EXPECT_EQ(unit->Mixer().PacketsReceived(), received + 2);
  EXPECT_EQ(unit->Mixer().PacketsRefused(), 1u);
}
