#include "video/lib/firewire/FireWireVideoConfig.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <typeinfo>

#include "platform/win32/files.h"
#include "video/lib/DriverClient.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoService.h"
#include "video/lib/firewire/FWApiBlock.h"
#include "video/lib/firewire/IsocDevice.h"

namespace {

constexpr uint32_t kOperationMask = 0xC0000000;
constexpr uint32_t kCapture = 0x40000000;
constexpr uint32_t kPlayback = 0x80000000;
constexpr uint32_t kVideoDisabled = 0x20000000;
constexpr uint32_t kClockSourceMask = 0x30000;
constexpr uint32_t kSelectedInput = 0x30000;
constexpr uint32_t kAudioSetupRegister = 0xF0000C94;
constexpr uint32_t kAudioRateRegister = 0xF0000B14;
constexpr uint32_t kAuxiliaryCount = 0xF0000C9C;
constexpr uint32_t kAuxiliaryValue = 0xF0000C9D;
constexpr uint32_t kAuxiliaryRequest = 0xF0000C9E;
// Bytes a cycle an S400 link carries for the stream and the audio.
constexpr uint32_t kS400CycleBytes = 4915;

bool IsFast(double fps) { return fps > 30.0 + 0.02; }

uint32_t Masked(uint32_t word, uint32_t mask, uint32_t value) { return (word & ~mask) | (value & mask); }

}  // namespace

// ---- the node client ----

Quiven3DriverNodeClient::Quiven3DriverNodeClient(FireWireVideoConfig* config, uint32_t node)
    : VideoDriverClientBase(typeid(Quiven3DriverNodeClient)), fConfig(config), fNode(node) {
  Register();
}

Quiven3DriverNodeClient::~Quiven3DriverNodeClient() { Unregister(); }

void Quiven3DriverNodeClient::HandleNotification(uint32_t code, uint32_t node, uint32_t a, uint32_t b) {
  using zarnfw::kFWNodePropertyAvidClients;
  using zarnfw::kFWNodePropertyIsochPriority;
  constexpr uint32_t kState = FireWireVideoConfig::kNodeStateEvent;
  switch (code) {
    case zarnfw::kFWNotifyBusReset:
    case zarnfw::kFWNotifyNodeOnline:
      fConfig->HandleDriverEvent(kState, 0);
      fConfig->HandleDriverEvent(kState, 1);
      fConfig->HandleDriverEvent(kState, 4);
      break;
    case zarnfw::kFWNotifyNodeOffline:
      fConfig->HandleDriverEvent(kState, 0);
      if (node == fNode) {
        fConfig->HandleDriverEvent(kState, 3);
      } else {
        fConfig->HandleDriverEvent(kState, 1);
        fConfig->HandleDriverEvent(kState, 4);
      }
      break;
    case zarnfw::kFWNotifyPropertyChanged:
      if (node == fNode && (a == kFWNodePropertyIsochPriority || a == kFWNodePropertyAvidClients))
        fConfig->HandleDriverEvent(a, b);
      break;
    case zarnfw::kFWNotifyQuadletWritten:
      if (node == fNode) fConfig->HandleDriverEvent(a, b);
      break;
    default:
      break;
  }
}

// ---- construction ----

FireWireVideoConfig::FireWireVideoConfig(const VideoService& service)
    : VideoConfig(service),
      fRegister48(*this, 48),
      fRegister56(*this, 56),
      fRegister16(*this, 16),
      fRegister20(*this, 20),
      fRegister64(*this, 64),
      fRegister520(*this, 520),
      fRegister804(*this, 804),
      fRegister812(*this, 812),
      fRegisterBootloader(*this, 0xF0000B28) {
  fRegister20.SetForceWrite(true);
  fRegister804.SetForceWrite(true);
  fRegister812.SetForceWrite(true);
  fCaptureMode = std::make_unique<CaptureConfigMode>(*this);
  fPALMode = std::make_unique<PlaybackPALConfigMode>(*this);
  fNTSCMode = std::make_unique<PlaybackNTSCConfigMode>(*this);
  f720pMode = std::make_unique<Playback720pConfigMode>(*this);
  f1080iMode = std::make_unique<Playback1080iConfigMode>(*this);
  fPlaybackMode = fNTSCMode.get();
  StartPolling();
  fNodeClient = std::make_unique<Quiven3DriverNodeClient>(this, static_cast<uint32_t>(service.Get()));
  LoadSettings();
  SetStreamControl(16);
}

FireWireVideoConfig::~FireWireVideoConfig() {
  StopPolling();
  // The node client goes first: no driver event reaches the modes once
  // they are being deleted.
  fNodeClient.reset();
  fReplay.clear();
  f1080iMode.reset();
  f720pMode.reset();
  fNTSCMode.reset();
  fPALMode.reset();
  fCaptureMode.reset();
}

uint32_t FireWireVideoConfig::GetNode() const { return fNodeClient ? fNodeClient->GetNode() : 0; }

uint32_t FireWireVideoConfig::GetClientID() const {
  if (fNodeClient && fNodeClient->GetID()) return fNodeClient->GetID();
  return DriverClient::Instance().GetClientID();
}

