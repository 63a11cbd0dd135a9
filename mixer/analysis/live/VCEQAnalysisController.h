// The live analysis engine of one attached interface. It takes the
// two-channel analysis signal, runs it through its spectrum engine and hands
// the results to the views registered with it: up to four spectrum views
// (the EQ graphs' spectrum and spectrogram, the spectrum window), the
// oscilloscope, the XY scope, the phase view and a pitch-analysis kernel.
//
// Samples come from one of two sources, chosen right after construction:
//   0  hardware poll: a 0.05-s timer drains the device's analysis sample
//      packets (the effects-mixer interfaces);
//   1  stream: the stream listener pushes blocks into Process.
// Views register through VCEQAnalysisControllerClient and start or stop the
// analysis; a view is never owned. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/Timer.h"
#include "mixer/model/stream/StreamListener.h"

class DeviceControllerClient;
class GraphPane;
struct MeterBlockRecord;

namespace analysis {
class FFTProcessor;
class TunerKernel;
}  // namespace analysis

// What the controller reads and calls of a spectrum view (the EQ graph's
// spectrum display). Active = attached, display bits not 0 and shown.
class VCEQSpectrumClient {
 public:
  virtual ~VCEQSpectrumClient() = default;
  virtual GraphPane* GetAnalysisPane() = 0;
  virtual void AddSpectrogramRow(analysis::FFTProcessor& processor) = 0;
  virtual void UpdateSpectrumCurve(analysis::FFTProcessor& processor) = 0;

  bool fAnalysisShown = false;
  // Bit 1 the spectrum curve, bit 2 the spectrogram.
  uint32_t fDisplayBits = 0;
  // The spectra it asks for (1 left, 2 right, 4 maximum, 8 difference, 16 both).
  uint32_t fChannelBits = 1;
  bool fFrozen = false;
  bool fDirty = false;
};

// The oscilloscope and the XY scope.
class VCEQTraceClient {
 public:
  virtual ~VCEQTraceClient() = default;
  virtual void UpdateTrace(analysis::FFTProcessor& processor, uint32_t frames) = 0;
};

// The phase view.
class VCEQPhaseClient {
 public:
  virtual ~VCEQPhaseClient() = default;
  virtual void UpdatePlotData(analysis::FFTProcessor& processor, int32_t windows) = 0;
};

class VCEQAnalysisControllerClient {
 public:
  virtual ~VCEQAnalysisControllerClient() = default;
  virtual void SetSpectrumView1(VCEQSpectrumClient* view) = 0;
  virtual void SetSpectrumView2(VCEQSpectrumClient* view) = 0;
  virtual void SetSpectrumView3(VCEQSpectrumClient* view) = 0;
  virtual void SetSpectrumView4(VCEQSpectrumClient* view) = 0;
  virtual void SetScopeView(VCEQTraceClient* view) = 0;
  virtual void SetScopeViewXY(VCEQTraceClient* view) = 0;
  virtual void SetPhaseView(VCEQPhaseClient* view) = 0;
  virtual void SetTunerKernel(analysis::TunerKernel* kernel) = 0;
  virtual void SetRunning(bool running) = 0;
  virtual analysis::FFTProcessor* GetFFTProcessor() = 0;
};

class VCEQAnalysisController : public VCEQAnalysisControllerClient,
                               public StreamListener::AudioProcessor,
                               public Orvanta::Timer {
 public:
  static constexpr int kHardwarePoll = 0;
  static constexpr int kStream = 1;
  static constexpr uint32_t kPacketFrames = 64;
  static constexpr float kTimerInterval = 0.05f;
  // The smallest normal float: the reset value of the pending power spectrum.
  static constexpr float kPowerFloor = 1.1754944e-38f;

  explicit VCEQAnalysisController(DeviceControllerClient* owner);
  // Stops the analysis first (timer and stream), so that a stream listener
  // that outlives the controller never calls it.
  ~VCEQAnalysisController() override;
  VCEQAnalysisController(const VCEQAnalysisController&) = delete;
  VCEQAnalysisController& operator=(const VCEQAnalysisController&) = delete;

  void SetSpectrumView1(VCEQSpectrumClient* view) override { fSpectrum[0] = view; }
  void SetSpectrumView2(VCEQSpectrumClient* view) override { fSpectrum[1] = view; }
  void SetSpectrumView3(VCEQSpectrumClient* view) override { fSpectrum[2] = view; }
  void SetSpectrumView4(VCEQSpectrumClient* view) override { fSpectrum[3] = view; }
  void SetScopeView(VCEQTraceClient* view) override { fScope = view; }
  void SetScopeViewXY(VCEQTraceClient* view) override { fScopeXY = view; }
  void SetPhaseView(VCEQPhaseClient* view) override { fPhase = view; }
  void SetTunerKernel(analysis::TunerKernel* kernel) override { fTuner = kernel; }
  void SetRunning(bool running) override;
  analysis::FFTProcessor* GetFFTProcessor() override { return fProcessor.get(); }

  void SetSourceMode(int mode) { fSourceMode = mode; }
  int GetSourceMode() const { return fSourceMode; }
  bool IsRunning() const { return fRunning; }
  uint32_t GetProcessingBits() const { return fProcessingBits; }
  void SetStepFactor(int factor) { fStepFactor = factor > 0 ? factor : 1; }

  // One delivery of the stream listener (source mode 1): n frames of both
  // channels. Invalid channels are read as silence.
  void Process(float* left, float* right, bool leftValid, bool rightValid, int channels, int offset,
               int frames) override;
  // The same on two plain channel buffers.
  void ProcessSamples(const float* left, const float* right, int frames);
  // One tick of the hardware poll (source mode 0).
  void TimerFired() override;

  // Decodes a packet's samples: min(count / 3, 64) frames of signed 24-bit
  // big-endian samples, full scale +-1.0. Answers the frame count.
  static uint32_t DecodePacket(const MeterBlockRecord& packet, float* left, float* right);

  // The last delivery's counts and diagnostic text.
  uint32_t fLastFrames = 0;
  int32_t fLastWindows = 0;
  char fDiagnostic[128] = {};

 private:
  // Returns false (after stopping) when nothing keeps the analysis alive.
  bool BeginDelivery();
  void AfterWindow(bool perWindow);
  void Finish(uint32_t frames, int32_t windows);
  bool SpectrumActive(int index) const;
  void CallTuner(const float* left, const float* right, uint32_t frames, uint32_t offset);

  int fStepFactor = 1;
  std::unique_ptr<analysis::FFTProcessor> fProcessor;
  DeviceControllerClient* fOwner;
  VCEQSpectrumClient* fSpectrum[4] = {};
  VCEQTraceClient* fScope = nullptr;
  VCEQTraceClient* fScopeXY = nullptr;
  VCEQPhaseClient* fPhase = nullptr;
  analysis::TunerKernel* fTuner = nullptr;
  bool fRunning = false;
  int fSourceMode = kHardwarePoll;
  uint32_t fProcessingBits = 7;
  bool fPerWindow = false;
  float fLeft[kPacketFrames] = {};
  float fRight[kPacketFrames] = {};
  float* fLeftBuffer = fLeft;
  float* fRightBuffer = fRight;
  uint8_t fTunerStatus[8] = {};
};
