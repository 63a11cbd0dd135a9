#include "video/lib/pci/PCIVideoConfig.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/win32/clock.h"
#include "video/lib/AudioClass.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoLibrary.h"
#include "video/lib/VideoService.h"

namespace {

constexpr double kRates[8] = {23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0};
constexpr uint32_t kRateMask = 0x7000;
constexpr uint32_t kResolutionMask = 0xF00;
constexpr uint32_t kOperationMask = 0xC0000000u;

uint32_t RateCode(unsigned index) { return index << 12; }

uint64_t PerformanceFrequency() {
  // Queried once for the process.
  static const uint64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<uint64_t>(f.QuadPart);
  }();
  return frequency;
}

uint32_t Bcd(unsigned long v) { return static_cast<uint32_t>(((v / 10) % 10) << 4 | (v % 10)); }

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

// ---- the mode word ----

double PCIConfigModeImpl::RateOfCode(uint32_t code) { return kRates[(code >> 12) & 7]; }

uint32_t PCIConfigModeImpl::CodeOfRate(double fps) {
  for (unsigned i = 0; i < 8; ++i)
    if (std::fabs(fps - kRates[i]) <= 0.02) return RateCode(i);
  return RateCode(3);
}

uint32_t PCIConfigModeImpl::GetFrameRateCode() const { return GetValue() & kRateMask; }
double PCIConfigModeImpl::GetFrameRate() const { return RateOfCode(GetValue()); }
bool PCIConfigModeImpl::IsNTSC() const { return GetResolutionCode() == 0; }

bool PCIConfigModeImpl::IsProgressive() const {
  const uint32_t r = GetResolutionCode();
  return r == 0x200 || r == 0x300 || r == 0x500;
}

uint32_t PCIConfigModeImpl::GetPulldown() const { return 0; }

void PCIConfigModeImpl::SetCurrent(uint32_t word) {
  // Store only: the word goes to the card at Apply.
  SetValue(word, VideoConfig::kStoreOnly);
}

void PCIConfigModeImpl::SetFrameRateCode(uint32_t code) { SetCurrent((GetValue() & ~kRateMask) | (code & kRateMask)); }

void PCIConfigModeImpl::SetResolutionCode(uint32_t code) {
  SetCurrent((GetValue() & ~kResolutionMask) | (code & kResolutionMask));
}

uint32_t PCIConfigModeImpl::GetResolutionCode() const { return GetValue() & kResolutionMask; }

void PCIConfigModeImpl::SetFrameRate(double fps) {
  if (fps == GetFrameRate()) return;
  SetFrameRateCode(CodeOfRate(fps));
}

void PCIConfigModeImpl::ValidateFrameRate() {
  const uint32_t r = GetResolutionCode();
  uint32_t c = GetFrameRateCode();
  const uint32_t k2398 = RateCode(0), k24 = RateCode(1), k25 = RateCode(2), k2997 = RateCode(3), k30 = RateCode(4),
                 k50 = RateCode(5), k5994 = RateCode(6), k60 = RateCode(7);
  if (r == 0) {
    c = k2997;
  } else if (r == 0x100) {
    c = k25;
  } else if (r == 0x300 || r == 0x400 || r == 0x500) {
    if (r == 0x400 && (c == k2398 || c == k24)) c = k2997;
    if (c == k50) c = k25;
    else if (c == k5994) c = k2997;
    else if (c == k60) c = k30;
  }
  SetFrameRateCode(c);
}

void PCIConfigModeImpl::Apply() {
  ValidateFrameRate();
  Write();
}

// ---- wide mirrors ----

void PCIVideoConfig::Mirror64::SetValue(uint64_t value, int writeMode) {
  Orvanta::GlobalMutex::WithLock lock;
  fValue = value;
  const bool changed = fValue != fLastWritten;
  if (writeMode == kWriteAlways || (writeMode == kWriteWhenChanged && changed)) {
    // Counted as written only once the card took it.
    if (fOwner.WriteRegister64(fAddress, fValue)) fLastWritten = fValue;
  }
  if (changed) fOwner.MarkChanged();
}

void PCIVideoConfig::Mirror64::SetField(unsigned shift, unsigned width, uint64_t field, int writeMode) {
  Orvanta::GlobalMutex::WithLock lock;
  const uint64_t mask = ((uint64_t{1} << width) - 1) << shift;
  SetValue((fValue & ~mask) | ((field << shift) & mask), writeMode);
}

bool PCIVideoConfig::Mirror64::Load() {
  uint32_t q0, q1, q2, q3;
  if (!fOwner.fClient->ReadQuadlets(fAddress, q0, q1, q2, q3)) return false;
  Take((uint64_t{q1} << 32) | q0);
  return true;
}

void PCIVideoConfig::Mirror96::SetValue(const uint32_t value[3], int writeMode) {
  Orvanta::GlobalMutex::WithLock lock;
  std::memcpy(fValue, value, sizeof fValue);
  const bool changed = !fKnown || std::memcmp(fValue, fLastWritten, sizeof fValue) != 0;
  if (writeMode == kWriteAlways || (writeMode == kWriteWhenChanged && changed)) {
    if (fOwner.WriteRegisterTriple(fAddress, fValue[0], fValue[1], fValue[2])) {
      std::memcpy(fLastWritten, fValue, sizeof fValue);
      fKnown = true;
    }
  }
  if (changed) fOwner.MarkChanged();
}