FireWireVideoConfig* FireWireVideoConfig::GetFireWireVideoConfig(bool) { return this; }

// ---- registers ----

bool FireWireVideoConfig::ReadRegister(unsigned long address, unsigned long& value) {
  FWVideoApiStatus status{};
  const uint32_t answer =
      zarnfw::FWApiBlock(&status).U32(GetNode()).U32(static_cast<uint32_t>(address)).Call(kFWVideoApiReadQuadlet);
  value = status.error == 0 ? answer : 0;
  return status.error == 0;
}

bool FireWireVideoConfig::WriteRegister(unsigned long address, unsigned long value) {
  FWVideoApiStatus status{};
  zarnfw::FWApiBlock(&status)
      .U32(GetClientID())
      .U32(GetNode())
      .U32(static_cast<uint32_t>(address))
      .U32(static_cast<uint32_t>(value))
      .Call(kFWVideoApiWriteQuadlet);
  return status.error == 0;
}

bool FireWireVideoConfig::LoadAsWritten(RegisterMirror& mirror) {
  unsigned long value = 0;
  if (!ReadRegister(mirror.GetAddress(), value)) {
    // The last written value stays; the device's is unknown.
    mirror.SetValue(0, kStoreOnly);
    return false;
  }
  mirror.Adopt(static_cast<uint32_t>(value));
  return true;
}

uint32_t FireWireVideoConfig::NodeProperty(uint32_t key) {
  FWVideoApiStatus status{};
  return zarnfw::FWApiBlock(&status).U32(GetClientID()).U32(GetNode()).U32(key).Call(kFWVideoApiGetNodeProperty);
}

VideoConfig::RegisterMirror* FireWireVideoConfig::MirrorOf(uint32_t address) {
  switch (address) {
    case 64: return &fRegister64;
    case 512: return &fRegister512;
    case 516: return &fRegister516;
    case 520: return &fRegister520;
    case 532: return &fRegister532;
    case 544: return &fRegister544;
    case 792: return &fRegister792;
    case 804: return &fRegister804;
    case 812: return &fRegister812;
    case 776: return fPALMode.get();
    case 780: return fNTSCMode.get();
    case 784: return f720pMode.get();
    case 788: return f1080iMode.get();
    default: return nullptr;
  }
}

// ---- settings ----

void FireWireVideoConfig::LoadSettings() {
  ClearShadow();
  LoadAsWritten(fRegister56);
  LoadAsWritten(fRegister48);
  LoadAsWritten(*fCaptureMode);
  unsigned long signature = 0;
  const bool read = ReadRegister(kShadowFirstRegister, signature);
  if (read && (signature & 0xFFFF) == kSignature) {
    SetShadow(kShadowFirstRegister, static_cast<uint32_t>(signature));
    for (uint32_t address : {kTCOffsetRateRegister, kTCOffsetValueRegister}) {
      unsigned long value = 0;
      if (ReadRegister(address, value)) SetShadow(address, static_cast<uint32_t>(value));
    }
    for (RegisterMirror* mirror : {static_cast<RegisterMirror*>(fPALMode.get()), static_cast<RegisterMirror*>(fNTSCMode.get()),
                                   static_cast<RegisterMirror*>(f720pMode.get()), static_cast<RegisterMirror*>(f1080iMode.get()),
                                   &fRegister792, &fRegister772, &fRegister804, &fRegister812})
      LoadAsWritten(*mirror);
    if (!IsFullRasterBandwidthSupported(GetFullRasterBandwidth())) SetFullRasterBandwidth(200, kStoreOnly);
  } else {
    // A blank interface: the factory defaults, each written.
    const uint32_t stamped = (static_cast<uint32_t>(signature) & 0xFFFF0000u) | kSignature;
    if (WriteRegister(kShadowFirstRegister, stamped)) SetShadow(kShadowFirstRegister, stamped);
    MarkChanged();
    fPALMode->SetValue(0x590, kWriteAlways);
    fNTSCMode->SetValue(0x600, kWriteAlways);
    f720pMode->SetValue(0x804600, kWriteAlways);
    f1080iMode->SetValue(0x806380, kWriteAlways);
    fRegister792.SetValue(0x104, kWriteAlways);
    fRegister772.SetValue(0, kWriteAlways);
    fRegister804.SetValue(200, kWriteAlways);
    fRegister812.SetValue(0, kWriteAlways);
    const std::pair<uint32_t, uint32_t> offset[] = {{kTCOffsetRateRegister, 3}, {kTCOffsetValueRegister, 0x1000000}};
    for (const auto& [address, value] : offset)
      if (GetShadow(address) != value && WriteRegister(address, value)) SetShadow(address, value);
    SelectPlaybackMode();
    SetPlaybackOnly(true);
  }
  LoadAsWritten(fRegister12);
  LoadAsWritten(fRegister64);
  RefreshTimecodeFlag();
  for (RegisterMirror* mirror : {&fRegister512, &fRegister516, &fRegister520, &fRegister532, &fRegister544, &fRegisterBootloader})
    LoadAsWritten(*mirror);
  if (!fVideoWasEnabled && IsVideoEnabled()) {
    // The engine restarts its operation mode after video came back.
    const uint32_t mode = static_cast<uint32_t>(GetOperationMode());
    fRegister48.SetValue(fRegister48.GetValue() & ~kOperationMask, kWriteAlways);
    fRegister48.SetValue(Masked(fRegister48.GetValue(), kOperationMask, mode), kWriteWhenChanged);
  }
  fVideoWasEnabled = IsVideoEnabled();
  SelectPlaybackMode();
  if (IsPlaybackOnly() && IsVideoEnabled()) {
    if (GetPlaybackClockSource() == kSelectedInput) SetPlaybackClockSource(0, kStoreOnly);
    fRegister48.SetValue(Masked(fRegister48.GetValue(), kOperationMask, kPlayback), kWriteWhenChanged);
    fModeChanged = true;
    CommitPlaybackMode();
  }
}

