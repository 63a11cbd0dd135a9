// A unit clocked from the host's stream: its sample clock follows the
// timestamps of the frames it hears (rate and phase), the frames it talks
// then come at the host's rate without a slip, a timecode on its inputs
// keeps the unit's own oscillator, and only the clock code that selects
// the host's stream makes a unit follow. A timecode pulled from an input
// of a streaming unit stops at once.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "hardware/firewire/ConfigRom.h"
#include "hardware/firewire/FireWireUnit.h"
#include "hardware/firewire/SampleClock.h"
#include "hardware/firewire/UnitStreams.h"
#include "hardware/firewire/profiles/FirstGenerationUnits.h"
#include "hardware/dspmixer/DspMixerUnit.h"

namespace hardware {
namespace {

constexpr double kTicksPerSecond = 24576000;

uint32_t Be(const uint8_t* b) { return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]; }

StreamLayout Layout() {
  StreamLayout l;
  l.sendSlots = 10;
  l.sendSampleOffset = 6;
  l.inputs = 8;
  l.listenSlots = 10;
  l.listenSampleOffset = 6;
  l.outputs = 8;
  return l;
}

// The host's side of the stream: frame j presented at start + j x period
// (16.16 ticks a frame, stamped as the host stamps them: the whole ticks),
// sent in the cycle four cycles before it is presented; frames `skipFrom`
// to `skipTo` are left out (a stream that loses a few).
class HostStream {
 public:
  HostStream(double hz, int64_t startTicks) : fPeriod(kTicksPerSecond / hz), fStart(startTicks) {}
  std::vector<uint8_t> PacketFor(int64_t cycle, uint32_t q) {
    std::vector<uint8_t> p(8, 0);
    p[1] = static_cast<uint8_t>(q);
    p[2] = 0x04;
    const double until = static_cast<double>((cycle + 5) * 3072);
    for (;; ++fNext) {
      const double t = static_cast<double>(fStart) + static_cast<double>(fNext) * fPeriod;
      if (t >= until) break;
      if (fNext >= skipFrom && fNext < skipTo) continue;
      const int64_t ticks = static_cast<int64_t>(t);
      const uint32_t word = static_cast<uint32_t>((((ticks / 3072) % 8000) << 12) | (ticks % 3072));
      const size_t at = p.size();
      p.resize(at + q * 4, 0);
      p[at] = word >> 24, p[at + 1] = word >> 16, p[at + 2] = word >> 8, p[at + 3] = word;
    }
    return p;
  }
  uint64_t skipFrom = 0, skipTo = 0;

