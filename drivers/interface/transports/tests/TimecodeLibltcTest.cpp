// The timecode reader and writer against libltc, in both directions: audio
// that libltc encodes must lock the reader and decode to libltc's digits,
// and the writer's waveform must decode in libltc frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "drivers/interface/transports/SMPTEReader.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/tests/LtcTestSupport.h"
#include "drivers/interface/transports/tests/TransportTestSupport.h"

namespace {

using transport_test::ArrayOutputBuffer;
using transport_test::LtcFrame;
using transport_test::LtcTrack;

struct Rate {
  double fps;
  uint32_t rateNumber;
  uint32_t formatNumber;
};
constexpr Rate kRates[] = {{24.0, 0, 0}, {25.0, 1, 1}, {29.97, 2, 2}, {30.0, 3, 3}};

// What the reader made of a track, checked frame by frame as it went.
struct ReadResult {
  bool locked = false;
  bool stayedLocked = true;
  int framesChecked = 0;
  std::string firstMismatch;
};

// Feeds `samples` to an engine's reader in batches with their bus times,
// and from the first locked state on compares every decoded frame with the
// frame list.
ReadResult ReadTrack(TimecodeEngine& engine, const std::vector<int16_t>& samples, const std::vector<LtcFrame>& frames,
                     uint32_t rate) {
  ReadResult result;
  engine.ApplySettings();
  SMPTEReader& reader = engine.Reader();
  constexpr uint32_t kBatch = 256;
  EXPECT_TRUE(reader.SetCapacity(kBatch));
  const uint32_t step = transport_test::SampleStep(rate);
  uint32_t decoded = reader.FramesDecoded();
  int expectedIndex = -1;
  int64_t lastPosition = 0;
  for (size_t at = 0; at < samples.size(); at += kBatch) {
    reader.KeepLastSamples();
    const size_t n = std::min<size_t>(kBatch, samples.size() - at);
    for (size_t k = 0; k < n; ++k) reader.PushSample(transport_test::BusWordOfSample(at + k, rate), samples[at + k]);
    reader.ProcessSamples(&engine, step);
    if (reader.State() == SMPTEReader::kLocked) result.locked = true;
    if (result.locked && reader.State() != SMPTEReader::kLocked) result.stayedLocked = false;
    if (reader.FramesDecoded() == decoded) continue;
    EXPECT_EQ(reader.FramesDecoded(), decoded + 1) << "more than one frame in a batch";
    decoded = reader.FramesDecoded();
    if (!result.locked) continue;
    const SMPTEReader::Fields& f = reader.Decoded();
    const int hours = int(f.hoursTens * 10 + f.hoursUnits), minutes = int(f.minutesTens * 10 + f.minutesUnits),
              seconds = int(f.secondsTens * 10 + f.secondsUnits), frame = int(f.frame);
    if (expectedIndex < 0) {
      for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].hours == hours && frames[i].minutes == minutes && frames[i].seconds == seconds &&
            frames[i].frame == frame) {
          expectedIndex = static_cast<int>(i);
        }
      }
      if (expectedIndex < 0) {
        result.firstMismatch = "first locked frame not in the track";
        return result;
      }
    } else {
      ++expectedIndex;
      const int64_t advance = reader.DecodedPosition() - lastPosition;
      const double perFrame = double(frames[expectedIndex].start - frames[expectedIndex - 1].start);
      if (std::fabs(double(advance) - perFrame) > 1.5 && result.firstMismatch.empty()) {
        result.firstMismatch = "position advanced by " + std::to_string(advance);
      }
    }
    lastPosition = reader.DecodedPosition();
    const LtcFrame& e = frames[static_cast<size_t>(expectedIndex)];
    if ((e.hours != hours || e.minutes != minutes || e.seconds != seconds || e.frame != frame ||
         e.dropFrame != f.dropFrame) &&
        result.firstMismatch.empty()) {
      char text[96];
      std::snprintf(text, sizeof text, "decoded %02d:%02d:%02d:%02d df %d, libltc %02d:%02d:%02d:%02d df %d", hours,
                    minutes, seconds, frame, f.dropFrame, e.hours, e.minutes, e.seconds, e.frame, e.dropFrame);
      result.firstMismatch = text;
    }
    ++result.framesChecked;
  }
  return result;
}