void FireWireVideoConfig::SelectPlaybackMode() {
  const uint32_t word = fRegister56.GetValue();
  const uint32_t format = word & 0x7000;
  unsigned long kind = 3;
  if (format == 0x4000) kind = 4;
  else if (format == 0x5000 || format == 0x6000) kind = 5;
  else if (format == 0x7000) kind = (word & 0xC0) ? 5 : 4;
  else kind = (word & 0x30) ? 2 : 3;
  fPlaybackMode = GetPlaybackModeByKind(kind);
}

VideoConfig::ConfigMode* FireWireVideoConfig::CommitPlaybackMode() {
  const uint32_t word = Masked(fPlaybackMode->GetValue(), kClockSourceMask, fRegister56.GetValue());
  fRegister56.SetValue(word, kWriteWhenChanged);
  return fPlaybackMode;
}

void FireWireVideoConfig::RefreshTimecodeFlag() {
  const uint32_t flag = GetTimecodeSource() != 0 ? 1 : 0;
  if ((fRegister772.GetValue() & 1) == flag) return;
  fRegister772.SetValue(Masked(fRegister772.GetValue(), 1, flag), kWriteAlways);
}

void FireWireVideoConfig::ForcePlaybackOperation(bool always) {
  fRegister48.SetValue(Masked(fRegister48.GetValue(), kOperationMask, kPlayback), always ? kWriteAlways : kWriteWhenChanged);
}

// ---- the poll and the driver's events ----

void FireWireVideoConfig::Update() {
  Orvanta::GlobalMutex::WithLock lock;
  if (fReloadNeeded) {
    fReloadNeeded = false;
    LoadSettings();
    fSettingsChanged = true;
  }
  if (fStatus & kStatusBack) {
    SelectPlaybackMode();
    if (IsPlaybackOnly()) {
      if (GetPlaybackClockSource() == kSelectedInput) SetPlaybackClockSource(0, kStoreOnly);
      ForcePlaybackOperation(true);
      fModeChanged = true;
      CommitPlaybackMode();
    }
  }
  if (fStatusChanged || fModeChanged) {
    const unsigned long status = fStatus | (fModeChanged ? kStatusModeChanged : 0);
    fStatusChanged = false;
    fModeChanged = false;
    TellStatusChanged(status);
    fStatus &= ~(kStatusInputFormatChanged | kStatusInputSourceChanged);
    if (fStatus & kStatusBack) fStatus &= ~(kStatusReenumerating | kStatusBack);
  }
  if (fSettingsChanged) {
    fSettingsChanged = false;
    TellConfigChanged();
  }
}

void FireWireVideoConfig::HandleDriverEvent(uint32_t code, uint32_t value) {
  Orvanta::GlobalMutex::WithLock lock;
  switch (code) {
    case 12:
      fRegister12.Adopt(value);
      RefreshTimecodeFlag();
      fSettingsChanged = true;
      return;
    case 28: {
      if (!IsConnected()) return;
      if (value & 4) fReloadNeeded = true;
      const uint32_t old = fStatus;
      fStatus = (value & ~4u) | (old & 0x17800000u) | ((old | value) & 0x400008u);
      fStatusChanged = true;
      return;
    }
    case 48:
      if ((value & kOperationMask) != GetOperationMode()) fModeChanged = true;
      if ((value & 7) != GetInputSource()) {
        fStatus |= kStatusInputSourceChanged;
        fStatusChanged = true;
      }
      fRegister48.Adopt(value);
      fVideoWasEnabled = IsVideoEnabled();
      fSettingsChanged = true;
      return;
    case 52:
      fCaptureMode->Adopt(value);
      fSettingsChanged = true;
      return;
    case 56:
      fRegister56.Adopt(value);
      SelectPlaybackMode();
      fSettingsChanged = true;
      return;
    case 800:
      fReloadNeeded = true;
      return;
    case zarnfw::kFWNodePropertyAvidClients:
      fStatus |= kStatusAvidChanged;
      fStatusChanged = true;
      return;
    case zarnfw::kFWNodePropertyIsochPriority:
      fStatus |= kStatusPriorityChanged;
      fStatusChanged = true;
      return;
    case kNodeStateEvent:
      switch (value) {
        case 0:
          fStatus = (fStatus & ~kStatusBack) | kStatusReenumerating;
          fDeviceBack = false;
          break;
        case 1:
          fDeviceBack = true;
          break;
        case 2:
        case 3:
          fStatus |= kStatusDisconnected;
          break;
        case 4:
          if (fStatus & kStatusReenumerating) {
            if (fDeviceBack) fStatus = (fStatus & ~kStatusDisconnected) | kStatusBack;
            else fStatus |= kStatusDisconnected;
          }
          break;
        default:
          break;
      }
      fStatusChanged = true;
      return;
    case kAuxiliaryValue:
      fAuxiliaryValue = value;
      return;
    case kAuxiliaryCount:
      fAuxiliaryCount = value;
      fAuxiliaryData = fAuxiliaryValue;
      return;
    default:
      if (RegisterMirror* mirror = MirrorOf(code)) {
        mirror->Adopt(value);
        fSettingsChanged = true;
      }
      return;
  }
}

