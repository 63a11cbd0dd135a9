#include "video/lib/VideoConfig.h"

#include <algorithm>

#include "framework/app/RemoveLock.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoService.h"

// ---- register mirrors ----

VideoConfig::RegisterMirror::RegisterMirror(VideoConfig& owner, uint32_t address) : fOwner(owner), fAddress(address) {}

uint32_t VideoConfig::RegisterMirror::GetField(unsigned shift, unsigned width) const {
  const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1);
  return (fValue >> shift) & mask;
}

// A mirror changes under the global mutex, as the driver's notifications
// of the same register take it: a notification taken between setting the
// value and writing it would otherwise write the driver's old value back
// and count the new one as written.
void VideoConfig::RegisterMirror::SetField(unsigned shift, unsigned width, uint32_t field, int writeMode) {
  Orvanta::GlobalMutex::WithLock lock;
  const uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1)) << shift;
  SetValue((fValue & ~mask) | ((field << shift) & mask), writeMode);
}

void VideoConfig::RegisterMirror::SetValue(uint32_t value, int writeMode) {
  Orvanta::GlobalMutex::WithLock lock;
  fValue = value;
  const bool changed = fValue != fLastWritten;
  const bool write = fForceWrite || writeMode == kWriteAlways || (writeMode == kWriteWhenChanged && changed);
  if (write) Write();
  if (changed) fOwner.MarkChanged();
}

bool VideoConfig::RegisterMirror::Write() {
  Orvanta::GlobalMutex::WithLock lock;
  // Counted as written only when the device took it.
  if (!fOwner.WriteRegister(fAddress, fValue)) return false;
  fLastWritten = fValue;
  return true;
}

bool VideoConfig::RegisterMirror::Load() {
  unsigned long value = 0;
  if (!fOwner.ReadRegister(fAddress, value)) return false;
  fValue = static_cast<uint32_t>(value);
  return true;
}

void VideoConfig::RegisterMirror::Adopt(uint32_t value) {
  fValue = value;
  fLastWritten = value;
}

void VideoConfig::RegisterMirror::Clear() {
  fValue = 0;
  fLastWritten = kNeverWritten;
}

VideoConfig::ConfigMode::~ConfigMode() = default;

// ---- listeners ----

VideoConfig::Listener::Listener() = default;

VideoConfig::Listener::Listener(VideoConfig* config) { BeginListening(config); }

VideoConfig::Listener::Listener(const Listener& other) { BeginListening(other.fConfig); }

VideoConfig::Listener::~Listener() { EndListening(); }

void VideoConfig::Listener::StatusChanged(unsigned long) {}
void VideoConfig::Listener::ConfigChanged() {}
void VideoConfig::Listener::AudioStarted() {}

void VideoConfig::Listener::BeginListening(VideoConfig* config) {
  Orvanta::GlobalMutex::WithLock lock;
  if (config == fConfig) return;
  EndListening();
  if (!config) return;
  config->AddListener(this);
  fConfig = config;
}

void VideoConfig::Listener::EndListening() {
  Orvanta::GlobalMutex::WithLock lock;
  if (fConfig) fConfig->RemoveListener(this);
  fConfig = nullptr;
}

void VideoConfig::AddListener(Listener* listener) {
  Orvanta::GlobalMutex::WithLock lock;
  fListeners.push_back(listener);
}

void VideoConfig::RemoveListener(Listener* listener) {
  Orvanta::GlobalMutex::WithLock lock;
  auto it = std::find(fListeners.begin(), fListeners.end(), listener);
  if (it != fListeners.end()) fListeners.erase(it);
}

size_t VideoConfig::ListenerCount() const {
  Orvanta::GlobalMutex::WithLock lock;
  return fListeners.size();
}

// ---- construction and polling ----

VideoConfig::VideoConfig(const VideoService& service)
    : fService(std::make_unique<VideoService>(service)),
      fRegister12(*this, 12),
      fRegister512(*this, 512),
      fRegister516(*this, 516),
      fRegister532(*this, 532),
      fRegister544(*this, 544),
      fRegister772(*this, 772),
      fRegister792(*this, 792) {}

