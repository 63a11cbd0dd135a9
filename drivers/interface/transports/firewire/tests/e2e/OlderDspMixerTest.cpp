// The older DSP units with their on-board mixer on the booted machine (the
// Tavrikmk2 first, then the KeldorHD, Ostrel, Vindle, Sollen8, Lorvak and
// Sollen4, whose frames the driver's layouts must meet, and the last two
// in their own register and packet forms), streaming at 48 kHz, reached
// through the client library: what a client sets in the mixer reaches
// the unit's mix entries and outputs and comes back in the unit's device
// packets; a mute pressed on the unit's panel is in the next mixer state
// with its change bit; the meters of a -6 dBFS input read the meter
// model's level of the unit's peaks; the panel shows the driver's text
// (the KeldorHD, Sollen8 and Lorvak family drivers write none); a stored preset's
// name is read back from the unit; and the mix the client set is heard on
// the unit's output pair (numpy on the capture).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/AudioDevice.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/DriverServices.h"
#include "drivers/interface/models/FWAudioDevice.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "hardware/dspmixer/DspMixerUnit.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/Numpy.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

constexpr uint32_t kMeterBytes = 36 * 4;

struct Case {
  const char* line;
  uint32_t metered;  // mixer inputs the driver meters without ADAT
  bool display;      // the driver writes its panel text (the Vindle keeps the base write)
  uint8_t mix2Output = 2;  // the code mix 2's output register gets (the Lorvak family's own for mix 2)
};

class OlderDspMixerEndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(OlderDspMixerEndToEnd, MixerStateMetersPanelAndMixThroughTheClientLibrary) {
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, /*standInModel=*/false);
  // -6 dBFS (half scale) on mixer input 0, the unit's stream channel 2
  // (channels 0-1 are the mix return), 300 Hz at the same level on input 1.
  const uint32_t slot = machine.Plug(std::string(GetParam().line) +
                                     " sources=silence,silence,sine:1000:0.5,sine:300:0.5");
  ASSERT_NE(slot, 0u);
  FunctionalDevice* fd = machine.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  ASSERT_NE(fd->Model(), nullptr) << "the model class started";
  auto unit = std::dynamic_pointer_cast<hardware::DspMixerUnit>(machine.Hardware().Find(slot));
  ASSERT_NE(unit, nullptr) << "the Tavrikmk2 carries its mixer";
  hardware::DspMixer& mixer = unit->Mixer();
  DriverHoster* host = DriverHoster::Existing();
  ASSERT_NE(host, nullptr);
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  int booting = 0;
  for (; booting < 50 && !settle(); ++booting) machine.Settle();
  ASSERT_LT(booting, 50) << "the unit's start ends";
  auto step1 = [&] {
    platform::Clock::AdvanceMs(1);
    machine.Buses().Settle1394();
    settle();
  };
  // Calls that may wait on the machine clock (or on the host's lock while
  // its worker does) run beside a loop that moves the clock.
  auto whileClockMoves = [&](std::function<void()> operation) {
    return pnp_test::RunWhileClockMoves(operation, step1, 5000);
  };
  auto engine = [&] { return dynamic_cast<IOManagerFireWire*>(fd->Model()->GetProvider()->GetEngine()); };
  auto step = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      platform::Clock::AdvanceMs(1);
      machine.Buses().Settle1394();
      if (IOManagerFireWire* e = engine()) e->Queue()->WaitIdle();
      platform::wdm::SettleKernel();
    }
  };

  StatusBlock status{};
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetSampleRate(&status, 48000, 0); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  // The host's worker may be loading the unit's preferences (waiting on
  // the machine clock while it holds the host's lock): every client call
  // runs beside the moving clock.
  uint64_t id = 0;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::GetDeviceIdAtIndex(&status, &id, sizeof(id), 0); }));
  ASSERT_NE(id, 0u);
  uint32_t client = 0;
  ASSERT_TRUE(whileClockMoves([&] { client = zarnfw::RegisterClient(&status, 1, ClientTarget{}); }));
  ASSERT_NE(client, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::StartClientAudio(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::MapClientBuffers(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  ASSERT_NE(engine(), nullptr) << "the FireWire engine runs";
  auto locked = [&] { return engine() && engine()->IsLocked(); };
  for (int i = 0; i < 3000 && !locked(); ++i) step(1);
  ASSERT_TRUE(locked());
  EXPECT_EQ(unit->NominalRate(), 48000u);
  // The driver takes the unit's device packets while a client listens to
  // the mixer.
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetMixerNotify(&status, client, 1); }));
  ASSERT_EQ(status.code, 0u) << status.text;

  MixerImage image{};
  auto readState = [&] {
    StatusBlock s{};
    EXPECT_TRUE(whileClockMoves([&] { zarnfw::GetMixerState(&s, id, &image); }));
    EXPECT_EQ(s.code, 0u) << s.text;
  };
  // Two equal reads validate the image for the setters; the device image
  // has the unit's state once a round of its packets came in.
  bool valid = false;
  for (int tries = 0; tries < 200 && !valid; ++tries) {
    step(5);
    readState();
    valid = image.valid != 0 && image.mixes[0].fader == 0x8000;
  }
  ASSERT_TRUE(valid) << "the unit's mixer state reached the client";
  EXPECT_EQ(image.mixes[0].entries[0].pan, 64) << "the unit's centre";
  EXPECT_NE(image.flagWord & MixerImage::kMixerEnabled, 0u) << "the unit's mixer is enabled";

  // The client's mix: input 0 at unity in mix 1 (displayed by the meters)
  // and in mix 2, which plays on output code 2 (the unit's outputs 2-3);
  // input 2 of mix 2 at a quarter.
  ASSERT_TRUE(whileClockMoves([&] {
    StatusBlock s{};
    zarnfw::SetMixInputLevel(&s, id, 0, 0, 32768);
    zarnfw::SetMixInputLevel(&s, id, 1, 0, 32768);
    zarnfw::SetMixInputLevel(&s, id, 1, 2, 0x2000);
    zarnfw::SetMixOutput(&s, id, 1, 2);
    EXPECT_EQ(s.code, 0u) << s.text;
    zarnfw::CommitMixer(&s, id);
    EXPECT_EQ(s.code, 0u) << s.text;
  }));
  const uint8_t mix2Output = GetParam().mix2Output;
  for (int i = 0; i < 200 && mixer.MixAt(1).output != mix2Output; ++i) step(1);
  EXPECT_EQ(mixer.EntryAt(0, 0).level, 128);
  EXPECT_EQ(mixer.EntryAt(1, 0).level, 128);
  EXPECT_EQ(mixer.EntryAt(1, 2).level, 0x20) << "0x4000 + 256 + 8";
  EXPECT_EQ(mixer.EntryAt(1, 0).pan, 64);
  EXPECT_EQ(mixer.MixAt(1).output, mix2Output) << "0x0C24";
  EXPECT_EQ(mixer.MixAt(1).fader, 128);

  // The unit reports the new levels back.
  bool back = false;
  for (int i = 0; i < 200 && !back; ++i) {
    step(2);
    readState();
    back = image.mixes[1].entries[2].level == 0x2000 && image.mixes[0].entries[0].level == 0x8000;
  }
  EXPECT_TRUE(back) << "the unit's packets carry the client's levels";

  // A mute pressed on the unit's panel: the first state that shows it has
  // its change bit (every read before cleared them).
  readState();
  mixer.PressMute(0, 3);
  bool muted = false;
  for (int i = 0; i < 200 && !muted; ++i) {
    step(1);
    readState();
    muted = (image.mixes[0].entries[3].bits & 1) != 0;
    if (muted) {
      EXPECT_NE(image.mixes[0].entryChanges & (1u << 3), 0u) << "the change bit of input 3 in mix 1";
    }
  }
  EXPECT_TRUE(muted) << "the panel's mute reached the mixer state";
  readState();
  EXPECT_EQ(image.mixes[0].entryChanges, 0u) << "read once";
  EXPECT_NE(image.mixes[0].entries[3].bits & 1, 0) << "and kept";

  // Meters of mix 1 with no sync source: the -6 dBFS input's peak 0x4000
  // at unity reads sqrt(0x4000 x 0x8000) = 0x5A82 (its square -6 dBFS);
  // the silent digital input reads 0.
  uint32_t request[2] = {0, 0};
  uint32_t meters[36] = {};
  static_assert(sizeof(meters) == kMeterBytes);
  auto readMeters = [&] {
    StatusBlock s{};
    EXPECT_TRUE(whileClockMoves([&] { zarnfw::GetMixerMeters(&s, id, request, meters); }));
    EXPECT_EQ(s.code, 0u) << s.text;
  };
  // (A meter read before the mix's levels came back had unity scale:
  // what it showed falls to nothing within a second.)
  for (int i = 0; i < 200 && (meters[0] != 0x5A82 || meters[1] != 0); ++i) {
    step(10);
    readMeters();
  }
  EXPECT_EQ(meters[0], 0x5A82u);
  EXPECT_NEAR(20 * std::log10(std::pow(meters[0] / 32768.0, 2)), -6.02, 0.01);
  EXPECT_EQ(meters[GetParam().metered - 1], 0u) << "the last metered input is silent";
  EXPECT_EQ(meters[GetParam().metered], 0u) << "and none beyond it";
  EXPECT_EQ(meters[1], 0u) << "input 1 is in mix 1 at level 0: it reads nothing there";

  // The panel shows the driver's text; a stored preset's name comes back
  // from the unit's information block.
  FWAudioDevice* device = static_cast<FWAudioDevice*>(host->FindDevice(id));
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device->GetDriver(), nullptr);
  const char text[] = "Take 3";
  ASSERT_TRUE(whileClockMoves(
      [&] { device->GetDriver()->WritePanelText(reinterpret_cast<const uint8_t*>(text), sizeof text - 1); }));
  step(5);
  EXPECT_EQ(mixer.PanelText(), GetParam().display ? "Take 3          " : std::string(16, ' '));
  const char16_t name[] = u"Live Room";
  uint8_t block[16] = {};
  uint32_t answer = 0;
  ASSERT_TRUE(whileClockMoves([&] {
    StatusBlock s{};
    host->StoreHardwarePreset(&s, id, 5, reinterpret_cast<uintptr_t>(name), 10);
    EXPECT_EQ(s.code, 0u) << s.text;
  }));
  step(5);
  ASSERT_TRUE(whileClockMoves([&] {
    StatusBlock s{};
    answer = zarnfw::ReadDeviceInfoBlock(&s, id, 5, block, sizeof block);
  }));
  EXPECT_NE(answer, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 16), "Live Room       ");

  // The mix on the unit's outputs 2-3: the -6 dBFS sine at unity, centre
  // pan (-3 dB a side), with input 2 (silent) at a quarter; the 300 Hz
  // input is not in mix 2.
  const size_t before = unit->Capture(2).size();
  step(300);
  const std::vector<int32_t> all = unit->Capture(2), right = unit->Capture(3);
  ASSERT_GT(all.size(), before + 12000);
  const std::vector<int32_t> left(all.begin() + static_cast<long>(before) + 1000, all.end());
  const std::vector<int32_t> rightPart(right.begin() + static_cast<long>(before) + 1000,
                                       right.begin() + static_cast<long>(all.size()));
  std::vector<double> out;
  ASSERT_TRUE(platform::testing::RunNumpy(
      "db = lambda x: 20 * np.log10(np.max(np.abs(x)) / 8388608.0)\n"
      "s = np.abs(np.fft.rfft(d[0][:12000]))\n"
      "print(db(d[0]))\nprint(db(d[1]))\nprint(20 * np.log10(s[75] / s[250]))",
      &out, {left, rightPart}, "olderdsp"))
      << "numpy runs";
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(out[0], -6.02 - 3.01, 0.05);
  EXPECT_NEAR(out[1], -6.02 - 3.01, 0.05);
  EXPECT_LT(out[2], -60.0) << "only the 1 kHz input plays in mix 2";
  EXPECT_EQ(unit->LateFrames(), 0u);

  EXPECT_TRUE(whileClockMoves([&] {
    StatusBlock stop{};
    zarnfw::SetMixerNotify(&stop, client, 0);
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
    zarnfw::UnregisterClient(&stop, client);
  }));
  zarnfw::DestroyApiSession();
}

// Each case boots its own machine on its own registry.
INSTANTIATE_TEST_SUITE_P(Units, OlderDspMixerEndToEnd,
                         ::testing::Values(Case{"firewire Tavrikmk2 product=3 unique=0x5A524E0000030001", 12, true},
                                           Case{"firewire KeldorHD product=5 unique=0x5A524E0000050001", 10, false},
                                           Case{"firewire Ostrel product=9 unique=0x5A524E0000090001", 12, true},
                                           Case{"firewire Vindle product=13 unique=0x5A524E00000D0001", 10, true},
                                           Case{"firewire Sollen8 product=15 unique=0x5A524E00000F0001", 8, false},
                                           // Mix 2 of the Lorvak family plays on its analog pair (code 6),
                                           // outputs 2-3 as well.
                                           Case{"firewire Lorvak product=51 unique=0x5A524E0000330001", 6, false, 6},
                                           Case{"firewire Sollen4 product=69 unique=0x5A524E0000450001", 6, false, 6}));

}  // namespace