// ---- operation mode, playback-only, video ----

bool FireWireVideoConfig::SetOperationMode(unsigned long mode, int writeMode) {
  if (IsPlaybackOnly()) return false;
  const bool settingsChanged = fSettingsChanged;
  fRegister48.SetValue(Masked(fRegister48.GetValue(), kOperationMask, static_cast<uint32_t>(mode)), writeMode);
  // The mode change is told by its own flag, not as a settings change.
  fSettingsChanged = settingsChanged;
  fModeChanged = true;
  return true;
}

void FireWireVideoConfig::SetPlaybackOnly(bool on) {
  if (IsPlaybackOnly() == on) return;
  fRegister48.SetValue(Masked(fRegister48.GetValue(), kOperationMask, on ? kPlayback : 0), kWriteAlways);
  fRegister792.SetValue(Masked(fRegister792.GetValue(), 2, on ? 2 : 0), kWriteAlways);
  if (on && GetPlaybackClockSource() == kSelectedInput) SetPlaybackClockSource(0, kStoreOnly);
  CommitPlaybackMode();
  fModeChanged = true;
  fSettingsChanged = true;
}

void FireWireVideoConfig::SetVideoEnabled(bool on, int writeMode) {
  fVideoWasEnabled = on;
  fRegister48.SetValue(Masked(fRegister48.GetValue(), kVideoDisabled, on ? 0 : kVideoDisabled), writeMode);
  if (on && IsPlaybackOnly()) {
    SelectPlaybackMode();
    SetPlaybackOnly(false);
    SetPlaybackOnly(true);
  }
}

bool FireWireVideoConfig::IsVideoEnabled() { return (fRegister48.GetValue() & kVideoDisabled) == 0; }
bool FireWireVideoConfig::IsPlaybackOnly() { return (fRegister792.GetValue() & 2) != 0; }
bool FireWireVideoConfig::IsDefaultModePlayback() { return IsPlaybackOnly(); }
unsigned long FireWireVideoConfig::GetOperationMode() { return fRegister48.GetValue() & kOperationMask; }

// ---- plain settings ----

void FireWireVideoConfig::SetInputSource(unsigned long v, int m) { fRegister48.SetValue(Masked(fRegister48.GetValue(), 7, v), m); }
void FireWireVideoConfig::SetTimecodeDestination(unsigned long v, int m) { fRegister12.SetValue(Masked(fRegister12.GetValue(), 0x300, v), m); }
void FireWireVideoConfig::SetSDITimecodeType(unsigned long v, int m) { fRegister12.SetValue(Masked(fRegister12.GetValue(), 0x30000, v), m); }
unsigned long FireWireVideoConfig::GetTimecodeSource() { return fRegister12.GetValue() & 7; }
unsigned long FireWireVideoConfig::GetTimecodeDestination() { return fRegister12.GetValue() & 0x300; }
unsigned long FireWireVideoConfig::GetSDITimecodeType() { return fRegister12.GetValue() & 0x30000; }

void FireWireVideoConfig::SetTimecodeSource(unsigned long v, int m) {
  fRegister12.SetValue(Masked(fRegister12.GetValue(), 7, v), m);
  RefreshTimecodeFlag();
}

void FireWireVideoConfig::SetPausedInterlaceMode(unsigned long v, int m) { fRegister64.SetValue(Masked(fRegister64.GetValue(), 0x1000, v), m); }
void FireWireVideoConfig::SetPausedInterlacedField(unsigned long v, int m) { fRegister64.SetValue(Masked(fRegister64.GetValue(), 0x2000, v), m); }
void FireWireVideoConfig::SetHDMIOutputDVI(unsigned long v, int m) { fRegister532.SetValue(Masked(fRegister532.GetValue(), 0xC, v & 0xFF), m); }
void FireWireVideoConfig::SetNTSCSetup(unsigned long v, int m) { fRegister512.SetValue(Masked(fRegister512.GetValue(), 3, v), m); }
void FireWireVideoConfig::SetHDMIOutputColor(unsigned long v, int m) { fRegister532.SetValue(Masked(fRegister532.GetValue(), 3, v), m); }
void FireWireVideoConfig::SetComponentAnalogFormat(unsigned long v, int m) { fRegister516.SetValue(Masked(fRegister516.GetValue(), 0x1C, v & 0xFF), m); }
void FireWireVideoConfig::SetPlaybackClockSource(unsigned long v, int m) { fRegister56.SetValue(Masked(fRegister56.GetValue(), kClockSourceMask, v), m); }
void FireWireVideoConfig::SetAutoDetectFormat(unsigned long v, int m) { fRegister48.SetValue(Masked(fRegister48.GetValue(), 0xC0000, v), m); }
unsigned long FireWireVideoConfig::GetInputSource() { return fRegister48.GetValue() & 7; }
unsigned long FireWireVideoConfig::GetPausedInterlaceMode() { return fRegister64.GetValue() & 0x1000; }
unsigned long FireWireVideoConfig::GetPausedInterlacedField() { return fRegister64.GetValue() & 0x2000; }
unsigned long FireWireVideoConfig::GetAutoDetectFormat() { return fRegister48.GetValue() & 0xC0000; }
unsigned long FireWireVideoConfig::GetPlaybackClockSource() { return fRegister56.GetValue() & kClockSourceMask; }