TimecodeEngine* MakeEngine(uint32_t rate, const Rate& r) {
  TimecodeEngine* engine = new (std::nothrow) TimecodeEngine;
  engine->SetSampleRate(rate);
  engine->SetFormat(r.rateNumber, r.formatNumber);
  engine->SetReaderSource(0, TimecodeEngine::kAudio);
  return engine;
}

class LibltcToReader : public ::testing::TestWithParam<std::tuple<uint32_t, Rate>> {};

TEST_P(LibltcToReader, LocksAndDecodesEveryFrameAcrossTheHour) {
  const auto [rate, r] = GetParam();
  const int count = static_cast<int>(std::lround(r.fps * 4.5));
  const LtcTrack track = transport_test::EncodeWithLibltc(rate, r.fps, 1, 59, 58, 0, count);
  ASSERT_GT(track.samples.size(), 0u);
  // The track crosses 02:00:00:00.
  EXPECT_EQ(track.frames.back().hours, 2);

  const struct {
    const char* name;
    int kind;  // 0 as encoded, 1 12 dB quieter, 2 with noise
  } variants[] = {{"plain", 0}, {"12 dB quieter", 1}, {"with noise", 2}};
  for (const auto& variant : variants) {
    SCOPED_TRACE(variant.name);
    std::vector<int16_t> samples = track.samples;
    if (variant.kind == 1) {
      ASSERT_TRUE(transport_test::Sox(track.samples, rate, "vol -12dB", samples));
    }
    if (variant.kind == 2) {
      ASSERT_TRUE(transport_test::SoxAddNoise(track.samples, rate, 0.05, samples));
    }
    TimecodeEngine* engine = MakeEngine(rate, r);
    const ReadResult result = ReadTrack(*engine, samples, track.frames, rate);
    EXPECT_TRUE(result.locked);
    EXPECT_TRUE(result.stayedLocked);
    EXPECT_GT(result.framesChecked, count / 3);
    EXPECT_EQ(result.firstMismatch, "");
    EXPECT_FALSE(engine->Reader().RateMismatch());
    EXPECT_EQ(engine->StateClass(), 1u);
    delete engine;
  }
}

INSTANTIATE_TEST_SUITE_P(RatesAndFrameRates, LibltcToReader,
                         ::testing::Combine(::testing::Values(44100u, 48000u), ::testing::ValuesIn(kRates)));

TEST(LibltcToReader, DropFrameAcrossADroppedMinute) {
  const Rate r = kRates[2];
  const LtcTrack track = transport_test::EncodeWithLibltc(48000, r.fps, 0, 0, 57, 0, 160);
  TimecodeEngine* engine = MakeEngine(48000, r);
  const ReadResult result = ReadTrack(*engine, track.samples, track.frames, 48000);
  EXPECT_TRUE(result.locked);
  EXPECT_EQ(result.firstMismatch, "");
  EXPECT_GT(result.framesChecked, 60);
  delete engine;
}

// Frames since midnight of a time, counted independently of the writer
// (drop-frame: two numbers skipped each minute but every tenth).
int64_t FrameOfTime(const LtcFrame& t, const Rate& r) {
  const int fps = static_cast<int>(std::lround(r.fps));
  int64_t k = ((int64_t{t.hours} * 60 + t.minutes) * 60 + t.seconds) * fps + t.frame;
  if (r.formatNumber == 2) {
    const int64_t minutes = int64_t{t.hours} * 60 + t.minutes;
    k -= 2 * (minutes - minutes / 10);
  }
  return k;
}

