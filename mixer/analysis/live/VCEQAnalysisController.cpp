#include "mixer/analysis/live/VCEQAnalysisController.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/TunerKernel.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/dsp/Dsp.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/device/MeterBlockRecord.h"

using analysis::FFTProcessor;
using analysis::StereoSamples;

VCEQAnalysisController::VCEQAnalysisController(DeviceControllerClient* owner)
    : fProcessor(std::make_unique<FFTProcessor>()), fOwner(owner) {}

VCEQAnalysisController::~VCEQAnalysisController() {
  SetRunning(false);
  Stop();
}

void VCEQAnalysisController::SetRunning(bool running) {
  if (running) {
    if (!fRunning) {
      fProcessor->ResetCapture();
      fProcessor->ResetPeaks();
    }
    fRunning = true;
    if (fSourceMode == kHardwarePoll) {
      SetInterval(kTimerInterval);
      Start(false);
    } else if (StreamListener* listener = fOwner ? fOwner->GetStreamListener() : nullptr) {
      listener->SetAudioProcessor(this);
      listener->Open(listener->CurrentDriver());
    }
    return;
  }
  const bool wasRunning = fRunning;
  fRunning = false;
  Stop();
  if (fSourceMode == kStream && wasRunning) {
    if (StreamListener* listener = fOwner ? fOwner->GetStreamListener() : nullptr) {
      listener->Close();
      listener->SetAudioProcessor(nullptr);
    }
  }
}

bool VCEQAnalysisController::SpectrumActive(int index) const {
  const VCEQSpectrumClient* view = fSpectrum[index];
  return view && view->fDisplayBits != 0 && view->fAnalysisShown;
}

bool VCEQAnalysisController::BeginDelivery() {
  const bool alive = SpectrumActive(0) || SpectrumActive(1) || SpectrumActive(2) || fScope || fScopeXY ||
                     fPhase || fTuner;
  if (!alive) {
    SetRunning(false);
    return false;
  }
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i)
    if (SpectrumActive(i)) bits |= fSpectrum[i]->fChannelBits;
  if (fPhase) bits |= analysis::kAnalysisMax;
  fProcessingBits = bits;
  fPerWindow = fPhase != nullptr;
  for (int i = 0; i < 3; ++i)
    if (fSpectrum[i] && (fSpectrum[i]->fDisplayBits & 2)) fPerWindow = true;
  return true;
}

void VCEQAnalysisController::AfterWindow(bool perWindow) {
  FFTProcessor& p = *fProcessor;
  p.SpectrumToLog();
  p.UpdatePeakHold();
  if (fProcessingBits & analysis::kAnalysisSubtract)
    DspSub(p.spectrumLeft, p.spectrumRight, p.spectrumSubtract, FFTProcessor::kBins);
  if (!perWindow) return;
  for (VCEQSpectrumClient* view : fSpectrum)
    if (view) view->AddSpectrogramRow(p);
  DspSet(kPowerFloor, p.powerMax, FFTProcessor::kBins);
}

void VCEQAnalysisController::CallTuner(const float* left, const float* right, uint32_t frames,
                                       uint32_t offset) {
  fTunerStatus[1] = 0;
  fTunerStatus[2] = 0;
  const float* channels[2] = {left, right};
  fTuner->Process(channels, frames, offset, fTunerStatus);
}

uint32_t VCEQAnalysisController::DecodePacket(const MeterBlockRecord& packet, float* left, float* right) {
  uint32_t frames = packet.fCount / 3;
  if (frames > kPacketFrames) frames = kPacketFrames;
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      const uint8_t* b = packet.fBlocks[c] + 3 * i;
      const int32_t word = static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8));
      (c == 0 ? left : right)[i] = static_cast<float>(word * 4.656612873077393e-10);
    }
  }
  return frames;
}