void FireWireVideoConfig::SetHDMIOutputSource(unsigned long v, int m) { fRegister48.SetValue(Masked(fRegister48.GetValue(), 0x800, v), m); }
void FireWireVideoConfig::SetPulldownMode(unsigned long v, int m) { fRegister48.SetValue(Masked(fRegister48.GetValue(), 8, v & 0xFF), m); }
void FireWireVideoConfig::SetUpConvertSharpness(unsigned long v, int m) { fRegister64.SetValue(Masked(fRegister64.GetValue(), 0xFF, v), m); }
void FireWireVideoConfig::SetNTSCBroadcastLegalizer(unsigned long v, int m) { fRegister64.SetValue(Masked(fRegister64.GetValue(), 0xF0000, v), m); }
void FireWireVideoConfig::SetPALBroadcastLegalizer(unsigned long v, int m) { fRegister64.SetValue(Masked(fRegister64.GetValue(), 0x300000, v), m); }
void FireWireVideoConfig::SetSDDeinterlacing(unsigned long v, int m) { fRegister64.SetValue(Masked(fRegister64.GetValue(), 0xC000, v), m); }
void FireWireVideoConfig::SetProcessingFlag11(unsigned long v, int m) { fRegister64.SetValue(Masked(fRegister64.GetValue(), 0x800, v), m); }
void FireWireVideoConfig::SetUpConvertMode(unsigned long v, int m) { fRegister48.SetValue(Masked(fRegister48.GetValue(), 0x3000000, v), m); }
void FireWireVideoConfig::SetDownConvertMode(unsigned long v, int m) { fRegister48.SetValue(Masked(fRegister48.GetValue(), 0xC000000, v), m); }
void FireWireVideoConfig::SetSDComponentOutputColor(unsigned long v, int m) { fRegister516.SetValue(Masked(fRegister516.GetValue(), 3, v), m); }
void FireWireVideoConfig::SetHDComponentOutputColor(unsigned long v, int m) { fRegister520.SetValue(Masked(fRegister520.GetValue(), 3, v), m); }
void FireWireVideoConfig::SetPreviewFormat(unsigned long v, int m) { fRegister792.SetValue(Masked(fRegister792.GetValue(), 1, v), m); }
void FireWireVideoConfig::SetPlaybackOptionField(unsigned long v, int m) { fRegister792.SetValue(Masked(fRegister792.GetValue(), 0xC, v & 0xFF), m); }
void FireWireVideoConfig::SetModeFlag22(unsigned long v, int m) { fRegister48.SetValue(Masked(fRegister48.GetValue(), 0x400000, v), m); }
void FireWireVideoConfig::SetModeFlag23(unsigned long v, int m) { fRegister48.SetValue(Masked(fRegister48.GetValue(), 0x800000, v), m); }
unsigned long FireWireVideoConfig::GetPulldownMode() { return fRegister48.GetValue() & 8; }
unsigned long FireWireVideoConfig::GetUpConvertSharpness() { return fRegister64.GetValue() & 0xFF; }
unsigned long FireWireVideoConfig::GetNTSCBroadcastLegalizer() { return fRegister64.GetValue() & 0xF0000; }
unsigned long FireWireVideoConfig::GetPALBroadcastLegalizer() { return fRegister64.GetValue() & 0x300000; }
unsigned long FireWireVideoConfig::GetSDDeinterlacing() { return fRegister64.GetValue() & 0xC000; }
unsigned long FireWireVideoConfig::GetProcessingFlag11() { return fRegister64.GetValue() & 0x800; }
unsigned long FireWireVideoConfig::GetHDMIOutputSource() { return fRegister48.GetValue() & 0x800; }
unsigned long FireWireVideoConfig::GetUpConvertMode() { return fRegister48.GetValue() & 0x3000000; }
unsigned long FireWireVideoConfig::GetDownConvertMode() { return fRegister48.GetValue() & 0xC000000; }
unsigned long FireWireVideoConfig::GetSDComponentOutputColor() { return fRegister516.GetValue() & 3; }
unsigned long FireWireVideoConfig::GetHDComponentOutputColor() { return fRegister520.GetValue() & 3; }
unsigned long FireWireVideoConfig::GetPreviewFormat() { return fRegister792.GetValue() & 1; }
unsigned long FireWireVideoConfig::GetPlaybackOptionField() { return fRegister792.GetValue() & 0xC; }
unsigned long FireWireVideoConfig::GetModeFlag22() { return fRegister48.GetValue() & 0x400000; }
unsigned long FireWireVideoConfig::GetModeFlag23() { return fRegister48.GetValue() & 0x800000; }
bool FireWireVideoConfig::IsSDInput() { return GetInputSource() < 5; }
bool FireWireVideoConfig::IsHDInput() { return !IsSDInput(); }