LtcFrame TimeOfFrame(int64_t k, const Rate& r) {
  const int fps = static_cast<int>(std::lround(r.fps));
  if (r.formatNumber == 2) {
    // Add back the skipped numbers.
    const int64_t tens = k / 17982, rest = k % 17982;
    k += 18 * tens + (rest > 1 ? 2 * ((rest - 2) / 1798) : 0);
  }
  LtcFrame t{};
  t.frame = static_cast<int>(k % fps);
  t.seconds = static_cast<int>(k / fps % 60);
  t.minutes = static_cast<int>(k / fps / 60 % 60);
  t.hours = static_cast<int>(k / fps / 3600 % 24);
  t.dropFrame = r.formatNumber == 2;
  return t;
}

uint32_t Times1001(const Rate& r) {
  static constexpr uint32_t kC[] = {24024, 25025, 30000, 30030};
  return kC[r.rateNumber];
}

// The sample position at which frame k begins.
int64_t FrameStart(int64_t k, uint32_t rate, const Rate& r) { return k * rate * 1001 / Times1001(r); }

// Renders the generator's waveform into 16-bit samples, period by period.
void Render(TimecodeEngine& engine, int32_t frames, std::vector<int16_t>& out) {
  ArrayOutputBuffer buffer(8, frames, 1);
  engine.RunWriter(&buffer, frames);
  for (int32_t j = 0; j < frames; ++j) out.push_back(buffer.Sample16(j, 0));
}

TimecodeEngine* MakeGenerator(uint32_t rate, const Rate& r, int64_t firstFrame, int32_t level) {
  TimecodeEngine* engine = MakeEngine(rate, r);
  engine->SetWriterDestination(0, TimecodeEngine::kAudio);
  engine->SetOutputLevel(level);
  engine->StartGenerator(FrameStart(firstFrame, rate, r));
  return engine;
}

// Where libltc places frame starts in its own encoder's signal, relative to
// where it began them: the offset its start estimate has at this rate.
double LibltcStartBias(uint32_t rate, double fps) {
  const LtcTrack track = transport_test::EncodeWithLibltc(rate, fps, 1, 0, 0, 0, 40);
  const std::vector<LtcFrame> decoded = transport_test::DecodeWithLibltc(track.samples, rate, fps);
  std::vector<int64_t> offsets;
  for (size_t i = 1; i < decoded.size() && i < track.frames.size(); ++i) {
    offsets.push_back(decoded[i].start - track.frames[i].start);
  }
  if (offsets.empty()) return 0;
  std::sort(offsets.begin(), offsets.end());
  return double(offsets[offsets.size() / 2]);
}

TEST(WriterToLibltc, EveryFrameDecodesConsecutivelyFromTheStart) {
  constexpr uint32_t kRate = 48000;
  for (const Rate& r : kRates) {
    SCOPED_TRACE(r.fps);
    LtcFrame start{1, 59, 58, 0, r.formatNumber == 2, 0};
    const int64_t k0 = FrameOfTime(start, r);
    TimecodeEngine* engine = MakeGenerator(kRate, r, k0, 0x4000);
    const int64_t origin = FrameStart(k0, kRate, r);
    std::vector<int16_t> samples;
    for (int p = 0; p < 420; ++p) Render(*engine, 512, samples);
    const std::vector<LtcFrame> decoded = transport_test::DecodeWithLibltc(samples, kRate, r.fps);
    const int expected = static_cast<int>(samples.size() / (kRate / r.fps)) - 1;
    ASSERT_GE(static_cast<int>(decoded.size()), expected);
    double worstStart = 0;
    const double bias = LibltcStartBias(kRate, r.fps);
    for (size_t i = 0; i < decoded.size(); ++i) {
      const LtcFrame want = TimeOfFrame(k0 + static_cast<int64_t>(i), r);
      EXPECT_EQ(FrameOfTime(decoded[i], r), k0 + static_cast<int64_t>(i)) << "frame " << i;
      EXPECT_EQ(decoded[i].hours * 10000 + decoded[i].minutes * 100 + decoded[i].seconds,
                want.hours * 10000 + want.minutes * 100 + want.seconds);
      EXPECT_EQ(decoded[i].dropFrame, r.formatNumber == 2);
      const double writerStart = double(FrameStart(k0 + static_cast<int64_t>(i), kRate, r) - origin);
      if (i > 0) worstStart = std::max(worstStart, std::fabs(double(decoded[i].start) - writerStart - bias));
    }
    // libltc's start positions are approximate (from the frame's end and its
    // bit periods); at 24 fps they move in steps of 3 samples with the bit
    // pattern, on either side of the true start.
    EXPECT_LE(worstStart, r.rateNumber == 0 ? 2.0 : 1.0);
    delete engine;
  }
}

