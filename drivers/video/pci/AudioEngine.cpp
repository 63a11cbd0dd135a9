#include "drivers/video/pci/AudioEngine.h"

#include <algorithm>
#include <cstring>

#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/RecursiveLock.h"

namespace pcivideo {

namespace {

constexpr ULONG kRingTag = ZarnPoolTag("ZARN");

uint64_t Milliseconds() { return KeQueryInterruptTime() / 10'000; }

void Sleep(uint64_t ms) {
  LARGE_INTEGER t;
  t.QuadPart = -static_cast<LONGLONG>(ms) * 10'000;
  KeDelayExecutionThread(KernelMode, FALSE, &t);
}

uint8_t LevelCode(uint32_t v) {
  if (v == 0) return 0;
  if (v < 8) return 1;
  if (v < 64) return 2;
  if (v < 114) return 3;
  return 4;
}

}  // namespace

AudioEngine::~AudioEngine() {
  if (fInputMdl) IoFreeMdl(fInputMdl);
  if (fOutputMdl) IoFreeMdl(fOutputMdl);
  if (fInputRing) ExFreePool(fInputRing);
  if (fOutputRing) ExFreePool(fOutputRing);
  if (fMeters) ExFreePool(fMeters);
  if (fDevice) fDevice->Release();
}

bool AudioEngine::Init(PCIVideoDevice* device, ULONG transferSize, RecursiveLock* commandLock,
                       RecursiveLock* statusLock) {
  fDevice = device;
  fDevice->Retain();
  fCommandLock = commandLock;
  fStatusLock = statusLock;
  fSafety = (std::max<ULONG>(512, transferSize) + 47) / 48;
  return true;
}

uint32_t AudioEngine::CurrentRate() const { return fDevice ? fDevice->SampleRate() : 48000; }

void AudioEngine::ComputeLatencies() {
  fInputLatency = 2 * fSafety;
  fOutputLatency = CurrentRate() * 5 / 1000 + 2 * fSafety;
}

bool AudioEngine::AllocateBuffers() {
  fInputRing = static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPoolNx, kInputRingBytes, kRingTag));
  fOutputRing = static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPoolNx, kOutputRingBytes, kRingTag));
  if (!fInputRing || !fOutputRing) return false;
  std::memset(fInputRing, 0, kInputRingBytes);
  std::memset(fOutputRing, 0, kOutputRingBytes);
  fInputMdl = IoAllocateMdl(fInputRing, kInputRingBytes, FALSE, FALSE, nullptr);
  fOutputMdl = IoAllocateMdl(fOutputRing, kOutputRingBytes, FALSE, FALSE, nullptr);
  if (!fInputMdl || !fOutputMdl) return false;
  MmBuildMdlForNonPagedPool(fInputMdl);
  MmBuildMdlForNonPagedPool(fOutputMdl);
  ComputeLatencies();
  if (fDevice->HasMeters()) {
    fMeters = static_cast<MeterBlock*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(MeterBlock), kRingTag));
    if (!fMeters) return false;
    std::memset(fMeters, 0, sizeof(MeterBlock));
  }
  return true;
}

bool AudioEngine::RateMayChange() {
  LockHolder status(*fStatusLock);
  return std::all_of(fClients.begin(), fClients.end(), [](AudioEngineClient* c) { return c->MayChangeRate(); });
}

NTSTATUS AudioEngine::AddClient(AudioEngineClient* client) {
  LockHolder command(*fCommandLock);
  if (std::find(fClients.begin(), fClients.end(), client) == fClients.end()) {
    LockHolder status(*fStatusLock);
    fClients.push_back(client);
  }
  if (!fRunning) return PerformAudioEngineStart();
  return STATUS_SUCCESS;
}

void AudioEngine::RemoveClient(AudioEngineClient* client) {
  LockHolder command(*fCommandLock);
  auto it = std::find(fClients.begin(), fClients.end(), client);
  if (it == fClients.end()) return;
  {
    LockHolder status(*fStatusLock);
    fClients.erase(it);
  }
  if (fRunning && fClients.empty() && !fMetersHeld) PerformAudioEngineStop();
}

NTSTATUS AudioEngine::PerformAudioEngineStart() {
  LockHolder command(*fCommandLock);
  NTSTATUS status = fDevice->WaitUntilReady();
  if (!NT_SUCCESS(status)) return status;
  if (WaitForClock(false) && !fRingDmaRunning) {
    status = StartDMA();
    if (!NT_SUCCESS(status)) {
      fResynchronising = false;
      return status;
    }
  }
  // Above 48 kHz the card counts the period in frames of the base rate.
  const uint32_t period = CurrentRate() > 48000 ? kPeriod / 2 : kPeriod;
  status = fDevice->SetAudioPeriod(period);
  if (!NT_SUCCESS(status)) return status;
  fGivenPeriod = period;
  fRunning = true;
  fStarting = true;
  if (fMeters) {
    fMeterCountdown = 0;
    fMeterCountdown += CurrentRate() * 35 / 1000;
  }
  LARGE_INTEGER timeout;
  timeout.QuadPart = -100 * 10'000;
  fCommandLock->WaitDropped(fDevice->AudioRunningEvent(), &timeout);
  {
    LockHolder hold(*fStatusLock);
    fStarting = false;
  }
  return STATUS_SUCCESS;
}

