#include "video/lib/pci/PCIAudioClass.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "video/lib/VideoConfig.h"
#include "video/lib/VideoService.h"
#include "video/lib/VideoServiceImpl.h"

void PCIAudioInputBuffer::Configure(bool enabled, uint32_t deviceChannel) {
  fEnabled = enabled;
  if (enabled) fSourceOffset = deviceChannel * fBufferFrames * 2;
}

PCIAudioClass::PCIAudioClass(VideoConfigPtr config) : fConfig(config) {
  const uint32_t service = fConfig.get() ? static_cast<uint32_t>(fConfig->GetVideoService().Get()) : 0xFFFFFFFFu;
  fClient = std::make_unique<PCIVideoAudioClient>(service, this);
  if (!fClient->OpenedSuccessfully()) throw kVideoParameterError;
}

PCIAudioClass::~PCIAudioClass() {
  try {
    DrainAndStopDeviceAudio();
    FreeBuffers();
    fHistory.clear();
    fClient.reset();
    fConfig.reset();
  } catch (...) {
  }
}

uint32_t PCIAudioClass::GetBufferFrames() {
  uint32_t frames = 0;
  return fClient->GetProperty(PCIVideoAudioClient::kPropertyBufferFrames, frames) ? frames : 1;
}

uint32_t PCIAudioClass::GetUnitValue(uint32_t) { return 0; }

uint32_t PCIAudioClass::GetSampleRate() { return fClient->GetSampleRate(); }

std::u16string PCIAudioClass::GetASIODriverDisplayName() { return u"ZARN PCI Video ASIO"; }
std::u16string PCIAudioClass::GetASIODriverName() { return u"ZARNPCIVIDEOASIO.DRV"; }

void PCIAudioClass::FreeBuffers() {
  fClient->FreeAudioBuffer();
  fShared = nullptr;
  for (uint32_t slot = 0; slot < kSlots; ++slot) SetInputBuffer(slot, nullptr);
}

void PCIAudioClass::CreateBuffers() {
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  FreeBuffers();
  fBufferFrames = std::max<uint32_t>(GetBufferFrames(), 1);
  fSampleRate = std::max<uint32_t>(GetSampleRate(), 1);
  fSecondsPerSample = 1.0 / fSampleRate;
  fHistoryLength = HistoryLength(fSampleRate, fBufferFrames);
  const uint32_t ring = fBufferFrames * fHistoryLength;
  SetRingLength(ring);
  for (uint32_t slot = 0; slot < kSlots; ++slot)
    SetInputBuffer(slot, std::make_unique<PCIAudioInputBuffer>(ring, fBufferFrames));
  RestoreInputChannels();
  fHistory.clear();
  const uint32_t inputs = fClient->GetNumberOfInputs();
  const uint32_t outputs = fClient->GetNumberOfOutputs();
  uint8_t* shared = nullptr;
  if (fClient->CreateAudioBuffer(inputs, outputs, fBufferFrames * 8, &shared)) fShared = shared;
}

void PCIAudioClass::Open() { CreateBuffers(); }

void PCIAudioClass::SetChannelMode(int mode) {
  if (mode == 1) {
    fClient->SetProperty(PCIVideoAudioClient::kPropertyMaskA, fMaskA);
    fClient->SetProperty(PCIVideoAudioClient::kPropertyMaskB, fMaskB);
    fClient->SetProperty(PCIVideoAudioClient::kPropertyChannelMode, 2);
  } else {
    fClient->SetProperty(PCIVideoAudioClient::kPropertyChannelMode, mode == 2 ? 1 : 0);
  }
}

uint32_t PCIAudioClass::GetNumberOfInputs() { return fClient->GetNumberOfInputs(); }

bool PCIAudioClass::GetInputNames(std::vector<InputName>& names) {
  names.clear();
  const uint32_t inputs = GetNumberOfInputs();
  for (uint32_t i = 0; i < inputs; ++i) {
    char name[32] = {};
    uint32_t number = i;
    if (!fClient->GetChannelInfo(true, i, name, sizeof name, number)) {
      std::snprintf(name, sizeof name, "Input");
      number = i;
    }
    std::u16string entry;
    for (const char* c = name; *c; ++c) entry += static_cast<char16_t>(static_cast<unsigned char>(*c));
    entry += u" ";
    for (char c : std::to_string(number + 1)) entry += static_cast<char16_t>(c);
    names.push_back({entry, i});
  }
  return true;
}

