// The simulated FireWire unit's isochronous streams, checked against the
// wire format: headers, counters, timestamps, the share of data packets,
// the sample clock's drift, and the capture of what the host sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "hardware/firewire/UnitStreams.h"

namespace hardware {
namespace {

uint32_t Be(const uint8_t* b) { return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]; }

StreamLayout Layout() {
  StreamLayout l;
  l.sendSlots = 10;  // 2 control slots, 8 inputs
  l.sendSampleOffset = 6;
  l.inputs = 8;
  l.listenSlots = 10;
  l.listenSampleOffset = 6;
  l.outputs = 8;
  return l;
}

// The largest sample of input 0 (full scale 1) in the packets of the 10 ms
// (80 cycles) from cycle `from`.
double PeakOfFirstInput(UnitStreams& s, int64_t from) {
  const uint32_t q = UnitStreams::QuadletsPerFrame(10);
  double peak = 0;
  for (int64_t cycle = from; cycle < from + 80; ++cycle) {
    const auto p = s.PacketAt(cycle);
    for (size_t at = 8; at < p.size(); at += q * 4) {
      const uint8_t* pl = p.data() + at + 4;
      int32_t v = static_cast<int32_t>((uint32_t{pl[6]} << 24) | (uint32_t{pl[7]} << 16) | (uint32_t{pl[8]} << 8)) >> 8;
      peak = std::max(peak, std::fabs(v / 8388607.0));
    }
  }
  return peak;
}

// A host packet of frames stamped from `ticks` on, one frame every `step`.
std::vector<uint8_t> HostPacket(uint32_t q, uint32_t frames, int64_t ticks, int64_t step, int32_t firstSample) {
  std::vector<uint8_t> p(8 + frames * q * 4, 0);
  p[1] = static_cast<uint8_t>(q);
  p[2] = 0x04;
  for (uint32_t f = 0; f < frames; ++f) {
    const int64_t t = ticks + f * step;
    const uint32_t word = static_cast<uint32_t>((((t / 3072) % 8000) << 12) | (t % 3072));
    uint8_t* fr = p.data() + 8 + f * q * 4;
    fr[0] = word >> 24, fr[1] = word >> 16, fr[2] = word >> 8, fr[3] = word;
    const uint32_t v = static_cast<uint32_t>(firstSample + static_cast<int32_t>(f)) & 0xFFFFFF;
    fr[4 + 6] = v >> 16, fr[4 + 7] = v >> 8, fr[4 + 8] = v;  // output channel 0
  }
  return p;
}

TEST(UnitStreamsTest, QuadletsPerFrameFollowTheSlotCount) {
  const struct {
    uint32_t slots, quadlets;
  } cases[] = {{0, 1}, {2, 3}, {4, 4}, {6, 6}, {8, 7}, {10, 9}, {16, 13}, {18, 15}, {34, 27}};
  for (const auto& c : cases) EXPECT_EQ(UnitStreams::QuadletsPerFrame(c.slots), c.quadlets) << c.slots;
}

TEST(UnitStreamsTest, PacketsCarryHeaderCounterAndTimestampsOfTheSampleClock) {
  const struct {
    uint32_t rate, n;
  } cases[] = {{48000, 8}, {44100, 8}, {96000, 16}, {192000, 32}};
  for (const auto& c : cases) {
    UnitStreams s(5, Layout(), c.rate, c.n, 0);
    s.SetSources({"counter"});
    const int64_t start = 1000;
    s.Start(start);
    uint32_t data = 0, counter = 0, expectedSample = 0;
    int64_t lastStamp = -1;
    const uint32_t q = UnitStreams::QuadletsPerFrame(10);
    for (int64_t cycle = start; cycle < start + 8000; ++cycle) {
      const auto p = s.PacketAt(cycle);
      ASSERT_GE(p.size(), 8u);
      EXPECT_EQ(Be(p.data()) & 0xFFFFFF00u, (5u << 24) | (q << 16) | 0x0400u);
      EXPECT_EQ(Be(p.data() + 4), 0x8222FFFFu);
      if (p.size() == 8) {
        EXPECT_EQ(p[3], counter) << "an empty packet repeats the count";
        continue;
      }
      ASSERT_EQ(p.size(), 8 + c.n * q * 4);
      ++data;
      counter = (counter + c.n) & 0xFF;
      EXPECT_EQ(p[3], counter);
      for (uint32_t f = 0; f < c.n; ++f) {
        const uint8_t* fr = p.data() + 8 + f * q * 4;
        const uint32_t word = Be(fr);
        EXPECT_EQ(word >> 25, 0u);
        const int64_t stamp = ((word >> 12) & 0x1FFF) * 3072 + (word & 0xFFF);
        // Stamped with the sampling time plus three cycles: the frame was
        // sampled no later than the cycle it went out in, and no earlier
        // than one packet's span and one cycle before it.
        const int64_t sentAt = (cycle % 8000) * 3072;
        int64_t lead = stamp - sentAt;
        if (lead < -4000 * 3072) lead += 8000 * 3072;
        EXPECT_LE(lead, 3 * 3072);
        EXPECT_GE(lead, 3 * 3072 - 3072 - static_cast<int64_t>(c.n) * 24576000 / c.rate);
        if (lastStamp >= 0) {
          int64_t step = stamp - lastStamp;
          if (step < 0) step += 8000 * 3072;
          const double expected = 24576000.0 / c.rate;
          EXPECT_NEAR(step, expected, 1.0);
        }
        lastStamp = stamp;
        const uint32_t sample = (uint32_t{fr[4 + 6]} << 16) | (uint32_t{fr[4 + 7]} << 8) | fr[4 + 8];
        EXPECT_EQ(sample, expectedSample++ & 0xFFFFFF);
      }
    }
    // One second of cycles carries one second of frames.
    EXPECT_NEAR(static_cast<double>(data * c.n), c.rate, 2 * c.n) << c.rate;
    if (c.rate == 48000) {
      EXPECT_NEAR(data / 8000.0, 0.75, 0.001);
    }
  }
}

TEST(UnitStreamsTest, DriftMovesTheFramesPerSecond) {
  for (double ppm : {100.0, -100.0}) {
    UnitStreams s(1, Layout(), 48000, 8, ppm);
    s.Start(0);
    for (int64_t cycle = 0; cycle < 80000; ++cycle) s.PacketAt(cycle);
    // Ten seconds: 480000 frames, 48 more or fewer, to within one packet.
    EXPECT_NEAR(static_cast<double>(s.FramesSent()), 480000 + 48 * (ppm / 100), 8) << ppm;
  }
}

TEST(UnitStreamsTest, JitterMovesEachStampAFewMicrosecondsAndKeepsTheirOrder) {
  UnitStreams plain(1, Layout(), 48000, 8, 0), jittery(1, Layout(), 48000, 8, 0);
  jittery.SetJitterUs(2);
  plain.Start(0);
  jittery.Start(0);
  const uint32_t q = UnitStreams::QuadletsPerFrame(10);
  int64_t last = -1, largest = 0;
  for (int64_t cycle = 0; cycle < 800; ++cycle) {
    const auto a = plain.PacketAt(cycle), b = jittery.PacketAt(cycle);
    ASSERT_EQ(a.size(), b.size()) << cycle;
    for (size_t at = 8; at < a.size(); at += q * 4) {
      const uint32_t wa = Be(a.data() + at), wb = Be(b.data() + at);
      const int64_t ta = (wa >> 12) * 3072 + (wa & 0xFFF), tb = (wb >> 12) * 3072 + (wb & 0xFFF);
      largest = std::max<int64_t>(largest, std::llabs(tb - ta));
      EXPECT_GT(tb, last);
      last = tb;
    }
  }
  EXPECT_LE(largest, 50);  // 2 us is 49 ticks of 24.576 MHz, plus rounding
  EXPECT_GE(largest, 30);
}

TEST(UnitStreamsTest, CyclesNobodyAskedForStillCountTheirFrames) {
  UnitStreams s(1, Layout(), 48000, 8, 0);
  s.Start(0);
  s.PacketAt(0);
  const auto p = s.PacketAt(4000);  // half a second later
  EXPECT_NEAR(static_cast<double>(s.FramesSent()), 24000, 8);
  EXPECT_EQ(p[3], static_cast<uint8_t>(s.FramesSent()));
}

TEST(UnitStreamsTest, SourcesFillTheirChannelsAndBadWordsAreSilence) {
  UnitStreams s(1, Layout(), 48000, 8, 0);
  EXPECT_FALSE(s.SetSources({"sine:1000:0.5", "whistle", "loopback:9:4"}));
  EXPECT_TRUE(s.SetSources({"sine:1000:0.5", "silence", "counter"}));
  s.Start(0);
  const uint32_t q = UnitStreams::QuadletsPerFrame(10);
  double peak = 0;
  for (int64_t cycle = 0; cycle < 80; ++cycle) {
    const auto p = s.PacketAt(cycle);
    for (size_t at = 8; at < p.size(); at += q * 4) {
      const uint8_t* pl = p.data() + at + 4;
      int32_t v = static_cast<int32_t>((uint32_t{pl[6]} << 24) | (uint32_t{pl[7]} << 16) | (uint32_t{pl[8]} << 8)) >> 8;
      peak = std::max(peak, std::fabs(v / 8388607.0));
      EXPECT_EQ(pl[9] | pl[10] | pl[11], 0) << "silence";
    }
  }
  EXPECT_NEAR(peak, 0.5, 0.001);
}

// A sine's level is linear (0 to 1) or, with a minus sign, in dBFS; the
// unit's input peaks at it. Levels above full scale, and words that are
// not numbers, are refused and leave the input silent.
TEST(UnitStreamsTest, ASineLevelIsLinearOrInDecibelsBelowFullScale) {
  struct Case {
    const char* word;
    bool understood;
    double peak;
  };
  const Case cases[] = {{"sine:1000:-12", true, 0.251189}, {"sine:1000:-6.0206", true, 0.5},
                        {"sine:1000:-0", true, 1.0},       {"sine:1000:0.25", true, 0.25},
                        {"sine:1000:-12:2", true, 0.251189}, {"sine:1000", true, 0.5},
                        {"sine:1000:1.5", false, 0},       {"sine:1000:+3", false, 0},
                        {"sine:1000:-", false, 0},         {"sine:1000:-12dB", false, 0},
                        {"sine:1000:-inf", false, 0},      {"sine:1000:-nan", false, 0},
                        {"ltc:25:-12", true, -1},         {"ltc:25:3", false, 0}};
  for (const Case& c : cases) {
    UnitStreams s(1, Layout(), 48000, 8, 0);
    EXPECT_EQ(s.SetSources({c.word}), c.understood) << c.word;
    if (c.peak < 0) continue;  // a timecode track's level is not a peak
    s.Start(0);
    EXPECT_NEAR(PeakOfFirstInput(s, 0), c.peak, 0.001) << c.word;
  }
}

// A swelling sine peaks at its level at the start, at an eighth of it half a
// swell later, and at its level again a whole swell later.
TEST(UnitStreamsTest, ASwellingSineRisesAndFallsBetweenItsLevelAndAnEighth) {
  UnitStreams s(1, Layout(), 48000, 8, 0);
  EXPECT_FALSE(s.SetSources({"sine:1000:0.5:2000"})) << "a swell as fast as the tone";
  EXPECT_FALSE(s.SetSources({"sine:1000:0.5:-1"}));
  EXPECT_FALSE(s.SetSources({"sine:1000:0.5:1x"}));
  ASSERT_TRUE(s.SetSources({"sine:1000:0.5:2"}));  // a swell every half second
  s.Start(0);
  auto peakFrom = [&](int64_t from) { return PeakOfFirstInput(s, from); };
  EXPECT_NEAR(peakFrom(0), 0.5, 0.01);
  EXPECT_NEAR(peakFrom(2000 - 40), 0.5 / 8, 0.01);  // a quarter second: the swell's trough
  EXPECT_NEAR(peakFrom(4000 - 40), 0.5, 0.01);
}

// The timecode input rides in the edge word of payload bytes 4-5: read
// back from the packets alone (each marked frame's time plus its place),
// the edges are the biphase-mark cells of the timecode, and the bits
// between them spell 01:00:00:00 on, frame after frame.
TEST(UnitStreamsTest, TheTimecodeInputRidesInTheEdgeWordsAsBiphaseMarkCells) {
  const struct {
    uint32_t rate, n, fps;
    double drift;
  } cases[] = {{48000, 8, 30, 0}, {44100, 8, 25, 0}, {96000, 16, 24, 0}, {48000, 8, 30, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.fps << " fps, " << c.drift << " ppm");
    StreamLayout layout = Layout();
    layout.edgeWord = StreamLayout::EdgeWord::kPayload4;
    UnitStreams s(1, layout, c.rate, c.n, c.drift);
    ASSERT_TRUE(s.SetSources({"counter"}));
    EXPECT_FALSE(s.SetTimecode("ltc:29"));
    EXPECT_FALSE(s.SetTimecode("ltc:30:0.5"));
    ASSERT_TRUE(s.SetTimecode("ltc:" + std::to_string(c.fps)));
    s.Start(0);
    const uint32_t q = UnitStreams::QuadletsPerFrame(10);
    // The edges' times in half ticks from cycle 0 (the stamps unwrapped).
    std::vector<int64_t> edges;
    int64_t wraps = 0, last = -1;
    uint32_t expectedSample = 0;
    for (int64_t cycle = 0; cycle < 8000; ++cycle) {
      const auto p = s.PacketAt(cycle);
      for (size_t at = 8; at < p.size(); at += q * 4) {
        const uint32_t word = Be(p.data() + at);
        int64_t stamp = ((word >> 12) & 0x1FFF) * 3072 + (word & 0xFFF) + wraps;
        if (stamp < last) wraps += 8000 * 3072, stamp += 8000 * 3072;
        last = stamp;
        const uint8_t* pl = p.data() + at + 4;
        EXPECT_EQ(pl[0] | pl[1] | pl[2] | pl[3], 0) << "the bytes before the word stay free";
        const uint32_t edge = pl[4] | uint32_t{pl[5]} << 8;
        EXPECT_EQ(edge & 0x7000u, 0u) << "only the marker and the place";
        EXPECT_EQ((uint32_t{pl[6]} << 16) | (uint32_t{pl[7]} << 8) | pl[8], expectedSample++ & 0xFFFFFF);
        if (edge & 0x8000) edges.push_back(2 * (stamp - 3 * 3072) + (edge & 0xFFF));
      }
    }
    // A bit lasts 1 / (80 fps) of the unit's second.
    const double bit = 2 * 24576000.0 / (80.0 * c.fps) * c.rate / (c.rate * (1 + c.drift / 1e6));
    ASSERT_GT(edges.size(), 80u * c.fps * 99 / 100) << "an edge a bit at least, for a second";
    std::vector<int> bits;
    bool half = false, aligned = false;
    for (size_t i = 1; i < edges.size(); ++i) {
      const double gap = static_cast<double>(edges[i] - edges[i - 1]);
      const bool whole = std::fabs(gap - bit) <= 3;
      ASSERT_TRUE(whole || std::fabs(gap - bit / 2) <= 3) << "edge " << i << ": " << gap << " of " << bit;
      // A whole cell ends on a bit boundary: decode from the first one.
      if (whole) aligned = true;
      if (!aligned) continue;
      if (whole) {
        ASSERT_FALSE(half) << "a half cell alone";
        bits.push_back(0);
      } else if ((half = !half) == false) {
        bits.push_back(1);
      }
    }
    // Frames end with the sync word; the BCD fields come before it.
    const int sync[16] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
    auto field = [&](size_t from, int width) {
      int v = 0;
      for (int i = 0; i < width; ++i) v |= bits[from + i] << i;
      return v;
    };
    int frames = 0, expected = -1;
    for (size_t i = 64; i + 16 <= bits.size(); ++i) {
      if (!std::equal(sync, sync + 16, bits.begin() + static_cast<std::ptrdiff_t>(i))) continue;
      const size_t f = i - 64;
      const int hours = field(f + 56, 2) * 10 + field(f + 48, 4);
      const int minutes = field(f + 40, 3) * 10 + field(f + 32, 4);
      const int seconds = field(f + 24, 3) * 10 + field(f + 16, 4);
      const int frame = field(f + 8, 2) * 10 + field(f + 0, 4);
      EXPECT_EQ(hours, 1);
      EXPECT_EQ(minutes, 0);
      const int count = seconds * static_cast<int>(c.fps) + frame;
      if (expected >= 0) {
        EXPECT_EQ(count, expected) << "one frame after the other";
      }
      expected = count + 1;
      if (frames++ == 0) {
        EXPECT_LE(count, 1) << "from 01:00:00:00";
      }
    }
    EXPECT_GE(frames, static_cast<int>(c.fps) - 2) << "a second of frames";
  }
}

// Without the word in the layout, or without a timecode input, the bytes
// stay free.
TEST(UnitStreamsTest, NoEdgeWordsWithoutTheLayoutsWordOrATimecodeInput) {
  for (bool inLayout : {false, true}) {
    StreamLayout layout = Layout();
    if (inLayout) layout.edgeWord = StreamLayout::EdgeWord::kPayload4;
    UnitStreams s(1, layout, 48000, 8, 0);
    ASSERT_TRUE(s.SetTimecode(inLayout ? "" : "ltc:30"));
    s.Start(0);
    const uint32_t q = UnitStreams::QuadletsPerFrame(10);
    uint32_t seen = 0;
    for (int64_t cycle = 0; cycle < 800; ++cycle) {
      const auto p = s.PacketAt(cycle);
      for (size_t at = 8; at < p.size(); at += q * 4) seen |= p[at + 8] | p[at + 9];
    }
    EXPECT_EQ(seen, 0u) << inLayout;
  }
}

TEST(UnitStreamsTest, HeardFramesAreCapturedAndLateOrMissingOnesCounted) {
  UnitStreams s(1, Layout(), 48000, 8, 0);
  s.Start(100);
  const uint32_t q = UnitStreams::QuadletsPerFrame(10);
  // On time: stamped 2 cycles ahead of the cycle it comes in.
  s.Hear(200, HostPacket(q, 8, 202 * 3072, 512, 1).data(), 8 + 8 * q * 4);
  // Next eight frames follow without a gap.
  s.Hear(201, HostPacket(q, 8, 202 * 3072 + 8 * 512, 512, 9).data(), 8 + 8 * q * 4);
  EXPECT_EQ(s.LateFrames(), 0u);
  EXPECT_EQ(s.MissingFrames(), 0u);
  ASSERT_EQ(s.Capture(0).size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.Capture(0)[i], i + 1);
  // Eight frames skipped, and the packet arrives after its time.
  const int64_t t = 202 * 3072 + 24 * 512;
  s.Hear(t / 3072 + 1, HostPacket(q, 8, t, 512, 25).data(), 8 + 8 * q * 4);
  EXPECT_EQ(s.MissingFrames(), 8u);
  EXPECT_GE(s.LateFrames(), 1u);
  // Negative samples come back sign-extended, and an empty packet adds nothing.
  s.Hear(300, HostPacket(q, 1, 302 * 3072, 512, -5).data(), 8 + q * 4);
  s.Hear(301, HostPacket(q, 0, 0, 0, 0).data(), 8);
  EXPECT_EQ(s.Capture(0).back(), -5);
  EXPECT_EQ(s.Capture(0).size(), 25u);
}

TEST(UnitStreamsTest, TimestampsAcrossTheCycleWrapAreNeitherLateNorMissing) {
  UnitStreams s(1, Layout(), 48000, 8, 0);
  s.Start(7990);
  const uint32_t q = UnitStreams::QuadletsPerFrame(10);
  const int64_t t = 7999 * 3072 + 2000;  // the frames run past cycle 8000
  s.Hear(7997, HostPacket(q, 8, t, 512, 0).data(), 8 + 8 * q * 4);
  s.Hear(7998, HostPacket(q, 8, t + 8 * 512, 512, 8).data(), 8 + 8 * q * 4);
  EXPECT_EQ(s.LateFrames(), 0u);
  EXPECT_EQ(s.MissingFrames(), 0u);
}

TEST(UnitStreamsTest, LoopbackSendsTheCapturedOutputAfterItsDelay) {
  UnitStreams s(1, Layout(), 48000, 8, 0);
  ASSERT_TRUE(s.SetSources({"loopback:0:4"}));
  s.Start(0);
  const uint32_t q = UnitStreams::QuadletsPerFrame(10);
  s.Hear(0, HostPacket(q, 8, 2 * 3072, 512, 100).data(), 8 + 8 * q * 4);
  s.Hear(1, HostPacket(q, 8, 2 * 3072 + 8 * 512, 512, 108).data(), 8 + 8 * q * 4);
  std::vector<int32_t> got;
  for (int64_t cycle = 0; got.size() < 16; ++cycle) {
    const auto p = s.PacketAt(cycle);
    for (size_t at = 8; at < p.size(); at += q * 4) {
      const uint8_t* pl = p.data() + at + 4;
      got.push_back(static_cast<int32_t>((uint32_t{pl[6]} << 24) | (uint32_t{pl[7]} << 16) | (uint32_t{pl[8]} << 8)) >> 8);
    }
  }
  for (int k = 0; k < 16; ++k) EXPECT_EQ(got[k], k < 4 ? 0 : 100 + k - 4) << k;
}

TEST(UnitStreamsTest, TheCaptureIsWrittenAsA24BitWavAndAFailedSaveSaysWhy) {
  StreamLayout layout = Layout();
  layout.outputs = 2;
  UnitStreams s(1, layout, 48000, 8, 0);
  s.Start(0);
  const uint32_t q = UnitStreams::QuadletsPerFrame(10);
  s.Hear(0, HostPacket(q, 8, 2 * 3072, 512, -3).data(), 8 + 8 * q * 4);
  const std::string path = ::testing::TempDir() + "unit-capture.wav";
  std::string error;
  ASSERT_TRUE(s.WriteCaptureWav(path, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 44u + 8 * 2 * 3);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(bytes[22], 2);                                      // channels
  EXPECT_EQ(bytes[24] | bytes[25] << 8 | bytes[26] << 16, 48000);  // rate
  EXPECT_EQ(bytes[34], 24);                                     // bits
  // Frame 0, channel 0: -3 as 24-bit little-endian; channel 1 silent.
  EXPECT_EQ(bytes[44], 0xFD);
  EXPECT_EQ(bytes[45], 0xFF);
  EXPECT_EQ(bytes[46], 0xFF);
  EXPECT_EQ(bytes[47] | bytes[48] | bytes[49], 0);
  // A folder that does not exist: the save fails and says so.
  EXPECT_FALSE(s.WriteCaptureWav(::testing::TempDir() + "no-such-folder/capture.wav", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace hardware