bool FireWireVideoConfig::SetIsochChannel(unsigned long channel, unsigned long speed, int writeMode) {
  const bool settingsChanged = fSettingsChanged;
  fRegister16.SetValue(Masked(fRegister16.GetValue(), 0x3F, channel), kStoreOnly);
  fRegister16.SetValue(Masked(fRegister16.GetValue(), 0x300, speed), kStoreOnly);
  fSettingsChanged = settingsChanged;
  const bool changed = fRegister16.GetValue() != fRegister16.GetLastWritten();
  if (writeMode == kWriteAlways || (writeMode == kWriteWhenChanged && changed)) return fRegister16.Write();
  return changed;
}

void FireWireVideoConfig::SetStreamControl(unsigned long value) {
  const bool settingsChanged = fSettingsChanged;
  fRegister20.SetValue(static_cast<uint32_t>(value), kStoreOnly);  // forced: written
  fSettingsChanged = settingsChanged;
}

// ---- bandwidth ----

bool FireWireVideoConfig::IsFullRasterBandwidthSupported(unsigned long value) {
  return value != 400 || NodeProperty(zarnfw::kFWNodePropertySpeed) == 768;
}

void FireWireVideoConfig::SetFullRasterBandwidth(unsigned long value, int writeMode) {
  const uint32_t stored = IsFullRasterBandwidthSupported(value) ? static_cast<uint32_t>(value & 0xFFF) : 200;
  fRegister804.SetValue(Masked(fRegister804.GetValue(), 0xFFF, stored), writeMode);
}

unsigned long FireWireVideoConfig::GetFullRasterBandwidth() { return fRegister804.GetValue() & 0xFFF; }

uint32_t FireWireVideoConfig::ComputeAudioBandwidth(uint32_t m, uint32_t s) {
  static constexpr uint32_t kTable[3][5] = {{0, 328, 520, 712, 904}, {0, 648, 1032, 1416, 1800}, {0, 1288, 2056, 2056, 2056}};
  const uint32_t k = (m >> 4) & 7;
  const uint32_t* t = kTable[k <= 1 ? 0 : k <= 3 ? 1 : 2];
  const int p = __builtin_popcount(s & 0xF);
  const int q = __builtin_popcount((s >> 8) & 0xF);
  return t[p] + t[q];
}

bool FireWireVideoConfig::CheckFireWireBandwidth(unsigned long speed, unsigned long packetBytes) {
  if (speed != 512) return false;
  unsigned long s = 0, m = 0;
  ReadRegister(kAudioSetupRegister, s);
  ReadRegister(kAudioRateRegister, m);
  return packetBytes + ComputeAudioBandwidth(static_cast<uint32_t>(m), static_cast<uint32_t>(s)) > kS400CycleBytes;
}

// ---- audio banks ----

unsigned long FireWireVideoConfig::GetAudioBankSource(unsigned long bank, bool flag) {
  const unsigned shift = (bank == 2 ? 3 : 0) + (flag ? 0 : 6);
  return (fRegister812.GetValue() >> shift) & 7;
}

void FireWireVideoConfig::SetAudioBankSource(unsigned long bank, bool flag, unsigned long value, int writeMode) {
  const unsigned shift = (bank == 2 ? 3 : 0) + (flag ? 0 : 6);
  fRegister812.SetValue(Masked(fRegister812.GetValue(), 7u << shift, static_cast<uint32_t>(value) << shift), writeMode);
}

unsigned long FireWireVideoConfig::GetAudioBankMode() { return fRegister812.GetValue() & 0x3000; }
void FireWireVideoConfig::SetAudioBankMode(unsigned long v, int m) { fRegister812.SetValue(Masked(fRegister812.GetValue(), 0x3000, v), m); }
unsigned long FireWireVideoConfig::GetAudioBankLayout() { return (fRegister812.GetValue() & 0x4000) ? 2 : 1; }
void FireWireVideoConfig::SetAudioBankLayout(unsigned long v, int m) {
  fRegister812.SetValue(Masked(fRegister812.GetValue(), 0x4000, v != 1 ? 0x4000 : 0), m);
}

// ---- node properties ----

unsigned long FireWireVideoConfig::GetIsochPriority() { return NodeProperty(zarnfw::kFWNodePropertyIsochPriority); }

unsigned long FireWireVideoConfig::SetIsochPriority(unsigned long priority) {
  FWVideoApiStatus status{};
  return zarnfw::FWApiBlock(&status).U32(GetClientID()).U32(GetNode()).U32(zarnfw::kFWNodePropertyIsochPriority)
      .U32(static_cast<uint32_t>(priority)).Call(kFWVideoApiSetNodeProperty);
}