uint32_t PCIAudioClass::SetSampleRate(uint32_t rate) {
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  if (rate != fClient->GetSampleRate()) {
    const bool running = fDeviceAudioStarted != 0;
    if (running) {
      StopDeviceAudio();
      fDeviceAudioStarted = 0;
    }
    OverrideASIOSampleRate(rate);
    if (fClient->GetSampleRate() != rate) fClient->SetSampleRate(rate);
    CreateBuffers();
    if (running) {
      StartDeviceAudio();
      fDeviceAudioStarted = 1;
    }
  }
  return fClient->GetSampleRate();
}

void PCIAudioClass::AttachReceiver(AudioReceiver* receiver, double framesPerSecond) {
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  fReceiver = receiver;
  fSynchronised = 0;
  fReceiverAttached = 1;
  fSamplesDelivered = 0;
  fFramesCounted = 0;
  fSamplesPerFrame = framesPerSecond > 0 ? fSampleRate / framesPerSecond : 0;
}

void PCIAudioClass::ApplyInputChannels(const uint32_t channels[6]) {
  uint32_t a = 0, b = 0;
  for (int i = 0; i < 6; ++i) {
    if (channels[i] == kNoChannel) continue;
    (i % 2 == 0 ? a : b) |= 1u << (channels[i] % 32);
  }
  if (a == 0 || b == 0) a = b = a | b;
  fMaskA = a;
  fMaskB = b;
  if (fClient->OpenedSuccessfully()) fClient->SetProperty(PCIVideoAudioClient::kPropertyInputMask, a | b);
}

void PCIAudioClass::ResetSync() {
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  fWriteIndex = 0;
  fHistory.clear();
}

void PCIAudioClass::StartDeviceAudio() { fClient->Start(); }

void PCIAudioClass::StopDeviceAudio() { fClient->Stop(); }

void PCIAudioClass::Notify(const PCIVideoUserClientNotificationMessage*, uint32_t) {}

void PCIAudioClass::BufferReady(PCIVideoAudioClient*, const PCIAudioPositionRecord* record) {
  if (!fDeviceAudioStarted || !record) return;
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  if (!fCapturing || !fShared) return;
  if (!fSynchronised) {
    fHistory.push_back({record->deviceClock, fWriteIndex});
    while (fHistory.size() > fHistoryLength) fHistory.pop_front();
  }
  const auto* source = reinterpret_cast<const int32_t*>(fShared) + (record->readyHalf == 1 ? fBufferFrames : 0);
  if (GetRingLength() == 0) return;
  uint32_t peaks[kSlots] = {};
  uint32_t last = fWriteIndex;
  bool wrote = false;
  for (uint32_t slot = 0; slot < GetActiveInputCount() && slot < kSlots; ++slot) {
    auto* buffer = static_cast<PCIAudioInputBuffer*>(GetInputBuffer(slot));
    if (!buffer || !buffer->IsEnabled()) continue;
    last = CopyToRing(*buffer, source + buffer->GetSourceOffset(), 1, fBufferFrames, 0,
                      fSink ? &peaks[slot] : nullptr);
    wrote = true;
  }
  if (fSink) UpdateMeters(peaks, fBufferFrames * fSecondsPerSample);
  if (wrote) fWriteIndex = last;
}

bool PCIAudioClass::GetDeviceTimeOfFrame(uint32_t frame, uint32_t& time) {
  uint32_t count = 0, clock = 0;
  if (!fClient->GetTimeInfo(count, clock)) return false;
  double fps = 29.97;
  if (fConfig.get())
    if (VideoConfig::ConfigMode* mode = fConfig->GetCaptureConfigMode()) fps = mode->GetFrameRate();
  const double ticks = (frame * 0.5 - count) / fps * kDeviceTicksPerSecond + clock;
  time = static_cast<uint32_t>(static_cast<int64_t>(ticks));
  return true;
}

bool PCIAudioClass::LocateInHistory(const std::deque<TimingEntry>& history, uint32_t time, uint32_t bufferFrames,
                                    double secondsPerSample, uint32_t& index) {
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    const double seconds = static_cast<int32_t>(time - it->deviceClock) / static_cast<double>(kDeviceTicksPerSecond);
    if (seconds > 0 && seconds < bufferFrames * secondsPerSample) {
      index = static_cast<uint32_t>(seconds / secondsPerSample + it->writeIndex);
      return true;
    }
  }
  return false;
}

bool PCIAudioClass::FindSampleOfFrame(uint32_t frameTime, uint32_t& index) {
  uint32_t time = 0;
  if (!GetDeviceTimeOfFrame(frameTime, time)) return false;
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  return LocateInHistory(fHistory, time, fBufferFrames, fSecondsPerSample, index);
}