VideoConfig::~VideoConfig() {
  StopPolling();
  // Listeners still attached forget this configuration rather than reach
  // into a deleted one.
  Orvanta::GlobalMutex::WithLock lock;
  for (Listener* listener : std::vector<Listener*>(fListeners)) listener->EndListening();
}

void VideoConfig::StartPolling() {
  GetRemoveLock().Reset();
  SetInterval(0.1);
  Start(false);
}

void VideoConfig::StopPolling() {
  Stop();
  Orvanta::RemoveLock& lock = GetRemoveLock();
  if (!lock.IsRemoving() && lock.Acquire()) lock.ReleaseAndWait();
}

void VideoConfig::TimerFired() {
  Orvanta::RemoveLock& hold = GetRemoveLock();
  if (!hold.Acquire()) return;
  {
    Orvanta::GlobalMutex::WithLock lock;
    try {
      Update();
    } catch (...) {
      // A poll that failed is tried again at the next one.
    }
    // The hold goes before the lock, so a destructor draining the holds
    // under the global mutex is not kept waiting for it.
    hold.Release();
  }
}

void VideoConfig::NotifyListeners() {
  Orvanta::GlobalMutex::WithLock lock;
  if (fStatusChanged || fModeChanged) {
    const unsigned long status = fStatus | (fModeChanged ? kStatusModeChanged : 0);
    fStatusChanged = false;
    fModeChanged = false;
    TellStatusChanged(status);
  }
  if (fSettingsChanged) {
    fSettingsChanged = false;
    TellConfigChanged();
  }
}

void VideoConfig::TellStatusChanged(unsigned long status) {
  for (Listener* listener : std::vector<Listener*>(fListeners))
    if (std::find(fListeners.begin(), fListeners.end(), listener) != fListeners.end()) listener->StatusChanged(status);
}

void VideoConfig::TellConfigChanged() {
  for (Listener* listener : std::vector<Listener*>(fListeners))
    if (std::find(fListeners.begin(), fListeners.end(), listener) != fListeners.end()) listener->ConfigChanged();
}

// ---- the settings shadow ----

uint32_t VideoConfig::GetShadow(uint32_t address) const {
  if (address < kShadowFirstRegister || address >= kShadowFirstRegister + 4 * kShadowWords || address % 4) return 0;
  return fShadow[(address - kShadowFirstRegister) / 4];
}

void VideoConfig::SetShadow(uint32_t address, uint32_t value) {
  if (address < kShadowFirstRegister || address >= kShadowFirstRegister + 4 * kShadowWords || address % 4) return;
  fShadow[(address - kShadowFirstRegister) / 4] = value;
}

void VideoConfig::ClearShadow() { std::fill(std::begin(fShadow), std::end(fShadow), 0u); }

// ---- base operations ----

FireWireVideoConfig* VideoConfig::GetFireWireVideoConfig(bool) { return nullptr; }
PCIVideoConfig* VideoConfig::GetPCIVideoConfig(bool) { return nullptr; }
bool VideoConfig::ReadRegisterTriple(unsigned long, unsigned long&, unsigned long&, unsigned long&) { return false; }
bool VideoConfig::ReadRegister64(unsigned long, uint64_t&) { return false; }
bool VideoConfig::WriteRegisterTriple(unsigned long, unsigned long, unsigned long, unsigned long) { return false; }
bool VideoConfig::WriteRegister64(unsigned long, uint64_t) { return false; }
unsigned long VideoConfig::GetSoftwareID() { return fService->GetSoftwareID(); }
UString VideoConfig::GetName() { return fService->GetName(); }
UString VideoConfig::GetShortName() { return fService->GetShortName(); }
bool VideoConfig::IsConnected() { return (fStatus & kStatusDisconnected) == 0; }
long VideoConfig::Retain() { return CountedObject::Retain(); }
long VideoConfig::Release() { return CountedObject::Release(); }

void VideoConfig::SetSDHue(unsigned long value, int writeMode) { fRegister544.SetField(0, 8, value, writeMode); }
void VideoConfig::SetSDBrightness(unsigned long value, int writeMode) { fRegister544.SetField(8, 8, value, writeMode); }
void VideoConfig::SetSDContrast(unsigned long value, int writeMode) { fRegister544.SetField(16, 8, value, writeMode); }