 private:
  double fPeriod;
  int64_t fStart;
  uint64_t fNext = 0;
};

// The stamps (ticks from cycle 0, the transfer delay left in) of the
// frames a unit talked over `cycles`, while it hears `host` (when given).
std::vector<int64_t> Stream(UnitStreams& s, HostStream* host, int64_t from, int64_t cycles) {
  const uint32_t q = UnitStreams::QuadletsPerFrame(10);
  std::vector<int64_t> stamps;
  for (int64_t cycle = from; cycle < from + cycles; ++cycle) {
    const auto p = s.PacketAt(cycle);
    for (size_t at = 8; at + q * 4 <= p.size(); at += q * 4) {
      const uint32_t w = Be(p.data() + at);
      int64_t t = (cycle / 8000) * 8000 * 3072 + ((w >> 12) & 0x1FFF) * 3072 + (w & 0xFFF);
      if (t < cycle * 3072 - 4000 * 3072) t += 8000 * 3072;
      stamps.push_back(t);
    }
    if (host) {
      const auto h = host->PacketFor(cycle, q);
      s.Hear(cycle, h.data(), static_cast<uint32_t>(h.size()));
    }
  }
  return stamps;
}

TEST(SampleClockTest, FollowsTheHeardRateAndPhaseWithinItsRange) {
  const double oscillator = 48000;
  const struct {
    double host;      // the rate the host's frames come at
    double expected;  // the rate the clock settles at (its period 2 % at most off)
  } cases[] = {{48000 * 1.0005, 48000 * 1.0005}, {48000 * 0.997, 48000 * 0.997}, {48000 * 1.05, 48000 / 0.98}};
  for (const auto& c : cases) {
    SampleClock clock(0, oscillator);
    clock.Follow(true, 0);
    const double period = kTicksPerSecond / c.host;
    // A quarter frame away from the oscillator's grid to start with.
    const double offset = 0.25 * kTicksPerSecond / oscillator;
    uint64_t next = 0;
    double worstPhase = 0;
    for (int j = 0; j < 48000; ++j) {
      const double t = offset + j * period;
      while (clock.TimeOf(next) <= t) ++next;
      clock.Heard(std::floor(t), next);
      if (j > 24000) {
        const double at = clock.FrameAt(t);
        worstPhase = std::max(worstPhase, std::fabs(at - std::round(at)) * clock.PeriodTicks());
      }
    }
    EXPECT_NEAR(clock.Hz(), c.expected, c.expected * 2e-6) << c.host;
    if (c.host == c.expected) {
      EXPECT_LT(worstPhase, 2.0) << "the own instants sit on the heard ones, in ticks";
    }
    // Back on its own oscillator from the next frame on.
    const double before = clock.TimeOf(next);
    clock.Follow(false, next);
    EXPECT_DOUBLE_EQ(clock.Hz(), oscillator);
    EXPECT_DOUBLE_EQ(clock.TimeOf(next), before);
    clock.Heard(0, next);
    EXPECT_DOUBLE_EQ(clock.Hz(), oscillator) << "a clock that does not follow hears nothing";
  }
}

TEST(SampleClockTest, AUnitClockedFromTheHostTalksAtTheHostsRateWithoutASlip) {
  const double host = 48000 * 0.9985;  // 0.15 % slow, beyond the host's own clamp
  for (bool follow : {true, false}) {
    UnitStreams s(1, Layout(), 48000, 8, 0);
    s.SetFollowHost(follow);
    s.Start(1000);
    HostStream stream(host, 1000 * 3072 + 10 * 3072);
    // Three seconds: the last second is measured.
    Stream(s, &stream, 1000, 16000);
    const std::vector<int64_t> stamps = Stream(s, &stream, 17000, 8000);
    ASSERT_GT(stamps.size(), 47000u);
    const double rate = (stamps.size() - 1) * kTicksPerSecond / static_cast<double>(stamps.back() - stamps.front());
    if (follow) {
      EXPECT_NEAR(rate, host, 1.0);
      EXPECT_NEAR(s.Clock().Hz(), host, 0.5);
    } else {
      EXPECT_NEAR(rate, 48000, 0.5) << "on its own clock the host's rate changes nothing";
    }
    // What the unit played: the host's frames, in order, none late.
    EXPECT_EQ(s.LateFrames(), 0u);
    EXPECT_EQ(s.MissingFrames(), 0u);
  }
}

TEST(SampleClockTest, FramesTheHostLeavesOutNeitherMoveTheRateNorThePhase) {
  const double host = 48000 * 1.001;
  UnitStreams s(1, Layout(), 48000, 8, 0);
  s.SetFollowHost(true);
  s.Start(0);
  HostStream stream(host, 12 * 3072);
  stream.skipFrom = 60000;  // after a second and a quarter: 20 frames missing
  stream.skipTo = 60020;
  Stream(s, &stream, 0, 16000);
  EXPECT_EQ(s.MissingFrames(), 20u);
  EXPECT_NEAR(s.Clock().Hz(), host, 0.5);
  const std::vector<int64_t> stamps = Stream(s, &stream, 16000, 8000);
  for (size_t i = 1; i < stamps.size(); ++i) ASSERT_NEAR(double(stamps[i] - stamps[i - 1]), kTicksPerSecond / host, 1.0);
}

// The timecode machine on an input runs on the unit's oscillator: while
// the unit follows a host 0.2 % fast, the code's transitions still fall on
// the oscillator's half-bit grid (25 frames, 2000 bits a second) in bus
// time, to within a sample, after seconds of streaming.
TEST(SampleClockTest, TimecodeOnAnInputKeepsTheOscillatorsTime) {
  UnitStreams s(1, Layout(), 48000, 8, 0);
  ASSERT_TRUE(s.SetSources({"ltc:25"}));
  s.SetFollowHost(true);
  s.Start(0);
  HostStream stream(48000 * 1.002, 12 * 3072);
  Stream(s, &stream, 0, 16000);
  const uint32_t q = UnitStreams::QuadletsPerFrame(10);
  int32_t last = 0;
  int transitions = 0;
  double worst = 0;
  const double halfBit = kTicksPerSecond / 4000;
  const double sample = kTicksPerSecond / s.Clock().Hz();
  for (int64_t cycle = 16000; cycle < 24000; ++cycle) {
    const auto p = s.PacketAt(cycle);
    for (size_t at = 8; at + q * 4 <= p.size(); at += q * 4) {
      const uint8_t* fr = p.data() + at;
      uint32_t v = (uint32_t{fr[4 + 6]} << 16) | (uint32_t{fr[4 + 7]} << 8) | fr[4 + 8];
      if (v & 0x800000) v |= 0xFF000000u;
      const int32_t value = static_cast<int32_t>(v);
      if (last != 0 && (value > 0) != (last > 0)) {
        const uint32_t w = Be(fr);
        const double t = (cycle / 8000) * 8000.0 * 3072 + ((w >> 12) & 0x1FFF) * 3072.0 + (w & 0xFFF) - 3 * 3072.0;
        const double off = std::fmod(t, halfBit);
        worst = std::max(worst, std::min(off, halfBit - off));
        ++transitions;
      }
      last = value;
    }
    const auto h = stream.PacketFor(cycle, q);
    s.Hear(cycle, h.data(), static_cast<uint32_t>(h.size()));
  }
  EXPECT_GT(transitions, 2000);
  // A transition shows at the first sample after it: within one sample.
  EXPECT_LE(worst, sample + 1) << "the code drifted off its own clock";
}

TEST(SampleClockTest, OnlyTheHostClockCodeOfTheConfigurationWordMakesTheUnitFollow) {
  const struct {
    uint32_t product;
    uint32_t configWord;
    bool follows;
  } cases[] = {
      {21, 0x01000102, true},   // Tavrikmk3 at 48 kHz, clock code 2
      {21, 0x01000100, false},  // internal
      {21, 0x01000118, false},  // optical (24)
      {21, 0x01000101, false},  // word clock
      {25, 0x01000302, true},   // a third-generation unit at 96 kHz
      {1, 0x00000003, false},   // a unit without the host clock code
  };
  for (const auto& c : cases) {
    ConfigRom::Fields f;
    f.vendorId = 0x1F2;
    f.softwareVersion = c.product;
    FireWireUnit unit("unit", f);
    unit.SetRegister(FireWireUnit::kConfigWord, c.configWord);
    EXPECT_EQ(unit.ClockedFromHost(), c.follows) << c.product << " " << std::hex << c.configWord;
  }
}

// The first-generation units follow the host's stream when the driver
// clocks them from SMPTE (or from another unit) as the third generation
// does: the Tavrik on clock bits 3 of its control quadlet (the other
// sources carry bit 5), the Keldor and the DSP units on source 3 in bits
// 0-2 of their configuration word.
TEST(SampleClockTest, TheFirstGenerationUnitsFollowTheHostOnTheirOwnClockCode) {
  const struct {
    const char* unit;
    uint32_t product;
    uint32_t configWord;
    bool follows;
  } cases[] = {
      {"tavrik", 1, 0xC0C00007, true},   // SMPTE at 48 kHz: 3 | 4
      {"tavrik", 1, 0xC0C00003, true},   // SMPTE at 44.1 kHz
      {"tavrik", 1, 0xC0C00024, false},  // internal: 0 | 0x20, 48 kHz
      {"tavrik", 1, 0xC0C00023, false},  // source 3 goes as 3 | 0x20
      {"tavrik", 1, 0xC0C00001, false},  // MIDI time (source 5)
      {"keldor", 2, 0x00000003 | 1 << 3, true},
      {"keldor", 2, 0x04000003 | 3 << 3, true},  // the doubled rate's bit 26
      {"keldor", 2, 0x00000000 | 1 << 3, false},
      {"keldor", 2, 0x00000004 | 1 << 3, false},  // word clock
      {"bare", 15, 0x02000003 | 1 << 3, true},    // a Sollen8 without its mixer
      {"bare", 5, 0x00000002, false},             // a KeldorHD on its optical input
      {"dsp", 3, 0x21000003 | 1 << 3, true},      // a Tavrikmk2 with its mixer
      {"dsp", 3, 0x21000000 | 1 << 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.product) + " " + std::to_string(c.configWord));
    ConfigRom::Fields f;
    f.vendorId = 0x1F2;
    f.softwareVersion = c.product;
    std::unique_ptr<FireWireUnit> unit;
    const std::string kind = c.unit;
    if (kind == "tavrik") unit = std::make_unique<TavrikUnit>("unit", f);
    else if (kind == "keldor") unit = std::make_unique<KeldorUnit>("unit", f);
    else if (kind == "dsp") unit = std::make_unique<DspMixerUnit>("unit", f);
    else unit = std::make_unique<FireWireUnit>("unit", f);
    const uint32_t reg = kind == "tavrik" ? FireWireUnit::kControlQuadlet : FireWireUnit::kConfigWord;
    unit->SetRegister(reg, c.configWord);
    EXPECT_EQ(unit->ClockedFromHost(), c.follows);
  }
}