bool FireWireVideoConfig::GetAvidMode() { return NodeProperty(zarnfw::kFWNodePropertyAvidClients) != 0; }

unsigned long FireWireVideoConfig::SetAvidMode(bool on) {
  FWVideoApiStatus status{};
  return zarnfw::FWApiBlock(&status).U32(GetClientID()).U32(GetNode()).U32(zarnfw::kFWNodePropertyAvidClients)
      .U32(on ? 1 : 0).Call(kFWVideoApiSetNodeProperty);
}

UString FireWireVideoConfig::GetDriverVersionString() {
  const uint32_t a = NodeProperty(zarnfw::kFWNodePropertyDriverVersionHigh);
  if (a == 0) return UString();
  const uint32_t b = NodeProperty(zarnfw::kFWNodePropertyDriverVersionLow);
  char text[48];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 16, a & 0xFFFF, b >> 16, b & 0xFFFF);
  return UString(text, UString::kUTF8);
}

// ---- modes ----

VideoConfig::ConfigMode* FireWireVideoConfig::GetCaptureConfigMode() { return fCaptureMode.get(); }
VideoConfig::ConfigMode* FireWireVideoConfig::GetPlaybackConfigMode() { return fPlaybackMode; }
VideoConfig::FireWireConfigMode* FireWireVideoConfig::GetFireWireCaptureConfigMode() { return fCaptureMode.get(); }
VideoConfig::FireWireConfigMode* FireWireVideoConfig::GetFireWirePlaybackConfigMode() { return fPlaybackMode; }
void FireWireVideoConfig::SetPlaybackConfigMode(FireWireConfigMode* mode) {
  if (mode) fPlaybackMode = mode;
}
VideoConfig::FireWireConfigMode* FireWireVideoConfig::GetNTSCPlaybackMode() { return fNTSCMode.get(); }
VideoConfig::FireWireConfigMode* FireWireVideoConfig::GetPALPlaybackMode() { return fPALMode.get(); }
VideoConfig::FireWireConfigMode* FireWireVideoConfig::Get720pPlaybackMode() { return f720pMode.get(); }
VideoConfig::FireWireConfigMode* FireWireVideoConfig::Get1080iPlaybackMode() { return f1080iMode.get(); }

VideoConfig::FireWireConfigMode* FireWireVideoConfig::GetPlaybackModeByKind(unsigned long kind) {
  switch (kind) {
    case 2: return fPALMode.get();
    case 4: return f720pMode.get();
    case 5: return f1080iMode.get();
    default: return fNTSCMode.get();
  }
}

unsigned long FireWireVideoConfig::GetPlaybackModeKind(const ConfigMode* mode) {
  if (mode == fPALMode.get()) return 2;
  if (mode == f720pMode.get()) return 4;
  if (mode == f1080iMode.get()) return 5;
  return 3;
}

// ---- frame delays ----

unsigned long FireWireVideoConfig::GetCaptureFrameDelay() {
  const bool sd = IsSDInput();
  const bool sdFormat = fCaptureMode->IsSDFormat();
  const bool fast = IsFast(fCaptureMode->GetFrameRate());
  unsigned long d = 1;
  if (sd && !sdFormat) d = fast ? 5 : 3;
  else if (!sd && sdFormat) d = fast ? 3 : 2;
  return d + (GetInputSource() == 0 ? 1 : 0);
}

unsigned long FireWireVideoConfig::GetConversionFrameDelay() {
  unsigned long d = IsSDInput() ? 3 : (IsFast(fCaptureMode->GetFrameRate()) ? 3 : 2);
  return d + (GetInputSource() == 0 ? 1 : 0);
}

double FireWireVideoConfig::GetPlaybackFrameDelay() {
  const uint32_t p = fPlaybackMode->GetPulldown();
  const bool hd = fPlaybackMode->IsHDFormat();
  if ((p & 1) && hd) return 2.4;
  if ((p & 2) && !hd) return 2.0;
  if (!hd) return 3.0;
  return IsFast(fPlaybackMode->GetFrameRate()) ? 3.0 : 2.0;
}

unsigned long FireWireVideoConfig::GetFrameDelay() {
  const unsigned long mode = GetOperationMode();
  if (mode == kCapture) return GetCaptureFrameDelay();
  if (mode == kPlayback) return static_cast<unsigned long>(std::lround(GetPlaybackFrameDelay()));
  return 0;
}

// ---- formats and names ----

bool FireWireVideoConfig::SupportsFormat(const VideoFormat& format) {
  const unsigned long code = format.QTFormat();
  for (unsigned long dv : {FourCC("dvh5"), FourCC("dvh6"), FourCC("dvhp"), FourCC("dvpp"), FourCC("dv5n"), FourCC("dv5p"),
                           FourCC("dvc ")})
    if (code == dv) return true;
  const bool uncompressed = code == FourCC("2vuy") || code == FourCC("v210");
  const unsigned long id = GetSoftwareID();
  if (id == 20) return uncompressed && format.Height() != 486;
  if (id != 36) return false;
  unsigned long bandwidth = GetFullRasterBandwidth();
  if (!IsFullRasterBandwidthSupported(bandwidth)) bandwidth = 250;
  if (uncompressed) return true;
  if (code == FourCC("FR10")) return bandwidth == 400;
  if (code == FourCC("FRL0")) return bandwidth == 200;
  if (code == FourCC("FRM0")) return bandwidth == 250;
  return false;
}

