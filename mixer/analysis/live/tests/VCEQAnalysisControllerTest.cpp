// The analysis controller on the manual clock: the hardware poll's packets,
// the stream mode's steps and tuner chunks, which views are called when,
// and the engine state it resets.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <deque>
#include <vector>

#include "framework/app/tests/AppTestSupport.h"
#include "mixer/Source/Device/AnalysisSampleBlock.h"
#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/TunerKernel.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/device/MeterBlockRecord.h"
#include "mixer/model/stream/StreamListener.h"
#include "platform/asio/simdriver/SimulatedAsio.h"
#include "platform/win32/clock.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A core device that hands out queued analysis packets, then a count of 0.
class PacketCore : public BenchCoreDevice {
 public:
  void ReadAnalysisSamples(AnalysisSampleBlock* block) override {
    ++fReads;
    if (fPackets.empty()) {
      block->fCount = 0;
      return;
    }
    *block = fPackets.front();
    fPackets.pop_front();
  }
  // One packet of n frames of two functions of the frame index.
  void Queue(uint32_t frames, double (*left)(uint32_t), double (*right)(uint32_t), uint32_t first = 0) {
    AnalysisSampleBlock b{};
    b.fCount = frames * 3;
    for (uint32_t i = 0; i < frames && i < 64; ++i) {
      Put(b.fFirst + 3 * i, left(first + i));
      Put(b.fSecond + 3 * i, right(first + i));
    }
    fPackets.push_back(b);
  }
  static void Put(uint8_t* p, double v) {
    const int32_t s = static_cast<int32_t>(std::lround(std::clamp(v, -1.0, 0.9999998) * 8388608.0));
    p[0] = static_cast<uint8_t>((s >> 16) & 0xFF);
    p[1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    p[2] = static_cast<uint8_t>(s & 0xFF);
  }
  std::deque<AnalysisSampleBlock> fPackets;
  int fReads = 0;
};

class Owner : public DeviceControllerClient {
 public:
  Device* GetDevice() override { return fDevice; }
  void RefreshFromDevice() override {}
  Device* fDevice = nullptr;
};

class SpectrumClient : public VCEQSpectrumClient {
 public:
  GraphPane* GetAnalysisPane() override { return nullptr; }
  void AddSpectrogramRow(analysis::FFTProcessor&) override { ++fRows; }
  void UpdateSpectrumCurve(analysis::FFTProcessor&) override { ++fCurves; }
  int fRows = 0;
  int fCurves = 0;
};

class TraceClient : public VCEQTraceClient {
 public:
  void UpdateTrace(analysis::FFTProcessor&, uint32_t frames) override { fFrames.push_back(frames); }
  std::vector<uint32_t> fFrames;
};

class PhaseClient : public VCEQPhaseClient {
 public:
  void UpdatePlotData(analysis::FFTProcessor&, int32_t windows) override { fWindows.push_back(windows); }
  std::vector<int32_t> fWindows;
};

class ChunkTuner : public analysis::TunerKernel {
 public:
  ChunkTuner() : TunerKernel(48000.0f) {}
  struct Call {
    uint32_t frames, offset;
    uint8_t status1, status2;
  };
  void Process(const float* const*, uint32_t frames, uint32_t offset, const uint8_t* flags) override {
    fCalls.push_back({frames, offset, flags[1], flags[2]});
    // A kernel may write its status bytes; the controller clears them again.
    const_cast<uint8_t*>(flags)[1] = 1;
    const_cast<uint8_t*>(flags)[2] = 1;
  }
  bool IsRunning() const override { return true; }
  bool HasPitch() const override { return false; }
  bool IsLost() const override { return false; }
  bool IsSearching() const override { return false; }
  double GetPeriod() const override { return 0; }
  double GetSpread() const override { return 0; }
  std::vector<Call> fCalls;
};

double Silence(uint32_t) { return 0.0; }
double Sine1k(uint32_t i) { return 0.5 * std::sin(2 * kPi * 1000.0 * i / 48000.0); }

class VCEQAnalysisControllerTest : public Orvanta::testing::ManualClockTest {
 protected:
  void SetUp() override {
    fDevice = CreateBenchDevice(12);
    ASSERT_NE(fDevice, nullptr);
    fCore.LayOut(*fDevice);
    fDevice->SetCoreDevice(&fCore);
    fOwner.fDevice = fDevice.get();
    fController = std::make_unique<VCEQAnalysisController>(&fOwner);
  }
  void TearDown() override {
    fController.reset();
    fDevice->SetCoreDevice(nullptr);
  }
  void Tick() { Orvanta::testing::AdvanceAndPump(50); }
  std::vector<float> Tone(uint32_t n, double frequency, double amplitude, uint32_t first = 0) {
    std::vector<float> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<float>(amplitude * std::sin(2 * kPi * frequency * (first + i) / 48000.0));
    return v;
  }