bool PCIVideoConfig::Mirror96::Load() {
  unsigned long a, b, c;
  if (!fOwner.ReadRegisterTriple(fAddress, a, b, c)) return false;
  const uint32_t v[3] = {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)};
  Take(v);
  return true;
}

void PCIVideoConfig::Mirror96::Take(const uint32_t value[3]) {
  std::memcpy(fValue, value, sizeof fValue);
  std::memcpy(fLastWritten, value, sizeof fValue);
  fKnown = true;
}

// ---- construction ----

PCIVideoConfig::PCIVideoConfig(const VideoService& service)
    : VideoConfig(service),
      fClient(std::make_unique<PCIVideoServiceClient>(service.Get(), this, kUserClientTypeConfig)),
      fMode(std::make_unique<PCIConfigModeImpl>(*this)),
      fRegister72(*this, kFirmwareVersion),
      fRegister76(*this, kBootloaderVersion),
      fRegister92(*this, kRingFormat),
      fRegister96(*this, kDetectedInput),
      fRegister104(*this, kValue104),
      fRegister112(*this, kColorEnable),
      fRegister164(*this, kDetectedReference),
      fRegister548(*this, kComponentCopy),
      fRegister552(*this, kNTSCSetupCopy),
      fRegister560(*this, kDVICopy),
      fRegister768(*this, kSignature),
      fRegister808(*this, kStereoLinks),
      fRegisterBanks(*this, kInputBanks),
      fRegisterHDMIStatus(*this, kHDMIInputStatus),
      fRegisterSDIStatus(*this, kSDIInputStatus),
      fCaptureOffset(*this, kCaptureOffset),
      fCaptureSlope(*this, kCaptureSlope),
      fCapturePower(*this, kCapturePower),
      fPlaybackOffset(*this, kPlaybackOffset),
      fPlaybackSlope(*this, kPlaybackSlope),
      fPlaybackPower(*this, kPlaybackPower),
      fSaturation(*this, kSaturation),
      fTrimsFirst(*this, kTrimsFirst),
      fTrimsSecond(*this, kTrimsSecond) {
  if (!fClient->OpenedSuccessfully()) throw kConstructionFailed;
  bool locked = false, present = true;
  if (!fClient->GetDeviceStatus(locked, present)) throw kConstructionFailed;
  StartPolling();
  if (!present) fStatus |= kStatusDisconnected;
  if (locked) fStatus |= kStatusGenlocked;
  LoadSettings();
  fStatusChanged = true;
  fSettingsChanged = true;
}

PCIVideoConfig::~PCIVideoConfig() {
  StopPolling();
  // The connection goes first, so no notification reaches this object
  // while its members go.
  fClient.reset();
}

// ---- registers ----

PCIVideoConfig* PCIVideoConfig::GetPCIVideoConfig(bool) { return this; }

bool PCIVideoConfig::ReadRegisterTriple(unsigned long address, unsigned long& first, unsigned long& second,
                                        unsigned long& third) {
  uint32_t q0, q1, q2, q3;
  if (!fClient->ReadQuadlets(static_cast<uint32_t>(address), q0, q1, q2, q3)) return false;
  first = q0;
  second = q1;
  third = q2;
  return true;
}

bool PCIVideoConfig::ReadRegister64(unsigned long address, uint64_t& value) {
  uint32_t q0, q1, q2, q3;
  if (!fClient->ReadQuadlets(static_cast<uint32_t>(address), q0, q1, q2, q3)) {
    value = 0;
    return false;
  }
  value = (uint64_t{q1} << 32) | q0;
  return true;
}

bool PCIVideoConfig::ReadRegister(unsigned long address, unsigned long& value) {
  uint32_t v = 0;
  if (!fClient->ReadQuadlet(static_cast<uint32_t>(address), v)) return false;
  value = v;
  return true;
}

bool PCIVideoConfig::WriteRegisterTriple(unsigned long address, unsigned long first, unsigned long second,
                                         unsigned long third) {
  return fClient->WriteQuadlets(static_cast<uint32_t>(address), static_cast<uint32_t>(first),
                                static_cast<uint32_t>(second), static_cast<uint32_t>(third), 0);
}

bool PCIVideoConfig::WriteRegister64(unsigned long address, uint64_t value) {
  return fClient->WriteQuadlets(static_cast<uint32_t>(address), static_cast<uint32_t>(value),
                                static_cast<uint32_t>(value >> 32), 0, 0);
}

bool PCIVideoConfig::WriteRegister(unsigned long address, unsigned long value) {
  return fClient->WriteQuadlets(static_cast<uint32_t>(address), static_cast<uint32_t>(value), 0, 0, 0);
}