UString FireWireVideoConfig::GetFormatDescription(const VideoFormat& format, const UString& rateText) {
  UString text = format.Name();
  if (rateText.IsEmpty()) return text;
  text += UString(u" ");
  text += rateText;
  text += UString(u" fps");
  return text;
}

UString FireWireVideoConfig::GetInputSourceName(unsigned long index) {
  static const char16_t* const kNames[8] = {u"SD Composite",        u"SD S-Video",         u"SD Component YPbPr",
                                            u"SD Component RGB",    u"SD SDI",             u"HD Component YPbPr",
                                            u"HD Component RGB",    u"HD SDI"};
  return index < 8 ? UString(kNames[index]) : UString();
}

unsigned long FireWireVideoConfig::GetFirmwareVersion() { return 0; }
unsigned long FireWireVideoConfig::GetBootloaderVersion() { return fRegisterBootloader.GetValue(); }
unsigned long FireWireVideoConfig::GetHardwareError() { return 0; }
bool FireWireVideoConfig::CanSendTimecode() { return true; }

void FireWireVideoConfig::SendTimecode(unsigned long, unsigned long hours, unsigned long minutes, unsigned long seconds,
                                       unsigned long frames, bool dropFrame, bool, bool hoursFlag, VideoFrame& frame) {
  uint8_t* data = frame.GetFramePtr();
  if (!data) return;
  auto bcd = [](unsigned long v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); };
  data[0] = static_cast<uint8_t>((bcd(hours) & 0x3F) | (hoursFlag ? 0x40 : 0));
  data[1] = bcd(minutes);
  data[2] = bcd(seconds);
  data[3] = static_cast<uint8_t>(bcd(frames) | (dropFrame ? 0x40 : 0));
}

// ---- FPGA ----

unsigned long FireWireVideoConfig::ReadFPGAStatus() {
  unsigned long low = 0;
  ReadRegister(60, low);
  return low | ((ReadFPGARegister(kFPGASpaceVirtex, 41) & 0xFFFF) << 16);
}

unsigned long FireWireVideoConfig::UploadConfig(unsigned long target, const void* data, unsigned long size) {
  if (!data || size == 0) return 4;
  FWVideoApiStatus status{};
  zarnfw::FWApiBlock(&status).U32(GetNode()).U32(static_cast<uint32_t>(target))
      .Buffer(data, static_cast<uint32_t>(size)).Call(kFWVideoApiUploadConfig);
  return status.error;
}

unsigned long FireWireVideoConfig::ReadFPGARegister(unsigned long space, unsigned long reg) {
  unsigned long value = 0;
  return ReadRegister(space | reg, value) ? value : 0;
}

void FireWireVideoConfig::WriteFPGARegister(unsigned long space, unsigned long reg, unsigned long value, bool remember) {
  WriteRegister(space | reg, value);
  if (remember && space == kFPGASpaceVirtex) fReplay.emplace_back(static_cast<uint32_t>(reg), static_cast<uint32_t>(value));
}

void FireWireVideoConfig::DumpGateInfo(unsigned long n) {
  char16_t name[32];
  char narrow[32];
  std::snprintf(narrow, sizeof narrow, "/GateInfo%lu.txt", n);
  size_t i = 0;
  for (; narrow[i]; ++i) name[i] = static_cast<char16_t>(narrow[i]);
  name[i] = 0;
  HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text = "Virtex:\n";
  auto block = [&](unsigned long space, unsigned long first, unsigned long count) {
    for (unsigned long r = first; r < first + count; ++r) {
      char line[40];
      std::snprintf(line, sizeof line, "\tReg %08lx = %08lx\n", r, ReadFPGARegister(space, r));
      text += line;
    }
  };
  block(kFPGASpaceVirtex, 0, 8);
  text += "Stratix (0-7f):\n";
  block(kFPGASpaceStratix, 0, 128);
  text += "Stratix (100-17f):\n";
  block(kFPGASpaceStratix, 256, 128);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  FlushFileBuffers(file);
  CloseHandle(file);
}

void FireWireVideoConfig::SendAuxiliaryRequest(unsigned long value) { WriteRegister(kAuxiliaryRequest, value); }

bool FireWireVideoConfig::GetPlaybackModeFlags(uint32_t& flags) {
  flags = 0;
  FireWireConfigMode* mode = GetFireWirePlaybackConfigMode();
  if (!mode || mode->GetLastWritten() == RegisterMirror::kNeverWritten) return false;
  flags = mode->GetValue() & 0xF;
  return true;
}

uint32_t FireWireVideoConfig::GetDeviceKind() {
  return GetSoftwareID() == 36 ? kDeviceKindTwoPairs : kDeviceKindOnePair;
}