  PacketCore fCore;
  std::unique_ptr<Device> fDevice;
  Owner fOwner;
  std::unique_ptr<VCEQAnalysisController> fController;
};

TEST_F(VCEQAnalysisControllerTest, PacketsDecodeAsSigned24BitBigEndian) {
  struct Case {
    uint32_t count;
    uint8_t bytes[3];
    uint32_t frames;
    float value;
  } cases[] = {
      {192, {0x7F, 0xFF, 0xFF}, 64, 0.99999988f},
      {384, {0x80, 0x00, 0x00}, 64, -1.0f},
      {3, {0x40, 0x00, 0x00}, 1, 0.5f},
      {2, {0x40, 0x00, 0x00}, 0, 0.0f},
      {31, {0xFF, 0xFF, 0xFF}, 10, -1.0f / 8388608.0f},
  };
  for (const Case& c : cases) {
    MeterBlockRecord packet{};
    packet.fCount = c.count;
    for (int ch = 0; ch < 2; ++ch) std::copy(c.bytes, c.bytes + 3, packet.fBlocks[ch]);
    float left[64] = {}, right[64] = {};
    EXPECT_EQ(VCEQAnalysisController::DecodePacket(packet, left, right), c.frames) << c.count;
    if (c.frames) {
      EXPECT_FLOAT_EQ(left[0], c.value) << c.count;
      EXPECT_FLOAT_EQ(right[0], c.value) << c.count;
    }
  }
}

// Every 0.05 s the poll drains the packets until one has a count of 0;
// each packet of 192 bytes is 64 frames.
TEST_F(VCEQAnalysisControllerTest, HardwarePollDrainsPacketsEveryFiftyMilliseconds) {
  TraceClient scope;
  fController->SetScopeView(&scope);
  fController->SetRunning(true);
  for (int i = 0; i < 3; ++i) fCore.Queue(64, Sine1k, Silence, 64 * i);
  Orvanta::testing::AdvanceAndPump(40);
  EXPECT_TRUE(scope.fFrames.empty());
  Orvanta::testing::AdvanceAndPump(10);
  ASSERT_EQ(scope.fFrames.size(), 1u);
  EXPECT_EQ(scope.fFrames[0], 192u);
  EXPECT_EQ(fCore.fReads, 4);
  EXPECT_EQ(fController->GetFFTProcessor()->writePos, 192u);
  // The samples arrived as decoded.
  EXPECT_NEAR(fController->GetFFTProcessor()->ringLeft[12], Sine1k(12), 1e-6);
  Tick();
  ASSERT_EQ(scope.fFrames.size(), 2u);
  EXPECT_EQ(scope.fFrames[1], 0u);
  EXPECT_EQ(fCore.fReads, 5);
  fController->SetRunning(false);
  Tick();
  EXPECT_EQ(scope.fFrames.size(), 2u);
}

// A spectrum view 4 alone keeps nothing alive: the first delivery stops.
TEST_F(VCEQAnalysisControllerTest, SpectrumView4AloneStopsAtTheFirstDelivery) {
  SpectrumClient fourth;
  fourth.fDisplayBits = 1;
  fourth.fAnalysisShown = true;
  fController->SetSpectrumView4(&fourth);
  fController->SetRunning(true);
  fCore.Queue(64, Sine1k, Sine1k);
  Tick();
  EXPECT_FALSE(fController->IsRunning());
  EXPECT_EQ(fCore.fReads, 0);
  Tick();
  EXPECT_EQ(fCore.fReads, 0);

  // The same view as view 1 keeps it going; a hidden or display-less one does not.
  struct Case {
    uint32_t bits;
    bool shown;
    bool alive;
  } cases[] = {{1, true, true}, {2, true, true}, {0, true, false}, {3, false, false}};
  for (const Case& c : cases) {
    SpectrumClient first;
    first.fDisplayBits = c.bits;
    first.fAnalysisShown = c.shown;
    fController->SetSpectrumView1(&first);
    fController->SetRunning(true);
    fController->ProcessSamples(Tone(64, 1000, 0.5).data(), Tone(64, 1000, 0.5).data(), 64);
    EXPECT_EQ(fController->IsRunning(), c.alive) << c.bits << " " << c.shown;
    fController->SetSpectrumView1(nullptr);
  }
}

// With the curve only, one curve update per delivery that completed a
// window; with a spectrogram, one row per completed window.
TEST_F(VCEQAnalysisControllerTest, CurveOncePerDeliveryRowsPerWindow) {
  fController->SetSourceMode(VCEQAnalysisController::kStream);
  SpectrumClient curve, both;
  curve.fDisplayBits = 1;
  curve.fAnalysisShown = true;
  curve.fChannelBits = 1;
  both.fDisplayBits = 3;
  both.fAnalysisShown = true;
  both.fChannelBits = 2;
  fController->SetSpectrumView1(&curve);
  fController->SetRunning(true);
  auto first = Tone(16384, 1000, 0.5);
  fController->ProcessSamples(first.data(), first.data(), 16384);
  EXPECT_EQ(fController->GetProcessingBits(), 1u);
  EXPECT_EQ(curve.fCurves, 1);
  EXPECT_EQ(curve.fRows, 0);
  auto more = Tone(4096, 1000, 0.5, 16384);
  fController->ProcessSamples(more.data(), more.data(), 4096);
  EXPECT_EQ(fController->fLastWindows, 4);
  EXPECT_EQ(curve.fCurves, 2);
  EXPECT_EQ(curve.fRows, 0);
  // A delivery that completes no window updates no curve.
  fController->ProcessSamples(more.data(), more.data(), 100);
  EXPECT_EQ(curve.fCurves, 2);

  fController->SetSpectrumView2(&both);
  fController->ProcessSamples(more.data(), more.data(), 4096);
  EXPECT_EQ(fController->GetProcessingBits(), 3u);
  // Per-window spectra are wanted now: every attached view gets the rows.
  EXPECT_EQ(both.fRows, 4);
  EXPECT_EQ(curve.fRows, 4);
  EXPECT_EQ(both.fCurves, 1);
  EXPECT_EQ(curve.fCurves, 3);
  // A frozen view keeps its curve.
  both.fFrozen = true;
  fController->ProcessSamples(more.data(), more.data(), 1024);
  EXPECT_EQ(both.fCurves, 1);
  EXPECT_EQ(curve.fCurves, 4);
}

// The pending power spectrum goes back to the smallest normal float after
// each delivery, the min/max record to 0; processing bit 8 fills the
// difference spectrum as right minus left.
TEST_F(VCEQAnalysisControllerTest, EngineStateAfterADelivery) {
  fController->SetSourceMode(VCEQAnalysisController::kStream);
  SpectrumClient view;
  view.fDisplayBits = 1;
  view.fAnalysisShown = true;
  view.fChannelBits = 4 | 8;
  fController->SetSpectrumView1(&view);
  fController->SetRunning(true);
  analysis::FFTProcessor& p = *fController->GetFFTProcessor();
  // Bin 341 exactly: 999.0234375 Hz.
  const double f = 341.0 * 48000.0 / 16384.0;
  auto left = Tone(16384, f, 1.0), right = Tone(16384, f, 0.5);
  fController->ProcessSamples(left.data(), right.data(), 16384);
  ASSERT_EQ(fController->fLastWindows, 1);
  for (uint32_t i = 0; i < 8192; i += 97) ASSERT_EQ(p.powerMax[i], FLT_MIN) << i;
  EXPECT_EQ(p.powerMax[341], FLT_MIN);
  for (float m : p.minMax) EXPECT_EQ(m, 0.0f);
  EXPECT_NEAR(p.spectrumSubtract[341], 20.0 * std::log10(0.5), 0.01);
  EXPECT_NEAR(p.spectrumSubtract[341], p.spectrumRight[341] - p.spectrumLeft[341], 1e-4);
  // A new start resets the held spectra to the floor.
  fController->SetRunning(false);
  fController->SetRunning(true);
  EXPECT_EQ(p.peakMax[341], -151.0f);
  EXPECT_EQ(p.writePos, 0u);
}

// 1500 frames in stream mode: two capture steps of 1024 and 476 frames,
// and 24 tuner chunks of at most 64 frames counted from the delivery.
TEST_F(VCEQAnalysisControllerTest, StreamDeliveryStepsAndTunerChunks) {
  fController->SetSourceMode(VCEQAnalysisController::kStream);
  ChunkTuner tuner;
  PhaseClient phase;
  fController->SetTunerKernel(&tuner);
  fController->SetPhaseView(&phase);
  fController->SetRunning(true);
  auto tone = Tone(1500, 440, 0.5);
  fController->ProcessSamples(tone.data(), tone.data(), 1500);
  EXPECT_EQ(fController->GetFFTProcessor()->writePos, 1500u);
  EXPECT_STREQ(fController->fDiagnostic,
               "num samples =  1500, num steps = 2, num windows processed = 0 numSteps != numWindows!\n");
  // The phase view asks for the maximum spectrum.
  EXPECT_EQ(fController->GetProcessingBits(), 4u);
  ASSERT_EQ(phase.fWindows.size(), 1u);
  EXPECT_EQ(phase.fWindows[0], 0);
  ASSERT_EQ(tuner.fCalls.size(), 24u);
  uint32_t total = 0;
  for (size_t i = 0; i < tuner.fCalls.size(); ++i) {
    EXPECT_EQ(tuner.fCalls[i].offset, 64u * i);
    EXPECT_EQ(tuner.fCalls[i].frames, i < 23 ? 64u : 28u);
    EXPECT_EQ(tuner.fCalls[i].status1, 0);
    EXPECT_EQ(tuner.fCalls[i].status2, 0);
    total += tuner.fCalls[i].frames;
  }
  EXPECT_EQ(total, 1500u);
  // Invalid channels through the listener's interface are analysed as silence.
  std::vector<float> junk(64, 0.75f);
  fController->Process(junk.data(), junk.data(), true, false, 2, 0, 64);
  EXPECT_EQ(fController->GetFFTProcessor()->ringRight[1500 + 10], 0.0f);
  EXPECT_EQ(fController->GetFFTProcessor()->ringLeft[1500 + 10], 0.75f);
}

// The hardware poll feeds the tuner each packet; a controller destroyed
// while polling leaves no timer behind.
TEST_F(VCEQAnalysisControllerTest, PollFeedsTheTunerAndDestructionStopsTheTimer) {
  ChunkTuner tuner;
  fController->SetTunerKernel(&tuner);
  fController->SetRunning(true);
  fCore.Queue(64, Sine1k, Sine1k);
  fCore.Queue(10, Sine1k, Sine1k);
  Tick();
  ASSERT_EQ(tuner.fCalls.size(), 2u);
  EXPECT_EQ(tuner.fCalls[0].frames, 64u);
  EXPECT_EQ(tuner.fCalls[1].frames, 10u);
  fController.reset();
  const int reads = fCore.fReads;
  Tick();
  Tick();
  EXPECT_EQ(fCore.fReads, reads);
}

// The stream mode's owner: the device and its stream listener.
class StreamOwner : public Owner {
 public:
  StreamListener* GetStreamListener() override { return fListener; }
  StreamListener* fListener = nullptr;
};

// A controller in stream mode that goes away closes the stream and lets the
// listener go, so a listener that outlives it never calls it: the blocks the
// driver delivers afterwards reach nobody.
TEST_F(VCEQAnalysisControllerTest, DestructionClosesTheStreamAndLetsTheListenerGo) {
  ASSERT_TRUE(platform::asio::InstallSimulatedDriver(ZARN_AUDIO_ASIO_MODULE));
  StreamListener listener(fDevice.get());
  ASSERT_FALSE(listener.DriverList().empty());
  StreamOwner owner;
  owner.fDevice = fDevice.get();
  owner.fListener = &listener;
  auto controller = std::make_unique<VCEQAnalysisController>(&owner);
  controller->SetSourceMode(VCEQAnalysisController::kStream);
  TraceClient scope;
  controller->SetScopeView(&scope);
  controller->SetRunning(true);
  ASSERT_EQ(listener.State(), 4) << "the stream runs";
  // Two buffer switches of the driver: the blocks reach the controller.
  auto switches = [&](int count) {
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    platform::Clock::AdvanceMs(count * listener.BufferSize() * 1000 / 48000 + 1);
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  };
  switches(2);
  listener.TimerFired();
  ASSERT_EQ(scope.fFrames.size(), 1u);
  EXPECT_GE(scope.fFrames[0], 2u * static_cast<uint32_t>(listener.BufferSize()));
  EXPECT_EQ(controller->GetFFTProcessor()->writePos, scope.fFrames[0]);
  // More blocks wait in the rings when the controller goes.
  switches(2);
  controller.reset();
  EXPECT_EQ(listener.State(), 0) << "the stream is closed";
  listener.TimerFired();
  EXPECT_EQ(scope.fFrames.size(), 1u);
}

}  // namespace