void PCIVideoConfig::Refresh(RegisterMirror& mirror) {
  if (mirror.Load()) mirror.Take(mirror.GetValue());
}

PCIVideoConfig::RegisterMirror* PCIVideoConfig::Mirror32(uint32_t address) {
  RegisterMirror* all[] = {fMode.get(),   &fRegister12,  &fRegister512, &fRegister516, &fRegister532,
                           &fRegister544, &fRegister772, &fRegister792, &fRegister72,  &fRegister76,
                           &fRegister92,  &fRegister96,  &fRegister104, &fRegister112, &fRegister164,
                           &fRegister548, &fRegister552, &fRegister560, &fRegister768, &fRegister808,
                           &fRegisterBanks, &fRegisterHDMIStatus, &fRegisterSDIStatus};
  for (RegisterMirror* m : all)
    if (m->GetAddress() == address) return m;
  return nullptr;
}

void PCIVideoConfig::SetMasked(RegisterMirror& mirror, uint32_t mask, uint32_t value, int writeMode) {
  Orvanta::GlobalMutex::WithLock lock;
  mirror.SetValue((mirror.GetValue() & ~mask) | (value & mask), writeMode);
}

void PCIVideoConfig::LoadSettings() {
  ClearShadow();
  Refresh(*fMode);
  unsigned long signature = 0;
  const bool read = ReadRegister(kSignature, signature);
  if (read && (signature & 0xFFFF) == kSignatureValue) {
    fRegister768.Take(static_cast<uint32_t>(signature));
    unsigned long v = 0;
    if (ReadRegister(kTCOffsetRateRegister, v)) SetShadow(kTCOffsetRateRegister, static_cast<uint32_t>(v));
    if (ReadRegister(kTCOffsetValueRegister, v)) SetShadow(kTCOffsetValueRegister, static_cast<uint32_t>(v));
    Refresh(fRegister792);
    Refresh(fRegister772);
    Refresh(fRegister808);
  } else {
    // A card that was never set up by this library gets its defaults.
    Refresh(fRegister772);
    Refresh(fRegister792);
    Refresh(fRegister808);
    fRegister772.SetValue(2, kWriteAlways);
    fRegister792.SetValue(256, kWriteAlways);
    TCOffset offset{};
    offset.rate = 3;
    offset.time.hours = 1;
    SetTCOffset(offset);
    if (fRegister808.GetValue() != 0) fRegister808.SetValue(0, kWriteAlways);
    const uint32_t value = (static_cast<uint32_t>(signature) & 0xFFFF0000u) | kSignatureValue;
    if (WriteRegister(kSignature, value)) fRegister768.Take(value);
  }
  for (RegisterMirror* m : {&fRegister12, &fRegister512, &fRegister516, &fRegister532, &fRegister544, &fRegister72,
                            &fRegister76, &fRegister92, &fRegister96, &fRegister104, &fRegister112, &fRegister164,
                            &fRegister548, &fRegister552, &fRegister560, &fRegisterBanks, &fRegisterHDMIStatus,
                            &fRegisterSDIStatus})
    Refresh(*m);
  for (Mirror96* m : {&fCaptureOffset, &fCaptureSlope, &fCapturePower, &fPlaybackOffset, &fPlaybackSlope,
                      &fPlaybackPower})
    m->Load();
  for (Mirror64* m : {&fSaturation, &fTrimsFirst, &fTrimsSecond}) m->Load();
  unsigned long rate = 0;
  if (ReadRegister(kAudioRate, rate)) fRateIndex = (rate >> 8) & 3;
}

// ---- delays and modes ----

unsigned long PCIVideoConfig::GetFrameDelay() { return GetOperationMode() == 0x40000000u ? 3 : 0; }
unsigned long PCIVideoConfig::GetCaptureFrameDelay() { return 0; }
double PCIVideoConfig::GetPlaybackFrameDelay() { return 0; }
unsigned long PCIVideoConfig::GetConversionFrameDelay() { return 0; }

bool PCIVideoConfig::SetOperationMode(unsigned long mode, int writeMode) {
  const uint32_t before = fMode->GetValue() & kOperationMask;
  SetMasked(*fMode, kOperationMask, static_cast<uint32_t>(mode), writeMode);
  if ((fMode->GetValue() & kOperationMask) != before) fModeChanged = true;
  return true;
}

void PCIVideoConfig::SetInputSource(unsigned long source, int writeMode) {
  SetMasked(*fMode, 0xF, source >= 8 ? 2 : static_cast<uint32_t>(source), writeMode);
}