NTSTATUS AudioEngine::PerformAudioEngineStop() {
  LockHolder command(*fCommandLock);
  NTSTATUS status = fDevice->WaitUntilReady();
  if (!NT_SUCCESS(status)) return status;
  if (!fMeters) {
    fDevice->SetAudioPeriod(0);
    fGivenPeriod = 0;
  }
  StopDMA();
  fRunning = false;
  return STATUS_SUCCESS;
}

NTSTATUS AudioEngine::StartDMA() {
  if (!fInputRing || !fOutputRing) return STATUS_NOT_SUPPORTED;
  {
    LockHolder status(*fStatusLock);
    for (uint32_t k = 0; k < kRingFrames; ++k) std::memset(fInputRing + k * kInputFrameBytes, 0, 4);
    std::memset(fOutputRing, 0, kOutputRingBytes);
    fResynchronising = true;
  }
  const NTSTATUS status = fDevice->StartAudioDMA(fInputMdl, fOutputMdl);
  LockHolder hold(*fStatusLock);
  fRingDmaRunning = NT_SUCCESS(status);
  return status;
}

void AudioEngine::StopDMA() {
  if (!fRingDmaRunning) return;
  {
    LockHolder status(*fStatusLock);
    std::memset(fOutputRing, 0, kOutputRingBytes);
  }
  fDevice->StopAudioDMA();
  LockHolder status(*fStatusLock);
  fRingDmaRunning = false;
}

bool AudioEngine::WaitForClock(bool forced) {
  // The clock settles for 100 ms after a rate change (none before the first).
  uint64_t elapsed = fRateChanged ? Milliseconds() - fChangeTime : 100;
  if (elapsed < 100) {
    Sleep(100 - elapsed);
    elapsed = 100;
  }
  int64_t wait = 0;
  if (fClockAtChange) {
    if (!forced && fClients.empty()) wait = 0;
    else wait = std::max<int64_t>(0, 3000 - static_cast<int64_t>(Milliseconds() - fChangeTime));
  }
  PKEVENT clock = fDevice->AudioClockEvent();
  if (wait == 0) return KeReadStateEvent(clock) != 0;
  LARGE_INTEGER timeout;
  timeout.QuadPart = -wait * 10'000;
  return fCommandLock->WaitDropped(clock, &timeout) == STATUS_SUCCESS;
}

uint32_t AudioEngine::SetSampleRate(uint32_t rate) {
  LockHolder command(*fCommandLock);
  if (!NT_SUCCESS(fDevice->WaitUntilReady())) return 0x8000000F;
  if (rate != CurrentRate() && RateMayChange()) {
    fClockAtChange = fDevice->AudioClockFlag();
    fChangeTime = Milliseconds();
    fRateChanged = true;
    const bool wasRunning = fRunning;
    if (wasRunning) PerformAudioEngineStop();
    fDevice->SetSampleRate(rate);
    ComputeLatencies();
    if (wasRunning) PerformAudioEngineStart();
  }
  return CurrentRate();
}

void AudioEngine::OnClockFlag(bool flag) {
  LockHolder command(*fCommandLock);
  if (flag) fClockAtChange = false;
  if (!fRunning) return;
  if (fRingDmaRunning && !flag) StopDMA();
  else if (!fRingDmaRunning && flag) StartDMA();
}

void AudioEngine::SetMetersHeld(bool held) {
  LockHolder command(*fCommandLock);
  if (!fMeters) return;
  if (held && !fMetersHeld) {
    if (fRunning || NT_SUCCESS(PerformAudioEngineStart())) fMetersHeld = true;
  } else if (!held && fMetersHeld) {
    fMetersHeld = false;
    if (fRunning && fClients.empty()) PerformAudioEngineStop();
  }
}