void VCEQAnalysisController::TimerFired() {
  try {
    if (!BeginDelivery()) return;
    Device* device = fOwner ? fOwner->GetDevice() : nullptr;
    const uint32_t step = 1024u * static_cast<uint32_t>(fStepFactor);
    uint32_t frames = 0;
    int32_t windows = 0;
    MeterBlockRecord packet{};
    if (device) device->ReadMeterBlock(packet);
    while (packet.fCount != 0) {
      const uint32_t n = DecodePacket(packet, fLeftBuffer, fRightBuffer);
      frames += n;
      const int32_t done = fProcessor->CaptureBlock(StereoSamples{fLeftBuffer, fRightBuffer}, fProcessingBits, 0, n, step);
      windows += done;
      if (done > 0 && fPerWindow) AfterWindow(true);
      if (fTuner) CallTuner(fLeftBuffer, fRightBuffer, n, 0);
      packet = MeterBlockRecord{};
      // The device may have gone meanwhile: a missing one ends the tick.
      device = fOwner ? fOwner->GetDevice() : nullptr;
      if (device) device->ReadMeterBlock(packet);
    }
    Finish(frames, windows);
  } catch (...) {
    // A failing tick ends without further effect.
  }
}

void VCEQAnalysisController::Process(float* left, float* right, bool leftValid, bool rightValid, int /*channels*/,
                                     int offset, int frames) {
  if (frames <= 0 || !left || !right) return;
  if (leftValid && rightValid) {
    ProcessSamples(left + offset, right + offset, frames);
    return;
  }
  // An unusable channel is analysed as silence.
  std::vector<float> silence(static_cast<size_t>(frames), 0.0f);
  ProcessSamples(leftValid ? left + offset : silence.data(), rightValid ? right + offset : silence.data(), frames);
}

void VCEQAnalysisController::ProcessSamples(const float* left, const float* right, int frames) {
  if (frames <= 0 || !left || !right) return;
  if (!BeginDelivery()) return;
  const uint32_t n = static_cast<uint32_t>(frames);
  const uint32_t step = 1024u * static_cast<uint32_t>(fStepFactor);
  const uint32_t steps = static_cast<uint32_t>(std::ceil(static_cast<float>(n) / static_cast<float>(step)));
  int32_t windows = 0;
  uint32_t remaining = n;
  for (uint32_t s = 0; s < steps; ++s) {
    const uint32_t count = remaining < step ? remaining : step;
    const int32_t done = fProcessor->CaptureBlock(StereoSamples{left, right}, fProcessingBits, s * step, count, step);
    remaining -= count;
    windows += done;
    if (done > 0 && fPerWindow) AfterWindow(true);
  }
  if (fTuner) {
    // The tuner chunks count from the delivery's own frame count.
    const uint32_t chunks = static_cast<uint32_t>(std::ceil(n * 0.015625));
    uint32_t left64 = n;
    for (uint32_t i = 0; i < chunks; ++i) {
      const uint32_t count = left64 < 64 ? left64 : 64;
      CallTuner(left, right, count, 64 * i);
      left64 -= count;
    }
  }
  std::snprintf(fDiagnostic, sizeof fDiagnostic, "num samples = %5d, num steps = %d, num windows processed = %d %s\n",
                frames, static_cast<int>(steps), static_cast<int>(windows),
                static_cast<int32_t>(steps) != windows ? "numSteps != numWindows!" : "");
  Finish(n, windows);
}

void VCEQAnalysisController::Finish(uint32_t frames, int32_t windows) {
  fLastFrames = frames;
  fLastWindows = windows;
  FFTProcessor& p = *fProcessor;
  if (!fPerWindow) AfterWindow(false);
  if (fScopeXY || fPhase) p.ComputeStatistics();
  for (VCEQSpectrumClient* view : fSpectrum) {
    if (!view) continue;
    if ((view->fDisplayBits & 1) && windows > 0 && !view->fFrozen) view->UpdateSpectrumCurve(p);
    if (view->fDirty)
      if (GraphPane* pane = view->GetAnalysisPane()) pane->Changed();
    view->fDirty = false;
  }
  if (fScope) fScope->UpdateTrace(p, frames);
  if (fScopeXY) fScopeXY->UpdateTrace(p, frames);
  if (fPhase) fPhase->UpdatePlotData(p, windows);
  if (!fPerWindow) DspSet(kPowerFloor, p.powerMax, FFTProcessor::kBins);
  std::memset(p.minMax, 0, sizeof p.minMax);
}