void PCIVideoConfig::SetTimecodeDestination(unsigned long value, int writeMode) {
  SetMasked(fRegister12, 0x700, static_cast<uint32_t>(value), writeMode);
}
void PCIVideoConfig::SetSDITimecodeType(unsigned long value, int writeMode) {
  SetMasked(fRegister12, 0x30000, static_cast<uint32_t>(value), writeMode);
}
unsigned long PCIVideoConfig::GetTimecodeSource() { return fRegister12.GetValue() & 0xF; }
unsigned long PCIVideoConfig::GetTimecodeDestination() { return fRegister12.GetValue() & 0x700; }
unsigned long PCIVideoConfig::GetSDITimecodeType() { return fRegister12.GetValue() & 0x30000; }
void PCIVideoConfig::SetTimecodeSource(unsigned long value, int writeMode) {
  SetMasked(fRegister12, 0xF, static_cast<uint32_t>(value), writeMode);
}
void PCIVideoConfig::SetPausedInterlaceMode(unsigned long value, int writeMode) {
  SetMasked(fRegister792, 1u << 12, value ? 1u << 12 : 0, writeMode);
}
void PCIVideoConfig::SetPausedInterlacedField(unsigned long value, int writeMode) {
  SetMasked(fRegister792, 1u << 13, value ? 1u << 13 : 0, writeMode);
}

// The DVI and analog-format fields are taken in place, as the base reads
// them.
void PCIVideoConfig::SetHDMIOutputDVI(unsigned long value, int writeMode) {
  fRegister532.SetField(2, 2, static_cast<uint32_t>(value) >> 2, writeMode);
  fRegister560.SetField(2, 2, static_cast<uint32_t>(value) >> 2, writeMode);
}
void PCIVideoConfig::SetNTSCSetup(unsigned long value, int writeMode) {
  fRegister512.SetField(0, 2, static_cast<uint32_t>(value), writeMode);
  fRegister552.SetField(0, 2, static_cast<uint32_t>(value), writeMode);
}
void PCIVideoConfig::SetHDMIOutputColor(unsigned long value, int writeMode) {
  fRegister532.SetField(0, 2, static_cast<uint32_t>(value), writeMode);
}
void PCIVideoConfig::SetComponentAnalogFormat(unsigned long value, int writeMode) {
  fRegister516.SetField(2, 3, static_cast<uint32_t>(value) >> 2, writeMode);
  fRegister548.SetField(2, 3, static_cast<uint32_t>(value) >> 2, writeMode);
}
void PCIVideoConfig::SetPlaybackClockSource(unsigned long value, int writeMode) {
  SetMasked(*fMode, 0x38000000u, static_cast<uint32_t>(value), writeMode);
}
void PCIVideoConfig::SetAutoDetectFormat(unsigned long, int) {}
bool PCIVideoConfig::IsVideoEnabled() { return true; }
bool PCIVideoConfig::IsPlaybackOnly() { return false; }
bool PCIVideoConfig::IsDefaultModePlayback() { return (fRegister772.GetValue() & 1) != 0; }
unsigned long PCIVideoConfig::GetInputSource() { return fMode->GetValue() & 0xF; }
unsigned long PCIVideoConfig::GetPausedInterlaceMode() { return fRegister792.GetValue() & (1u << 12); }
unsigned long PCIVideoConfig::GetPausedInterlacedField() { return fRegister792.GetValue() & (1u << 13); }
unsigned long PCIVideoConfig::GetOperationMode() { return fMode->GetValue() & kOperationMask; }
unsigned long PCIVideoConfig::GetAutoDetectFormat() { return 0; }
unsigned long PCIVideoConfig::GetPlaybackClockSource() { return fMode->GetValue() & 0x38000000u; }

bool PCIVideoConfig::SupportsFormat(const VideoFormat& format) {
  const unsigned long code = format.QTFormat();
  return code == FourCC("2vuy") || code == FourCC("v210");
}

UString PCIVideoConfig::GetFormatDescription(const VideoFormat& format, const UString& rateText) {
  const long height = format.Height();
  std::u16string text;
  for (char c : std::to_string(height)) text += static_cast<char16_t>(c);
  if (height == 720) {
    text += u"p";
  } else if (height == 1080) {
    switch ((format.GetFlags() >> 8) & 3) {
      case 1: text += u"i"; break;
      case 2: text += u"p"; break;
      case 3: text += u"PsF"; break;
      default: break;
    }
  } else {
    text += u"i";
  }
  UString result(text.c_str());
  if (!rateText.IsEmpty()) result = result + UString(u" ") + rateText;
  return result + UString(u" ") + format.Name();
}

UString PCIVideoConfig::GetInputSourceName(unsigned long index) {
  static const char16_t* const kNames[6] = {u"Composite (front)", u"S-Video (front)", u"Component YPbPr",
                                            u"Component RGB",     u"HDMI",            u"SDI"};
  if (index < 6) return UString(kNames[index]);
  const bool bnc = GetSoftwareID() == 2;
  if (index == 6) return UString(bnc ? u"Composite (BNC)" : u"Composite (rear)");
  if (index == 7) return UString(bnc ? u"S-Video (BNC)" : u"S-Video (rear)");
  return UString();
}

UString PCIVideoConfig::GetDriverVersionString() {
  uint32_t a = 0, b = 0;
  if (!fClient->GetProperty(12, a) || !fClient->GetProperty(13, b)) return UString();
  const std::string text = std::to_string(a >> 16) + "." + std::to_string(a & 0xFFFF) + "." +
                           std::to_string(b >> 16) + "." + std::to_string(b & 0xFFFF);
  return UString(std::u16string(text.begin(), text.end()).c_str());
}