void AudioEngine::PositionStep(uint32_t g, uint64_t stamp) {
  LockHolder status(*fStatusLock);
  if (!fResynchronising || !fRingDmaRunning) {
    fPosition = (fPosition + kPeriod) % kRingFrames;
    if (fRingDmaRunning) {
      uint32_t t;
      std::memcpy(&t, fInputRing + fPosition * kInputFrameBytes, 4);
      if (t - g + 120000u > 240000u) fResynchronising = true;
    }
  }
  if (fResynchronising && fRingDmaRunning) {
    for (uint32_t k = 0; k < kRingFrames; ++k) {
      uint32_t t;
      std::memcpy(&t, fInputRing + k * kInputFrameBytes, 4);
      if (t != 0 && t - g < 2801u) {
        fPosition = k;
        fResynchronising = false;
        break;
      }
    }
  }
  if (fResynchronising || fStarting || !fRunning) return;
  for (AudioEngineClient* c : fClients) c->SetTimeInfo(g, stamp);
  uint32_t in, out;
  Blocks(fPosition, fInputLatency, fOutputLatency, &in, &out);
  fLastInputStart = in;
  fLastOutputStart = out;
  const uint32_t inFirst = std::min(kPeriod, kRingFrames - in);
  const uint32_t outFirst = std::min(kPeriod, kRingFrames - out);
  const uint32_t inPieces[2][2] = {{in, inFirst}, {0, kPeriod - inFirst}};
  const uint32_t outPieces[2][2] = {{out, outFirst}, {0, kPeriod - outFirst}};
  for (const auto& p : inPieces) {
    if (!p[1]) continue;
    for (AudioEngineClient* c : fClients) c->InputCallback(p[0], p[1]);
    if (fMeters && fRingDmaRunning) MeterInput(p[0], p[1]);
  }
  for (const auto& p : outPieces) {
    if (!p[1]) continue;
    std::memset(fOutputRing + p[0] * kOutputFrameBytes, 0, p[1] * kOutputFrameBytes);
    uint32_t mask = 0;
    for (AudioEngineClient* c : fClients) mask = c->OutputCallback(p[0], p[1], mask);
    if (fMeters && fRingDmaRunning) MeterOutput(p[0], p[1], mask & fDevice->OutputMeterMask());
  }
  SendMeters();
}

void AudioEngine::MeterInput(uint32_t frame, uint32_t count) {
  const uint32_t swap = fDevice->Model() ? fDevice->Model()->PairSwap() : 0;
  const uint32_t pattern = swap ? 3u << (swap + 1) : 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* f = fInputRing + (frame + k) * kInputFrameBytes + 8;
    for (uint32_t ch = 0; ch < 16; ++ch) {
      const uint32_t source = (pattern >> ch) & 1 ? ch ^ 1 : ch;
      const uint8_t top = f[3 * source];
      if (ch < 8) {
        const uint32_t v = (top & 0x80) ? (top ^ 0xFFu) : top;
        fMeters->inputPeaks[ch] = std::max(fMeters->inputPeaks[ch], v << 24);
      } else if (top != 0x00 && top != 0xFF) {
        fMeters->inputSignals[ch - 8] = 1;
      }
    }
  }
}

void AudioEngine::MeterOutput(uint32_t frame, uint32_t count, uint32_t outputs) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* f = fOutputRing + (frame + k) * kOutputFrameBytes;
    for (uint32_t ch = 0; ch < 16; ++ch)
      if ((outputs >> ch) & 1 && f[3 * ch] != 0x00 && f[3 * ch] != 0xFF) fMeters->outputSignals[ch] = 1;
  }
}

void AudioEngine::SendMeters() {
  if (!fMeters) return;
  fMeterCountdown -= kPeriod;
  if (fMeterCountdown > 0) return;
  uint8_t b[8] = {};
  for (uint32_t pair = 0; pair < 4; ++pair)
    b[pair] = static_cast<uint8_t>(LevelCode(fMeters->inputPeaks[2 * pair] >> 24) |
                                   (LevelCode(fMeters->inputPeaks[2 * pair + 1] >> 24) << 4));
  for (uint32_t i = 0; i < 8; ++i) {
    b[5] |= static_cast<uint8_t>(fMeters->inputSignals[i] << i);
    b[4] |= static_cast<uint8_t>(fMeters->outputSignals[i] << i);
    b[6] |= static_cast<uint8_t>(fMeters->outputSignals[8 + i] << i);
  }
  for (uint32_t& p : fMeters->inputPeaks) p = p / 4 * 3;
  std::memset(fMeters->inputSignals, 0, sizeof fMeters->inputSignals);
  std::memset(fMeters->outputSignals, 0, sizeof fMeters->outputSignals);
  if (!KeReadStateEvent(fDevice->AudioRunningEvent())) b[4] = b[6] = 0;
  uint64_t message;
  std::memcpy(&message, b, 8);
  fDevice->QueueSerialMessage(message, 0, 0);
  if (fRunning || message != 0) fMeterCountdown += CurrentRate() * 35 / 1000;
  else fDevice->PostAudioStopped();
}

void AudioEngine::ResetMeters() {
  if (!fMeters) return;
  std::memset(fMeters, 0, sizeof(MeterBlock));
  fDevice->QueueSerialMessage(0, 0, 0);
}

}  // namespace pcivideo
