// The simulated unit's signal sources and what comes back: its timecode
// track read by libltc and by the driver's reader while the stream runs
// (as audio on an input, and as the edge words of its timecode input),
// a WAV file's channel, and a sine looped through a client, checked with
// numpy on the unit's captured WAV.
#include <gtest/gtest.h>
#include <ltc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/firewire/tests/StreamBench.h"
#include "hardware/firewire/SignalSources.h"
#include "platform/win32/clock.h"

namespace fw_test {
namespace {

TEST(UnitSignals, TheTimecodeTrackIsReadByLibltcFrameAfterFrame) {
  for (uint32_t fps : {24u, 25u, 30u}) {
    SCOPED_TRACE(fps);
    hardware::LtcSignal ltc(48000, fps, 0.5);
    LTCDecoder* decoder = ltc_decoder_create(48000 / static_cast<int>(fps), 32);
    std::vector<short> chunk(1000);
    std::vector<SMPTETimecode> times;
    for (uint64_t at = 0; at < 48000 * 3; at += chunk.size()) {
      for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = static_cast<short>(ltc.Sample(at + k) >> 8);
      ltc_decoder_write_s16(decoder, chunk.data(), chunk.size(), static_cast<ltc_off_t>(at));
      LTCFrameExt frame;
      while (ltc_decoder_read(decoder, &frame)) {
        SMPTETimecode t;
        ltc_frame_to_time(&t, &frame.ltc, 0);
        times.push_back(t);
      }
    }
    ltc_decoder_free(decoder);
    ASSERT_GT(times.size(), 3 * fps - 3);
    for (size_t i = 0; i < times.size(); ++i) {
      const int count = ((times[i].hours * 60 + times[i].mins) * 60 + times[i].secs) * static_cast<int>(fps) +
                        times[i].frame;
      EXPECT_EQ(count, 3600 * static_cast<int>(fps) + static_cast<int>(i)) << i;
    }
  }
}

void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

TEST(UnitSignals, AWavFilesChannelPlaysInALoopAndBadFilesSayWhy) {
  const std::string path = ::testing::TempDir() + "/source16.wav";
  std::string wav = "RIFF";
  PutLe(wav, 36 + 4 * 4, 4);
  wav += "WAVEfmt ";
  PutLe(wav, 16, 4), PutLe(wav, 1, 2), PutLe(wav, 2, 2), PutLe(wav, 48000, 4), PutLe(wav, 48000 * 4, 4);
  PutLe(wav, 4, 2), PutLe(wav, 16, 2);
  wav += "data";
  PutLe(wav, 16, 4);
  const int16_t frames[4][2] = {{1, 100}, {2, -200}, {3, 300}, {4, 32767}};
  for (auto& f : frames) PutLe(wav, static_cast<uint16_t>(f[0]), 2), PutLe(wav, static_cast<uint16_t>(f[1]), 2);
  std::ofstream(path, std::ios::binary) << wav;
  std::string error;
  auto right = hardware::WavSignal::Load(path, 1, &error);
  ASSERT_NE(right, nullptr) << error;
  EXPECT_EQ(right->Frames(), 4u);
  const int32_t expected[] = {100 * 256, -200 * 256, 300 * 256, 32767 * 256, 100 * 256};
  for (uint64_t k = 0; k < 5; ++k) EXPECT_EQ(right->Sample(k), expected[k]) << k;
  EXPECT_EQ(hardware::WavSignal::Load(path, 2, &error), nullptr);
  EXPECT_NE(error.find("no channel 2"), std::string::npos) << error;
  std::ofstream(path, std::ios::binary) << "RIFF1234WAVEjunk";
  EXPECT_EQ(hardware::WavSignal::Load(path, 0, &error), nullptr);
  EXPECT_EQ(hardware::WavSignal::Load(path + ".missing", 0, &error), nullptr);
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

// Runs a numpy script; its printed numbers.
bool RunNumpy(const std::string& script, std::vector<double>* numbers) {
  if (std::FILE* probe = std::fopen("/usr/bin/python3", "r")) std::fclose(probe);
  else return false;
  const std::string path = ::testing::TempDir() + "/firewire_check.py";
  std::ofstream(path) << script;
  std::FILE* pipe = popen(("/usr/bin/python3 " + path + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  std::string output;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  if (pclose(pipe) != 0) {
    ADD_FAILURE() << output;
    return false;
  }
  std::istringstream in(output);
  for (double v; in >> v;) numbers->push_back(v);
  return true;
}

class SignalStream : public StreamBench {};

TEST_F(SignalStream, ASineLoopedThroughTheClientComesBackAtItsFrequencyUnclipped) {
  Options o;
  o.sources = {"sine:1000:0.5"};
  ASSERT_TRUE(StartStream(o));
  const uint32_t frames = fEngine->GetFramesPerPeriod();
  ServePeriods(nullptr, [&](int32_t* out) {
    // The client monitors input 0 on output 0: the half just read.
    const int32_t* in = fHalves[fCurrentHalf].data();
    for (uint32_t f = 0; f < frames; ++f) out[(f / 16) * 8 * 16 + f % 16] = in[(f / 16) * 8 * 16 + f % 16];
  });
  ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000));
  Run(3000);
  const std::string wav = ::testing::TempDir() + "/loop.wav";
  std::string error;
  ASSERT_TRUE(fUnit->WriteCaptureWav(wav, &error)) << error;
  std::vector<double> r;
  std::ostringstream script;
  script << "import numpy as np, wave\n"
         << "w = wave.open('" << wav << "'); n = w.getnframes(); c = w.getnchannels(); rate = w.getframerate()\n"
         << "b = np.frombuffer(w.readframes(n), dtype=np.uint8).reshape(n, c, 3)[:, 0, :].astype(np.int32)\n"
         << "x = (b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)); x = np.where(x >= 1 << 23, x - (1 << 24), x)\n"
         << "x = x[rate:rate * 3] / float(1 << 23)\n"
         << "s = np.abs(np.fft.rfft(x * np.hanning(len(x)))); f = np.fft.rfftfreq(len(x), 1.0 / rate)\n"
         << "print(f[np.argmax(s)], np.max(np.abs(x)), np.sum(np.abs(x) >= 0.999), rate)\n";
  ASSERT_TRUE(RunNumpy(script.str(), &r));
  ASSERT_EQ(r.size(), 4u);
  EXPECT_NEAR(r[0], 1000.0, 1.0) << "the FFT's peak bin";
  EXPECT_NEAR(r[1], 0.5, 0.01) << "the level came back";
  EXPECT_EQ(r[2], 0.0) << "nothing clipped";
  EXPECT_EQ(r[3], 48000.0);
}

TEST_F(SignalStream, TimecodeOnAnInputLocksTheReaderWhileThePeriodIsMeasured) {
  TimecodeEngine timecode;
  timecode.SetSampleRate(48000);
  timecode.SetFormat(3, 3);  // 30 frames, non-drop
  timecode.SetReaderSource(1, TimecodeEngine::kAudio);
  fTimecode = &timecode;
  Options o;
  o.sources = {"counter", "ltc:30:0.5"};
  ASSERT_TRUE(StartStream(o));
  uint64_t rereads = 0, differing = 0;
  uint8_t digits[8] = {};
  ServePeriods([&](const int32_t*) {
    InputBufferFireWire* ring = fEngine->Input()->LastRing();
    // The timestamps are read by the measurement and the reader alike;
    // reading a frame's time twice gives the same time.
    const uint32_t p = ring->FirstDataPacket();
    const uint64_t before = ring->FrameTime(p, 0);
    ring->SoftwareTimecode();
    if (ring->FrameTime(p, 0) != before) ++differing;
    ++rereads;
    timecode.GetTimeDigits(true, digits);
  });
  ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000));
  Run(3000);
  EXPECT_GT(rereads, 100u);
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(timecode.Reader().State(), static_cast<uint32_t>(SMPTEReader::kLocked));
  // 01:00:0s:ff a few seconds in.
  EXPECT_EQ(digits[0] * 10 + digits[1], 1) << "hours";
  EXPECT_EQ(digits[2] * 10 + digits[3], 0) << "minutes";
  EXPECT_LE(digits[4] * 10 + digits[5], 5) << "seconds";
  fTimecode = nullptr;
}

// A unit whose frames carry the timecode edge word, with timecode on its
// timecode input: the receive ring's edge input (reader mode 0) locks the
// reader, which reads the times the unit encodes.
class EdgeWordStream : public StreamBench, public ::testing::WithParamInterface<uint32_t> {
 public:
  EdgeWordStream() { fProduct = GetParam(); }
};

TEST_P(EdgeWordStream, TheUnitsTimecodeInputLocksTheReaderThroughTheEdgeWords) {
  TimecodeEngine timecode;
  timecode.SetSampleRate(48000);
  timecode.SetFormat(3, 3);  // 30 frames, non-drop
  timecode.SetReaderSource(0, TimecodeEngine::kEdges);
  fTimecode = &timecode;
  Options o;
  o.sources = {"counter"};
  o.timecode = "ltc:30";
  ASSERT_TRUE(StartStream(o));
  uint8_t digits[8] = {};
  // Input 0 counts the unit's frames: the index of the period's last one.
  uint32_t lastFrame = 0;
  const uint32_t frames = fEngine->GetFramesPerPeriod();
  ServePeriods([&](const int32_t* half) {
    fEngine->Input()->LastRing()->SoftwareTimecode();
    timecode.GetTimeDigits(true, digits);
    const uint32_t f = frames - 1;
    lastFrame = static_cast<uint32_t>(half[(f / 16) * 8 * 16 + f % 16]) >> 8;
  });
  ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000));
  Run(3000);
  fTimecode = nullptr;
  EXPECT_EQ(timecode.Reader().State(), static_cast<uint32_t>(SMPTEReader::kLocked));
  EXPECT_GT(timecode.Reader().FramesDecoded(), 60u);
  EXPECT_EQ(digits[0] * 10 + digits[1], 1) << "hours";
  EXPECT_EQ(digits[2] * 10 + digits[3], 0) << "minutes";
  // The time read is the time the unit has sent, from 01:00:00:00 on (the
  // reader a frame or two and the ring a period behind).
  const double read = digits[4] * 10 + digits[5] + (digits[6] * 10 + digits[7]) / 30.0;
  EXPECT_NEAR(read, lastFrame / 48000.0, 0.15);
}

INSTANTIATE_TEST_SUITE_P(FormA, EdgeWordStream, ::testing::Values(9u, 15u));

}  // namespace
}  // namespace fw_test