unsigned long PCIVideoConfig::GetFirmwareVersion() { return fRegister72.GetValue(); }
unsigned long PCIVideoConfig::GetBootloaderVersion() { return fRegister76.GetValue(); }

bool PCIVideoConfig::SupportsVANCCaptions(const VideoFormat& format) {
  return GetSoftwareID() == 2 && GetFirmwareVersion() > 0x106FFF && format.Height() > 719;
}

VideoConfig::ConfigMode* PCIVideoConfig::GetCaptureConfigMode() { return fMode.get(); }
VideoConfig::ConfigMode* PCIVideoConfig::GetPlaybackConfigMode() { return fMode.get(); }
VideoConfig::PCIConfigMode* PCIVideoConfig::GetPCIConfigMode() { return fMode.get(); }

unsigned long PCIVideoConfig::GetIsochPriority() {
  uint32_t p = 0;
  return fClient->ReadQuadlet(kIsoc, p) ? p : 0;
}

unsigned long PCIVideoConfig::SetIsochPriority(unsigned long priority) {
  WCHAR name[260] = {};
  if (!GetHostProgramDisplayName(name, 260)) name[0] = 0;
  const unsigned long answer = fClient->SetIsochPriority(static_cast<uint32_t>(priority), name);
  if (priority == 0)
    fHoldsEngine = false;
  else if (answer == 0)
    fHoldsEngine = true;
  return answer;
}

bool PCIVideoConfig::HoldsVideoEngine() const { return fHoldsEngine; }

unsigned long PCIVideoConfig::GetHardwareError() { return 0; }
bool PCIVideoConfig::CanSendTimecode() { return GetSoftwareID() == 2; }

void PCIVideoConfig::SendTimecode(unsigned long frameIndex, unsigned long hours, unsigned long minutes,
                                  unsigned long seconds, unsigned long frames, bool dropFrame, bool fieldFlag, bool,
                                  VideoFrame&) {
  uint32_t word = Bcd(hours) | Bcd(minutes) << 8 | Bcd(seconds) << 16 | Bcd(frames) << 24;
  if (dropFrame) word |= 0x40u << 24;
  fClient->SendTimecode(word, fieldFlag ? 1 : 0, static_cast<uint32_t>(frameIndex));
}

// ---- added operations ----

void PCIVideoConfig::Send9Pin(const uint8_t* bytes, uint32_t count, bool flag) { fClient->Send9Pin(bytes, count, flag); }
uint32_t PCIVideoConfig::Receive9Pin(uint8_t* destination, uint32_t capacity) {
  return fClient->Receive9Pin(destination, capacity);
}
UString PCIVideoConfig::GetVideoClientName() { return fClient->GetVideoClientName(); }

uint32_t PCIVideoConfig::GetInputFormatConflict() {
  if (GetOperationMode() != 0 && GetPlaybackClockSource() != 0x18000000u) return 0;
  const uint32_t r = fMode->GetResolutionCode();
  const unsigned long input = GetInputSource();
  if (r > 0x1FF && (input == 0 || input == 1 || input == 6 || input == 7)) return 1;
  const double fps = fMode->GetFrameRate();
  if (r == 0x200 && fps < 50 && std::fabs(fps - 50) > 0.02 && input != 5) return 2;
  return 0;
}

void PCIVideoConfig::SetCaptureClockSource(unsigned long value, int writeMode) {
  SetMasked(*fMode, 0x70000, static_cast<uint32_t>(value), writeMode);
}
unsigned long PCIVideoConfig::GetCaptureClockSource() { return fMode->GetValue() & 0x70000; }
void PCIVideoConfig::SetAnalogOutputMode(unsigned long value, int writeMode) {
  SetMasked(*fMode, 0x7000000, static_cast<uint32_t>(value), writeMode);
}
unsigned long PCIVideoConfig::GetAnalogOutputMode() { return fMode->GetValue() & 0x7000000; }
void PCIVideoConfig::SetSDIPatchThruMode(unsigned long value, int writeMode) {
  SetMasked(*fMode, 1u << 23, value ? 1u << 23 : 0, writeMode);
}
unsigned long PCIVideoConfig::GetSDIPatchThruMode() { return fMode->GetValue() & (1u << 23); }

void PCIVideoConfig::SetColorCorrection(bool playback, const ColorCorrection& cc, int writeMode) {
  const uint32_t e = playback ? 1u << 3 : 1u << 1;
  if (cc.enabled) SetMasked(fRegister112, e, e, writeMode);
  auto words = [](const float f[3], uint32_t out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = FloatBits(f[i]);
  };
  uint32_t w[3];
  words(cc.slope, w);
  (playback ? fPlaybackSlope : fCaptureSlope).SetValue(w, writeMode);
  words(cc.offset, w);
  (playback ? fPlaybackOffset : fCaptureOffset).SetValue(w, writeMode);
  words(cc.power, w);
  (playback ? fPlaybackPower : fCapturePower).SetValue(w, writeMode);
  const uint64_t saturation = static_cast<uint64_t>(std::llround(cc.saturation * 4096)) & 0x1FFFF;
  fSaturation.SetField(playback ? 32 : 0, 17, saturation, writeMode);
  if (!cc.enabled) SetMasked(fRegister112, e, 0, writeMode);
}