TEST(SampleClockTest, AnInputsSignalChangesWhileTheUnitStreams) {
  ConfigRom::Fields f;
  f.vendorId = 0x1F2;
  f.softwareVersion = 21;
  FireWireUnit unit("unit", f);
  unit.SetSignalSources({"ltc:25"});
  unit.SetRegister(FireWireUnit::kConfigWord, 0x01000100);  // 48 kHz
  const uint8_t start[4] = {0xC0 | 1, 0xC0 | 2, 0, 0};      // listen on 1, talk on 2
  ASSERT_EQ(unit.Write(FireWireUnit::kRegisterBase + FireWireUnit::kControlQuadlet, start, 4, nullptr),
            FireWireUnit::Answer::kNow);
  ASSERT_TRUE(unit.IsStreaming());
  // Input 0 of the talked frames (payload bytes 6-8 of the unit's layout).
  const auto input0 = [&](int64_t from, int64_t cycles) {
    int nonzero = 0, frames = 0;
    for (int64_t cycle = from; cycle < from + cycles; ++cycle) {
      std::vector<uint8_t> p;
      EXPECT_TRUE(unit.TalkPacket(cycle, 1, &p));
      const uint32_t q = p.size() > 8 ? p[1] : 0;
      for (size_t at = 8; q && at + q * 4 <= p.size(); at += q * 4, ++frames)
        nonzero += (p[at + 4 + 6] | p[at + 4 + 7] | p[at + 4 + 8]) != 0;
    }
    return std::make_pair(nonzero, frames);
  };
  const auto running = input0(0, 800);
  EXPECT_GT(running.second, 4000);
  EXPECT_EQ(running.first, running.second) << "the code never rests at 0";
  ASSERT_TRUE(unit.ChangeSignalSources({"silence"}));
  const auto pulled = input0(800, 800);
  EXPECT_GT(pulled.second, 4000);
  EXPECT_EQ(pulled.first, 0);
  EXPECT_FALSE(unit.ChangeSignalSources({"noise"}));
  EXPECT_EQ(unit.SignalSources(), std::vector<std::string>{"noise"});
}

}  // namespace
}  // namespace hardware