TEST(WriterToReader, TheReaderLocksToTheGeneratorsDigits) {
  constexpr uint32_t kRate = 48000;
  const Rate r = kRates[3];
  const int64_t k0 = FrameOfTime({1, 59, 58, 0, false, 0}, r);
  TimecodeEngine* generator = MakeGenerator(kRate, r, k0, 0x4000);
  std::vector<int16_t> samples;
  for (int p = 0; p < 400; ++p) Render(*generator, 512, samples);
  std::vector<LtcFrame> frames;
  const int64_t origin = FrameStart(k0, kRate, r);
  for (int64_t k = k0; FrameStart(k, kRate, r) - origin < static_cast<int64_t>(samples.size()); ++k) {
    LtcFrame t = TimeOfFrame(k, r);
    t.start = FrameStart(k, kRate, r) - origin;
    frames.push_back(t);
  }
  TimecodeEngine* reader = MakeEngine(kRate, r);
  const ReadResult result = ReadTrack(*reader, samples, frames, kRate);
  EXPECT_TRUE(result.locked);
  EXPECT_TRUE(result.stayedLocked);
  EXPECT_GT(result.framesChecked, 60);
  EXPECT_EQ(result.firstMismatch, "");
  delete generator;
  delete reader;
}

// Two units generating at once, at different positions, rates and levels,
// each decode to their own consecutive frames at their own level: neither
// the frame number nor the edge table is shared between engines.
TEST(WriterToLibltc, TwoEnginesGenerateIndependently) {
  constexpr uint32_t kRate = 48000;
  const Rate ra = kRates[3], rb = kRates[1];
  const int64_t ka = FrameOfTime({10, 0, 0, 0, false, 0}, ra), kb = FrameOfTime({3, 21, 7, 12, false, 0}, rb);
  TimecodeEngine* a = MakeGenerator(kRate, ra, ka, 0x4000);
  TimecodeEngine* b = MakeGenerator(kRate, rb, kb, 0x10000);
  std::vector<int16_t> outA, outB;
  for (int p = 0; p < 200; ++p) {
    Render(*a, 512, outA);
    Render(*b, 512, outB);
    // A level change on one unit mid-stream touches only that unit.
    if (p == 100) b->SetOutputLevel(0x8000);
  }
  EXPECT_EQ(a->Writer().EdgeTable()[64], (0x4000 * 32767) >> 16);
  EXPECT_EQ(b->Writer().EdgeTable()[64], (0x8000 * 32767) >> 16);
  int peakA = 0;
  for (int16_t s : outA) peakA = std::max(peakA, std::abs(int(s)));
  EXPECT_EQ(peakA, 8192);  // a quarter of full scale
  const struct {
    const std::vector<int16_t>* samples;
    Rate rate;
    int64_t first;
  } units[] = {{&outA, ra, ka}, {&outB, rb, kb}};
  for (const auto& unit : units) {
    const std::vector<LtcFrame> decoded = transport_test::DecodeWithLibltc(*unit.samples, kRate, unit.rate.fps);
    ASSERT_GT(decoded.size(), 50u);
    for (size_t i = 0; i < decoded.size(); ++i) {
      ASSERT_EQ(FrameOfTime(decoded[i], unit.rate), unit.first + static_cast<int64_t>(i)) << "frame " << i;
    }
  }
  EXPECT_EQ(a->GeneratorFrame(), static_cast<uint32_t>(ka + 200 * 512 / 1600));
  delete a;
  delete b;
}

}  // namespace