PCIVideoConfig::ColorCorrection PCIVideoConfig::GetColorCorrection(bool playback) {
  ColorCorrection cc;
  cc.enabled = (fRegister112.GetValue() & (playback ? 1u << 3 : 1u << 1)) != 0;
  auto floats = [](const Mirror96& m, float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = BitsFloat(m.GetValue()[i]);
  };
  floats(playback ? fPlaybackOffset : fCaptureOffset, cc.offset);
  floats(playback ? fPlaybackSlope : fCaptureSlope, cc.slope);
  floats(playback ? fPlaybackPower : fCapturePower, cc.power);
  cc.saturation = static_cast<double>((fSaturation.GetValue() >> (playback ? 32 : 0)) & 0x1FFFF) / 4096.0;
  return cc;
}

bool PCIVideoConfig::DecodeDetectedFormat(uint32_t index, uint32_t& code) const {
  if (index == 1) code = 0x3000;
  else if (index == 2) code = 0x2100;
  else if (index >= 3 && index <= 10) code = 0x200 + (index - 3) * 0x1000;
  else if (index >= 11 && index <= 13) code = (fMode->GetResolutionCode() == 0x500 ? 0x500 : 0x400) + (index - 9) * 0x1000;
  else if (index >= 14 && index <= 18) code = 0x300 + (index - 14) * 0x1000;
  else if (index >= 19 && index <= 20) code = 0x500 + (index - 19) * 0x1000;
  else return false;
  return true;
}

bool PCIVideoConfig::GetDetectedInputFormat(uint32_t& code) {
  return DecodeDetectedFormat(fRegister96.GetValue(), code);
}
uint32_t PCIVideoConfig::GetInputFlags() {
  uint32_t code = 0;
  return GetDetectedInputFormat(code) && (code & 0xF00) == 0x500 ? kInputSegmentedFrame : 0;
}
bool PCIVideoConfig::GetDetectedReferenceFormat(uint32_t& code) {
  return DecodeDetectedFormat(fRegister164.GetValue(), code);
}

bool PCIVideoConfig::GetHDMIInputAudioRate(uint32_t& hz) {
  const uint32_t v = fRegisterHDMIStatus.GetValue();
  if (!(v & 0x100)) return false;
  static constexpr uint32_t kHz[4] = {44100, 48000, 88200, 96000};
  hz = kHz[v & 3];
  return true;
}

bool PCIVideoConfig::GetSDIInputAudioRate(uint32_t& hz) {
  const uint32_t v = fRegisterSDIStatus.GetValue();
  if (!(v & 0xF00)) return false;
  // Bits 1-3 in place.
  switch (v & 0xE) {
    case 0: hz = 48000; return true;
    case 2: hz = 44100; return true;
    case 4: hz = 32000; return true;
    default: return false;
  }
}

void PCIVideoConfig::SetAudioTrim(bool second, uint32_t channel, uint32_t value, int writeMode) {
  if (channel > 7) return;
  (second ? fTrimsSecond : fTrimsFirst).SetField(8 * channel, 8, value & 0xFF, writeMode);
}
uint32_t PCIVideoConfig::GetAudioTrim(bool second, uint32_t channel) {
  if (channel > 7) return 0;
  return static_cast<uint32_t>(((second ? fTrimsSecond : fTrimsFirst).GetValue() >> (8 * channel)) & 0xFF);
}

void PCIVideoConfig::SetStereoLink(bool outputs, uint32_t channel, bool linked, int writeMode) {
  const unsigned bit = outputs ? 5 : channel / 2;
  if (bit > 5) return;
  fRegister808.SetField(bit, 1, linked ? 1 : 0, writeMode);
}
bool PCIVideoConfig::GetStereoLink(bool outputs, uint32_t channel) {
  const unsigned bit = outputs ? 5 : channel / 2;
  return bit <= 5 && fRegister808.GetField(bit, 1) != 0;
}

void PCIVideoConfig::SetAudioInputBank(uint32_t which, uint32_t value, int writeMode) {
  fRegisterBanks.SetField(which == 1 ? 0 : 4, 3, value, writeMode);
}
uint32_t PCIVideoConfig::GetAudioInputBank(uint32_t which) { return fRegisterBanks.GetField(which == 1 ? 0 : 4, 3); }
void PCIVideoConfig::SetAudioFieldBits(uint32_t bit, uint32_t value, int writeMode) {
  if (bit > 30) return;
  fRegisterBanks.SetField(bit, 2, value, writeMode);
}
uint32_t PCIVideoConfig::GetAudioFieldBits(uint32_t bit) { return bit > 30 ? 0 : fRegisterBanks.GetField(bit, 2); }