void VideoConfig::SetPlaybackDropFrame(bool dropFrame) {
  fRegister792.SetField(8, 1, dropFrame ? 1 : 0, kWriteWhenChanged);
}

// The DVI and analog-format fields are answered in place (DVI 4, analog
// formats 0, 4, 8, 12), as every setter takes them.
unsigned long VideoConfig::GetHDMIOutputDVI() { return fRegister532.GetValue() & 0xC; }
unsigned long VideoConfig::GetNTSCSetup() { return fRegister512.GetField(0, 2); }
unsigned long VideoConfig::GetHDMIOutputColor() { return fRegister532.GetField(0, 2); }
unsigned long VideoConfig::GetComponentAnalogFormat() { return fRegister516.GetValue() & 0x1C; }
unsigned long VideoConfig::GetSDHue() { return fRegister544.GetField(0, 8); }
unsigned long VideoConfig::GetSDBrightness() { return fRegister544.GetField(8, 8); }
unsigned long VideoConfig::GetSDContrast() { return fRegister544.GetField(16, 8); }
bool VideoConfig::GetPlaybackDropFrame() { return fRegister792.GetField(8, 1) != 0; }
bool VideoConfig::SupportsVANCCaptions(const VideoFormat&) { return false; }
VideoConfig::FireWireConfigMode* VideoConfig::GetFireWireCaptureConfigMode() { return nullptr; }
VideoConfig::FireWireConfigMode* VideoConfig::GetFireWirePlaybackConfigMode() { return nullptr; }
VideoConfig::PCIConfigMode* VideoConfig::GetPCIConfigMode() { return nullptr; }
unsigned long VideoConfig::GetStatus() { return fStatus; }

void VideoConfig::SetTCOffset(const TCOffset& offset) {
  // The shadow mirrors what the device holds: a value the device refused
  // is not taken in, so the next call writes it again.
  if (offset.rate != GetShadow(kTCOffsetRateRegister) && WriteRegister(kTCOffsetRateRegister, offset.rate))
    SetShadow(kTCOffsetRateRegister, offset.rate);
  const uint32_t value = static_cast<uint32_t>(offset.time.hours) << 24 |
                         static_cast<uint32_t>(offset.time.minutes) << 16 |
                         static_cast<uint32_t>(offset.time.seconds) << 8 | offset.time.frames;
  if (value != GetShadow(kTCOffsetValueRegister) && WriteRegister(kTCOffsetValueRegister, value))
    SetShadow(kTCOffsetValueRegister, value);
  fSettingsChanged = true;
}

void VideoConfig::GetTCOffset(TCOffset& offset) {
  offset.rate = GetShadow(kTCOffsetRateRegister);
  const uint32_t value = GetShadow(kTCOffsetValueRegister);
  offset.time.hours = static_cast<uint8_t>(value >> 24);
  offset.time.minutes = static_cast<uint8_t>(value >> 16);
  offset.time.seconds = static_cast<uint8_t>(value >> 8);
  offset.time.frames = static_cast<uint8_t>(value);
}

void VideoConfig::MarkChanged() { fSettingsChanged = true; }

void VideoConfig::GetAuxiliaryData(unsigned long& count, unsigned long& data) {
  count = fAuxiliaryCount;
  data = fAuxiliaryData;
}

unsigned long VideoConfig::GetIsochPriority() { return 0; }
bool VideoConfig::CanSendTimecode() { return false; }
void VideoConfig::SendTimecode(unsigned long, unsigned long, unsigned long, unsigned long, unsigned long, bool, bool,
                               bool, VideoFrame&) {}
void VideoConfig::SendFrameTimecode(unsigned long frameIndex, const TimeCodeTime& time, bool dropFrame, bool converted,
                                    unsigned long, VideoFrame& frame) {
  SendTimecode(frameIndex, time.hours, time.minutes, time.seconds, time.frames, dropFrame, converted, false, frame);
}
