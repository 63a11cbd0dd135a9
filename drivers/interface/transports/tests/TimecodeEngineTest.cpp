// The timecode engine's settings and generator, and the writer's digits,
// levels and edge events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "drivers/interface/transports/SMPTEWriter.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/tests/TransportTestSupport.h"

namespace {

using transport_test::ArrayOutputBuffer;

TEST(TimecodeEngine, OnlyTheListedFormatCombinationsAreTaken) {
  const struct {
    uint32_t rate, format;
    bool taken;
  } cases[] = {{0, 0, true},  {4, 0, true},  {1, 1, true},  {2, 2, true},  {2, 3, true},  {3, 2, true},
               {3, 0, false}, {1, 0, false}, {0, 1, false}, {2, 1, false}, {4, 2, false}, {5, 0, false},
               {0, 4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate * 10 + c.format);
    TimecodeEngine* engine = new (std::nothrow) TimecodeEngine;
    engine->StartGenerator(100);
    engine->ApplySettings();
    EXPECT_FALSE(engine->SettingsPending());
    engine->SetFormat(c.rate, c.format);
    EXPECT_EQ(engine->SettingsPending(), c.taken);
    EXPECT_EQ(engine->RateNumber(), c.taken ? c.rate : 3u);
    EXPECT_EQ(engine->FormatNumber(), c.taken ? c.format : 3u);
    EXPECT_EQ(engine->DropFrame(), c.taken && c.format == 2);
    // A change stops the generator; an ignored one leaves it.
    EXPECT_EQ(engine->IsGeneratorActive(), !c.taken);
    delete engine;
  }
}

TEST(TimecodeEngine, SettingsMarkChangesAndApplyFreewheelLengths) {
  TimecodeEngine* engine = new (std::nothrow) TimecodeEngine;
  EXPECT_EQ(engine->SampleRate(), 44100u);
  EXPECT_TRUE(engine->SettingsPending());
  EXPECT_EQ(engine->StateClass(), 0u);
  engine->ApplySettings();
  EXPECT_FALSE(engine->SettingsPending());
  // Setters that only store.
  engine->SetOutputLevel(0x8000);
  engine->SetReaderSource(3, TimecodeEngine::kAudio);
  engine->SetWriterDestination(5, TimecodeEngine::kEdges);
  engine->SetGenerationMode(1);
  engine->SetChasePosition(77);
  EXPECT_FALSE(engine->SettingsPending());
  EXPECT_EQ(engine->ReaderChannel(), 3u);
  EXPECT_EQ(engine->WriterMode(), TimecodeEngine::kEdges);
  engine->SetSampleRate(96000);
  EXPECT_TRUE(engine->SettingsPending());
  engine->ApplySettings();
  EXPECT_EQ(engine->Multiplier(), 2u);
  EXPECT_EQ(engine->Reader().BaseRate(), 48000u);
  engine->StartGenerator(5);
  engine->ResetDefaults();
  EXPECT_FALSE(engine->IsGeneratorActive());
  EXPECT_EQ(engine->GenerationMode(), 0u);
  EXPECT_EQ(engine->RateNumber(), 3u);
  EXPECT_TRUE(engine->SettingsPending());
  delete engine;
}

// The digits of every frame of an hour of 29.97 drop-frame follow one
// another: numbers 0 and 1 are skipped at each minute but every tenth.
TEST(SMPTEWriter, DropFrameSkipsTwoNumbersAtEveryMinuteButTheTenth) {
  SMPTEWriter writer;
  writer.SetRate(48000, 1);
  writer.SetFrameRate(30000, 2997, true);
  writer.Start(0);
  int h = 0, m = 0, s = 0, f = 0;
  int skippedMinutes = 0;
  for (uint32_t k = 0; k < 107'892 + 10; ++k) {
    writer.SetFrame(k);
    const uint8_t* d = writer.Digits();
    const int dh = d[0] * 10 + d[1], dm = d[2] * 10 + d[3], ds = d[4] * 10 + d[5], df = d[6] * 10 + d[7];
    ASSERT_EQ(dh * 1000000 + dm * 10000 + ds * 100 + df, h * 1000000 + m * 10000 + s * 100 + f) << k;
    // The frame bytes carry the same digits and the drop-frame flag.
    ASSERT_EQ(writer.FrameBytes()[1], d[6] + 4);
    if (++f == 30) {
      f = 0;
      if (++s == 60) {
        s = 0;
        if (++m == 60) m = 0, ++h;
        if (m % 10 != 0) {
          f = 2;
          ++skippedMinutes;
        }
      }
    }
  }
  EXPECT_EQ(skippedMinutes, 54);
  EXPECT_EQ(h, 1);
}

// Renders n output frames of the waveform writer.
std::vector<int16_t> Waveform(TimecodeEngine& engine, int32_t frames) {
  ArrayOutputBuffer buffer(8, frames, 1);
  engine.RunWriter(&buffer, frames);
  std::vector<int16_t> out;
  for (int32_t j = 0; j < frames; ++j) out.push_back(buffer.Sample16(j, 0));
  return out;
}

TEST(TimecodeEngine, TheGeneratorWrapsAtMidnight) {
  const struct {
    uint32_t rate, format, lastFrame;
  } cases[] = {{3, 3, 144 * 18000 - 1}, {2, 2, 144 * 17982 - 1}, {1, 1, 144 * 15000 - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    TimecodeEngine* engine = new (std::nothrow) TimecodeEngine;
    engine->SetSampleRate(48000);
    engine->SetFormat(c.rate, c.format);
    engine->SetWriterDestination(0, TimecodeEngine::kAudio);
    const uint32_t times1001[] = {24024, 25025, 30000, 30030};
    engine->StartGenerator(int64_t{c.lastFrame} * 48000 * 1001 / times1001[c.rate]);
    Waveform(*engine, 16);
    ASSERT_EQ(engine->GeneratorFrame(), c.lastFrame);
    uint8_t digits[8];
    engine->GetTimeDigits(false, digits);
    EXPECT_EQ(digits[0] * 10 + digits[1], 23);
    EXPECT_EQ(digits[2] * 10 + digits[3], 59);
    EXPECT_EQ(digits[4] * 10 + digits[5], 59);
    EXPECT_EQ(digits[6] * 10 + digits[7], c.rate == 1 ? 24 : 29);
    Waveform(*engine, 2000);  // more than one frame
    EXPECT_EQ(engine->GeneratorFrame(), 0u);
    engine->GetTimeDigits(false, digits);
    for (uint8_t digit : digits) EXPECT_EQ(digit, 0);
    delete engine;
  }
}

TEST(TimecodeEngine, LevelZeroWritesSilenceWhileTheBitsRunOn) {
  TimecodeEngine* engine = new (std::nothrow) TimecodeEngine;
  engine->SetSampleRate(48000);
  engine->SetWriterDestination(0, TimecodeEngine::kAudio);
  engine->SetOutputLevel(0);
  engine->StartGenerator(0);
  const std::vector<int16_t> silent = Waveform(*engine, 4800);
  for (int16_t s : silent) ASSERT_EQ(s, 0);
  // Three frames of 1600 samples; the number moves on as a frame's last bit
  // begins (sample 4780).
  EXPECT_EQ(engine->GeneratorFrame(), 3u);
  // The same run at full level is not silent, and ends in the same frame.
  TimecodeEngine* loud = new (std::nothrow) TimecodeEngine;
  loud->SetSampleRate(48000);
  loud->SetWriterDestination(0, TimecodeEngine::kAudio);
  loud->SetOutputLevel(0x10000);
  loud->StartGenerator(0);
  const std::vector<int16_t> signal = Waveform(*loud, 4800);
  EXPECT_EQ(*std::max_element(signal.begin(), signal.end()), 32767);
  EXPECT_EQ(loud->GeneratorFrame(), engine->GeneratorFrame());
  EXPECT_EQ(loud->Writer().BitIndex(), engine->Writer().BitIndex());
  delete engine;
  delete loud;
}

TEST(TimecodeEngine, ChaseModeRestartsTheGeneratorSevenPacketsAway) {
  TimecodeEngine* engine = new (std::nothrow) TimecodeEngine;
  engine->SetSampleRate(48000);
  engine->SetWriterDestination(0, TimecodeEngine::kAudio);
  engine->SetGenerationMode(1);
  ArrayOutputBuffer buffer(8, 512, 1);
  // No sync yet: nothing starts.
  engine->SetChasePosition(10'000);
  engine->RunWriter(&buffer, 512);
  EXPECT_FALSE(engine->IsGeneratorActive());
  engine->SetSyncState(1);
  engine->RunWriter(&buffer, 512);
  EXPECT_TRUE(engine->IsRunning());
  EXPECT_EQ(engine->GeneratorPosition(), 10'512);
  // Following the chase position: the generator advances by the period.
  engine->SetChasePosition(10'512);
  engine->RunWriter(&buffer, 512);
  EXPECT_EQ(engine->GeneratorPosition(), 11'024);
  // 55 frames away (less than 7 packets of 8): it runs on.
  engine->SetChasePosition(11'024 + 55);
  engine->RunWriter(&buffer, 512);
  EXPECT_EQ(engine->GeneratorPosition(), 11'536);
  // 7 packets away, either way: restarted at chase + n in the same period.
  for (int64_t away : {56, -56, 4000}) {
    SCOPED_TRACE(away);
    const int64_t chase = engine->GeneratorPosition() + away;
    engine->SetChasePosition(chase);
    engine->RunWriter(&buffer, 512);
    EXPECT_TRUE(engine->IsRunning());
    EXPECT_EQ(engine->GeneratorPosition(), chase + 512);
  }
  // Lost sync stops it.
  engine->SetSyncState(2);
  engine->RunWriter(&buffer, 512);
  EXPECT_FALSE(engine->IsRunning());
  delete engine;
}

TEST(TimecodeEngine, EdgeWriterMarksEveryBitBoundaryAndTheMiddleOfOnes) {
  TimecodeEngine* engine = new (std::nothrow) TimecodeEngine;
  engine->SetSampleRate(48000);
  engine->SetWriterDestination(0, TimecodeEngine::kEdges);
  engine->StartGenerator(0);
  // One event slot per output frame at byte 2; 0xEE marks an untouched slot.
  ArrayOutputBuffer buffer(8, 1600, 1);
  buffer.SetEventScale(0x1000000);
  engine->RunWriter(&buffer, 1600);  // exactly frame 0 at 30 fps
  int events = 0;
  bool level = false;
  for (int j = 0; j < 1600; ++j) {
    const uint8_t* at = buffer.bytes.data() + j * 4 + 2;
    if (at[0] == 0xEE && at[1] == 0xEE) continue;
    const uint16_t word = static_cast<uint16_t>(at[0] | (at[1] << 8));
    ASSERT_EQ(word & 0x1000, 0x1000);
    ASSERT_LE(word & 0x0FFF, 512u - 3);
    // Each event flips the level.
    level = !level;
    ASSERT_EQ((word & 0x2000) != 0, level) << j;
    ++events;
  }
  // Frame 00:00:00:00: all digits 0, so its ones are the sync word's 13.
  EXPECT_EQ(events, 80 + 13);
  delete engine;
}

}  // namespace

namespace {

// The edge writer's events, turned into interface-detected edges with bus
// times and fed back through EdgeInput, lock the reader to the generator:
// at the base rate and at twice it, where only the first edge of each
// base-rate sample is taken.
TEST(TimecodeEngine, EdgeEventsReadBackThroughEdgeInputLock) {
  for (uint32_t rate : {48000u, 96000u}) {
    SCOPED_TRACE(rate);
    TimecodeEngine* generator = new (std::nothrow) TimecodeEngine;
    generator->SetSampleRate(rate);
    generator->SetWriterDestination(0, TimecodeEngine::kEdges);
    generator->StartGenerator(int64_t{rate} * 3600);  // 01:00:00:00
    TimecodeEngine* reader = new (std::nothrow) TimecodeEngine;
    reader->SetSampleRate(rate);
    reader->SetReaderSource(0, TimecodeEngine::kEdges);
    reader->ApplySettings();
    const uint32_t step = transport_test::SampleStep(rate);
    const uint32_t multiplier = reader->Multiplier();
    bool locked = false;
    uint64_t sample = 0;
    for (int period = 0; period < static_cast<int>(rate * 3 / 512); ++period) {
      ArrayOutputBuffer buffer(8, 512, 1);
      buffer.SetEventScale(static_cast<int32_t>(step));
      generator->RunWriter(&buffer, 512);
      for (int32_t j = 0; j < 512; ++j, ++sample) {
        const uint8_t* at = buffer.bytes.data() + j * 4 + 2;
        if (!(at[0] == 0xEE && at[1] == 0xEE)) {
          const uint32_t position = (at[0] | (at[1] << 8)) & 0x0FFF;
          // The time of the base-rate sample this stream sample belongs to.
          const uint32_t word = transport_test::BusWordOfSample(sample - sample % multiplier, rate);
          reader->EdgeInput(position, word & 0x01FFF000u, (word & 0xFFFu) << 16, step);
        }
        reader->CountSample(false);
      }
      locked |= reader->Reader().State() == SMPTEReader::kLocked;
    }
    EXPECT_TRUE(locked);
    EXPECT_EQ(reader->Reader().State(), SMPTEReader::kLocked);
    uint8_t digits[8];
    reader->GetTimeDigits(true, digits);
    EXPECT_EQ(digits[0] * 10 + digits[1], 1);
    EXPECT_EQ(digits[2] * 10 + digits[3], 0);
    EXPECT_EQ(digits[4] * 10 + digits[5], 2);
    // The reader's count runs at the base rate; its position at the stream rate.
    EXPECT_NEAR(double(reader->SamplePosition()), double(rate) * 3603, rate / 10.0);
    delete generator;
    delete reader;
  }
}

}  // namespace