void PCIVideoConfig::SetControlFlag1(bool on) { fRegister772.SetField(1, 1, on, kWriteWhenChanged); }
bool PCIVideoConfig::GetControlFlag1() { return fRegister772.GetField(1, 1) != 0; }
void PCIVideoConfig::SetRecordIndicator(bool on) { fRegister772.SetField(2, 1, on, kWriteWhenChanged); }
bool PCIVideoConfig::GetRecordIndicator() { return fRegister772.GetField(2, 1) != 0; }
void PCIVideoConfig::SetSegmentedFrameOutput(unsigned long value, int writeMode) {
  SetMasked(fRegister792, 1u << 4, value ? 1u << 4 : 0, writeMode);
}
unsigned long PCIVideoConfig::GetSegmentedFrameOutput() { return fRegister792.GetValue() & (1u << 4); }
void PCIVideoConfig::SetPALBottomFieldFirst(bool on) { fRegister772.SetField(3, 1, on, kWriteWhenChanged); }
void PCIVideoConfig::SetRingFormat(unsigned long value, int writeMode) {
  SetMasked(fRegister92, 0x1001F, static_cast<uint32_t>(value), writeMode);
}
unsigned long PCIVideoConfig::GetRingFormat() { return fRegister92.GetValue() & 0x1001F; }

uint32_t PCIVideoConfig::GetAudioSampleRate() {
  static constexpr uint32_t kHz[4] = {44100, 48000, 88200, 96000};
  return kHz[fRateIndex & 3];
}

void PCIVideoConfig::SetAudioSampleRate(uint32_t hz) {
  std::unique_ptr<AudioClass> audio = GetVideoService().CreateAudioObject(VideoConfigPtr(this));
  if (audio) audio->SetSampleRate(hz);
}

void PCIVideoConfig::FactoryReset() { WriteRegister(kCommand, 0x4000); }
void PCIVideoConfig::SetCommandSwitch(bool on) { WriteRegister(kCommand, on ? 0x10000 : 0x20000); }
void PCIVideoConfig::SetDefaultModePlayback(bool on) { fRegister772.SetField(0, 1, on, kWriteWhenChanged); }

uint32_t PCIVideoConfig::GetCurrentFrame() {
  Orvanta::Mutex::WithLock lock(fStreamMutex);
  return fFrameCounter;
}

bool PCIVideoConfig::WaitForNthFrame(int32_t n, uint32_t ms) { return fClient->WaitForNthFrame(n, ms); }

bool PCIVideoConfig::IsVideoRunning() {
  Orvanta::Mutex::WithLock lock(fStreamMutex);
  return fStreamRunning;
}

bool PCIVideoConfig::IsVideoActive() {
  uint32_t v = 0;
  return fClient->ReadQuadlet(kVideoActive, v) && v != 0;
}

uint64_t PCIVideoConfig::GetFrameTime(uint32_t frame) {
  const uint64_t frequency = PerformanceFrequency();
  uint32_t f = 0;
  uint64_t t = 0;
  if (!fClient->GetFrameTimeInfo(f, t)) return 0;
  const double rate = fMode->GetFrameRate();
  const double delta = static_cast<double>(frequency) * (static_cast<double>(frame) - static_cast<double>(f)) / rate;
  return static_cast<uint64_t>(static_cast<double>(t) + delta);
}

// ---- the stream ----

void PCIVideoConfig::StartVideoStream(uint32_t slots, uint32_t waitMs) {
  Orvanta::Mutex::WithLock lock(fStreamMutex);
  if (const uint32_t error = fClient->SetVideoActive(true)) throw static_cast<unsigned long>(error);
  fSlots = slots;
  fFrameCounter = 0;
  RestartVideo(waitMs);
  fStreamWanted = true;
}

void PCIVideoConfig::RestartVideo(uint32_t waitMs) {
  Orvanta::Mutex::WithLock lock(fStreamMutex);
  if (fSlots && fFrameCounter % fSlots) fFrameCounter = (fFrameCounter / fSlots + 1) * fSlots;
  bool pending = false;
  const uint32_t error = fClient->StartVideo(static_cast<int>(fSlots), static_cast<int>(waitMs),
                                             const_cast<uint32_t*>(&fFrameCounter), pending);
  if (error) throw static_cast<unsigned long>(error);
  if (!pending) fStreamRunning = true;
}

void PCIVideoConfig::StopVideoStream() {
  Orvanta::Mutex::WithLock lock(fStreamMutex);
  fClient->StopVideo();
  fStreamRunning = false;
  fClient->SetVideoActive(false);
  fStreamWanted = false;
}

// ---- notifications ----

void PCIVideoConfig::Notify(const PCIVideoUserClientNotificationMessage* message, uint32_t size) {
  if (!message || size != 32) return;
  try {
    switch (message->kind) {
      case kPCIVideoNotifyReferenceState: {
        Orvanta::Mutex::WithLock lock(fStreamMutex);
        const bool locked = message->value1 != 0;
        if (((fStatus & kStatusGenlocked) != 0) != locked) {
          fStatus = locked ? fStatus | kStatusGenlocked : fStatus & ~kStatusGenlocked;
          fStatusChanged = true;
        }
        if (fStreamWanted) {
          if (fStreamRunning && !locked) {
            fClient->StopVideo();
            fStreamRunning = false;
          } else if (!fStreamRunning && locked && message->value2 != 0) {
            RestartVideo(0);
          }
        }
        break;
      }
      case kPCIVideoNotifyValueChanged: {
        Orvanta::GlobalMutex::WithLock lock;
        ValueChanged(*message);
        break;
      }
      case kPCIVideoNotifyVideoStopped: {
        Orvanta::Mutex::WithLock lock(fStreamMutex);
        if (fStreamRunning) {
          fClient->StopVideo();
          fStreamRunning = false;
          fStatus |= kStatusRestartVideo;
          fStatusChanged = true;
        }
        break;
      }
      case kPCIVideoNotifyDeviceGone: {
        Orvanta::Mutex::WithLock lock(fStreamMutex);
        fStreamRunning = false;
        fStatus = (fStatus & ~kStatusGenlocked) | kStatusRestartVideo | kStatusDisconnected;
        fStatusChanged = true;
        break;
      }
      case kPCIVideoNotifyAudioRate:
        fRateIndex = static_cast<uint32_t>(message->value1) & 3;
        fSettingsChanged = true;
        break;
      case kPCIVideoNotifyVideoActive:
        fStatusChanged = true;
        break;
      default:
        break;
    }
  } catch (...) {
    // A notification that failed changes nothing more.
  }
}

void PCIVideoConfig::ValueChanged(const PCIVideoUserClientNotificationMessage& m) {
  const uint32_t address = static_cast<uint32_t>(m.value1);
  const uint32_t v = static_cast<uint32_t>(m.value2);
  auto status = [&](uint32_t bit) {
    fStatus |= bit;
    fStatusChanged = true;
  };
  switch (address) {
    case kModeWord: {
      // Every connection hears of a new mode word, this one's own writes
      // too: the echo of what it wrote last leaves a value stored since,
      // and not yet written, as it is.
      if (v == fMode->GetLastWritten()) return;
      const uint32_t old = fMode->GetValue();
      if ((old ^ v) & kOperationMask) fModeChanged = true;
      if ((old ^ v) & 0xF) status(kStatusInputSourceChanged);
      fMode->Take(v);
      fSettingsChanged = true;
      return;
    }
    case kTCOffsetRateRegister:
    case kTCOffsetValueRegister: {
      unsigned long value = 0;
      if (ReadRegister(address, value)) SetShadow(address, static_cast<uint32_t>(value));
      fSettingsChanged = true;
      return;
    }
    case kCommand:
      if (v & 0x4000) {
        LoadSettings();
        fStatusChanged = true;
        fSettingsChanged = true;
      }
      return;
    case kIsoc:
      status(kStatusEngineChanged);
      return;
    default:
      break;
  }
  for (Mirror96* m96 : {&fCaptureOffset, &fCaptureSlope, &fCapturePower, &fPlaybackOffset, &fPlaybackSlope,
                        &fPlaybackPower})
    if (m96->GetAddress() == address) {
      const uint32_t w[3] = {v, m.value3, m.value4};
      m96->Take(w);
      fSettingsChanged = true;
      return;
    }
  for (Mirror64* m64 : {&fSaturation, &fTrimsFirst, &fTrimsSecond})
    if (m64->GetAddress() == address) {
      m64->Take((uint64_t{m.value3} << 32) | v);
      fSettingsChanged = true;
      return;
    }
  RegisterMirror* mirror = Mirror32(address);
  if (!mirror) return;
  if (v != mirror->GetLastWritten()) mirror->Take(v);
  switch (address) {
    case kDetectedInput: status(kStatusInputFormatChanged); break;
    case kDetectedReference: status(kStatusReferenceFormatChanged); break;
    case 772: status(kStatusControlWordChanged); break;
    case kHDMIInputStatus:
      if (GetInputSource() == 4) status(kStatusInputStatusChanged);
      break;
    case kSDIInputStatus:
      if (GetInputSource() == 5) status(kStatusInputStatusChanged);
      break;
    case kFirmwareVersion:
    case kBootloaderVersion:
    case kSignature:
      break;
    default: fSettingsChanged = true; break;
  }
}

// ---- the poll ----

void PCIVideoConfig::Update() {
  Orvanta::GlobalMutex::WithLock lock;
  if (fModeChanged || fStatusChanged) {
    const unsigned long status = fStatus | (fModeChanged ? kStatusModeChanged : 0);
    fModeChanged = false;
    fStatusChanged = false;
    TellStatusChanged(status);
    if ((fStatus & kStatusRestartVideo) && IsConnected()) {
      fStatus &= ~kStatusRestartVideo;
      Orvanta::Mutex::WithLock stream(fStreamMutex);
      if (fStreamWanted && (fStatus & kStatusGenlocked)) {
        try {
          RestartVideo(1000);
        } catch (...) {
          // Tried again after the next stop or lock.
        }
      }
    }
  }
  if (fSettingsChanged) {
    fSettingsChanged = false;
    TellConfigChanged();
  }
}
