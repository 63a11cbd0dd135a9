#include "video/lib/firewire/FireWireConfigMode.h"

#include <cmath>

#include "video/lib/firewire/FireWireVideoConfig.h"

namespace {

constexpr double kRates[8] = {23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0};
// The frame-rate table by rate code: 525-line SD, 625-line SD, HD at
// raster 512, HD at the other rasters.
constexpr double kTable[8][4] = {
    {29.97, 0, 23.976, 23.976}, {0, 0, 24, 24},         {0, 25, 25, 25},    {29.97, 0, 29.97, 29.97},
    {0, 0, 30, 30},             {0, 25, 50, 0},         {29.97, 0, 59.94, 0}, {0, 0, 60, 0},
};

bool Near(double a, double b) { return std::fabs(a - b) <= 0.02; }
bool IsFilm(double fps) { return Near(fps, 23.976); }

}  // namespace

uint32_t RateToCode(double fps) {
  for (uint32_t i = 0; i < 8; ++i)
    if (Near(fps, kRates[i])) return i << 12;
  return 0x3000;
}

// ---- shared by the five modes ----

VideoConfig::FireWireConfigMode::FireWireConfigMode(FireWireVideoConfig& config, uint32_t address)
    : ConfigMode(config, address), fConfig(config) {}

VideoConfig::FireWireConfigMode::~FireWireConfigMode() = default;

uint32_t VideoConfig::FireWireConfigMode::GetFrameRateCode() const { return (GetValue() & kRateMask) << 4; }

double VideoConfig::FireWireConfigMode::TableRate() const {
  const uint32_t row = GetFrameRateCode() >> 12;
  int column = 0;
  if (IsHDFormat()) column = GetResolutionCode() == 512 ? 2 : 3;
  else column = IsNTSC() ? 0 : 1;
  return kTable[row][column];
}

double VideoConfig::FireWireConfigMode::GetFrameRate() const { return TableRate(); }
bool VideoConfig::FireWireConfigMode::IsNTSC() const { return GetPALCode() == 0; }

bool VideoConfig::FireWireConfigMode::IsProgressive() const {
  if (IsSDFormat()) return IsFilm(GetFrameRate());
  return GetResolutionCode() != 1024;
}

void VideoConfig::FireWireConfigMode::SetFrameRateCode(uint32_t code) { StoreRateBits(code); }
void VideoConfig::FireWireConfigMode::Apply() { Apply(false); }

uint32_t VideoConfig::FireWireConfigMode::GetPALCode() const { return (GetValue() & kStandardMask) == 0x10 ? 256 : 0; }

uint32_t VideoConfig::FireWireConfigMode::GetResolutionCode() const {
  static constexpr uint32_t kRasters[4] = {512, 768, 1024, 1280};
  return kRasters[(GetValue() & kRasterMask) >> 6];
}

uint32_t VideoConfig::FireWireConfigMode::GetFormatCode() const { return GetValue() & kFormatMask; }
bool VideoConfig::FireWireConfigMode::IsSDFormat() const { return GetFormatCode() < 0x4000; }
bool VideoConfig::FireWireConfigMode::IsHDFormat() const { return (GetFormatCode() & 0x4000) != 0; }
void VideoConfig::FireWireConfigMode::SetPALCode(uint32_t) {}

void VideoConfig::FireWireConfigMode::SetResolutionCode(uint32_t code) {
  const uint32_t field = code == 768 ? 1 : code == 1024 ? 2 : code == 1280 ? 3 : 0;
  StoreBits(kRasterMask, field << 6);
}

void VideoConfig::FireWireConfigMode::SetFormatCode(uint32_t code) { StoreBits(kFormatMask, code & kFormatMask); }
void VideoConfig::FireWireConfigMode::SetPulldown(bool) {}

void VideoConfig::FireWireConfigMode::StoreBits(uint32_t mask, uint32_t bits) {
  SetValue((GetValue() & ~mask) | (bits & mask), VideoConfig::kStoreOnly);
}

VideoConfig::ConfigMode* VideoConfig::FireWireConfigMode::WriteAndCommit(bool commit) {
  Write();
  ConfigMode* current = fConfig.GetPlaybackConfigMode();
  if ((!fConfig.IsPlaybackOnly() || !commit) && current != this) return current;
  fConfig.SetPlaybackConfigMode(this);
  return fConfig.CommitPlaybackMode();
}

// ---- capture ----

CaptureConfigMode::CaptureConfigMode(FireWireVideoConfig& config) : FireWireConfigMode(config, 52) {}

double CaptureConfigMode::GetFrameRate() const {
  if (HasPulldownBit() && IsSDFormat() && GetFrameRateCode() == 0) return 23.976;
  return TableRate();
}

uint32_t CaptureConfigMode::GetPulldown() const {
  if (!fConfig.IsHDInput()) return 0;
  return GetFrameRateCode() == 0 ? 2 : 0;
}

void CaptureConfigMode::SetFrameRate(double fps) {
  if (!Near(GetFrameRate(), fps)) SetFrameRateCode(RateToCode(fps));
}

void CaptureConfigMode::ValidateFrameRate() {
  uint32_t r = GetFrameRateCode();
  uint32_t word = GetValue();
  const uint32_t raster = GetResolutionCode();
  if (fConfig.IsSDInput()) {
    if (IsNTSC()) {
      if (r == 0x1000 || r == 0x2000 || r == 0x4000 || r == 0x5000 || r == 0x7000) r = raster == 512 ? 0x6000 : 0x3000;
    } else if (r == 0 || r == 0x1000 || r == 0x3000 || r == 0x4000 || r == 0x6000 || r == 0x7000) {
      r = raster == 512 ? 0x5000 : 0x2000;
    }
    word = (r == 0 && IsSDFormat()) ? word | kPulldown : word & ~kPulldown;
  } else {
    word &= ~kPulldown;
    auto fold = [&r] {
      if (r == 0x5000) r = 0x2000;
      else if (r == 0x6000) r = 0x3000;
      else if (r == 0x7000) r = 0x4000;
    };
    if (raster == 768 || raster == 1280) {
      fold();
    } else if (raster == 1024) {
      if (r == 0 || r == 0x1000) r = 0x3000;
      else fold();
    } else if (fConfig.GetInputSource() != 7) {
      if (r == 0) r = IsNTSC() ? 0x6000 : 0x5000;
      else if (r == 0x1000) r = IsNTSC() ? 0x3000 : 0x2000;
    }
  }
  SetValue(word, VideoConfig::kStoreOnly);
  SetFrameRateCode(r);
}

VideoConfig::ConfigMode* CaptureConfigMode::Apply(bool) {
  ValidateFrameRate();
  Write();
  return fConfig.GetPlaybackConfigMode();
}

void CaptureConfigMode::SetPALCode(uint32_t code) { StoreStandard625(code == 256); }

// ---- 525-line playback ----

PlaybackNTSCConfigMode::PlaybackNTSCConfigMode(FireWireVideoConfig& config) : FireWireConfigMode(config, 780) {}

double PlaybackNTSCConfigMode::GetFrameRate() const {
  if (HasPulldownBit() && GetFrameRateCode() == 0) return 23.976;
  return TableRate();
}

uint32_t PlaybackNTSCConfigMode::GetPulldown() const { return IsFilm(GetFrameRate()) ? 2 : 0; }

void PlaybackNTSCConfigMode::SetPulldown(bool on) {
  StoreBits(kPulldown, on ? kPulldown : 0);
  if (on) SetFrameRateCode(0);
}

void PlaybackNTSCConfigMode::SetFrameRate(double fps) {
  if (IsFilm(fps)) {
    SetPulldown(true);
  } else if (Near(fps, 29.97)) {
    SetPulldown(false);
    const uint32_t code = GetFrameRateCode();
    if (code != 0 && code != 0x3000 && code != 0x6000) SetFrameRateCode(GetResolutionCode() == 512 ? 0x6000 : 0x3000);
  }
}

void PlaybackNTSCConfigMode::ValidateFrameRate() {
  StoreStandard625(false);
  const uint32_t code = GetFrameRateCode();
  if (code == 0) {
    if (GetResolutionCode() == 1024) SetResolutionCode(768);
  } else if (code == 0x3000 || code == 0x6000) {
    StoreBits(kPulldown, 0);
  } else {
    StoreRateBits(0x3000);
  }
  if (GetFormatCode() >= 0x4000) StoreBits(kFormatMask, 0);
}

VideoConfig::ConfigMode* PlaybackNTSCConfigMode::Apply(bool commit) {
  ValidateFrameRate();
  StoreBits(kPlaybackMarker, HasPulldownBit() ? kPlaybackMarker : 0);
  return WriteAndCommit(commit);
}

// ---- 625-line playback ----

PlaybackPALConfigMode::PlaybackPALConfigMode(FireWireVideoConfig& config) : FireWireConfigMode(config, 776) {}

uint32_t PlaybackPALConfigMode::GetPulldown() const { return 0; }

void PlaybackPALConfigMode::SetFrameRate(double fps) {
  if (!Near(fps, 25.0)) return;
  const uint32_t code = GetFrameRateCode();
  if (code != 0x2000 && code != 0x5000) SetFrameRateCode(GetResolutionCode() == 512 ? 0x5000 : 0x2000);
}

void PlaybackPALConfigMode::ValidateFrameRate() {
  if (GetPALCode() != 256) StoreStandard625(true);
  const uint32_t code = GetFrameRateCode();
  if (code != 0x2000 && code != 0x5000) StoreRateBits(0x2000);
  if (GetFormatCode() >= 0x4000) StoreBits(kFormatMask, 0);
}

VideoConfig::ConfigMode* PlaybackPALConfigMode::Apply(bool commit) {
  StoreBits(kPlaybackMarker, 0);
  ValidateFrameRate();
  return WriteAndCommit(commit);
}

// ---- 720-line playback ----

Playback720pConfigMode::Playback720pConfigMode(FireWireVideoConfig& config, uint32_t address)
    : FireWireConfigMode(config, address) {}

double Playback720pConfigMode::GetFrameRate() const {
  if (HasPulldownBit()) {
    if (GetFrameRateCode() == 0x6000) return 23.976;
    if (GetFrameRateCode() == 0x7000) return 24.0;
  }
  return TableRate();
}

uint32_t Playback720pConfigMode::GetPulldown() const {
  const uint32_t code = GetFrameRateCode();
  const uint32_t bit = HasPulldownBit() ? 1 : 0;
  if (code == 0 || code == 0x3000 || code == 0x6000) return (IsFilm(GetFrameRate()) ? 2 : 0) | bit;
  return bit;
}

void Playback720pConfigMode::SetFrameRateCode(uint32_t code) {
  const bool pal = GetPALCode() == 256;
  if ((code == 0 || code == 0x3000 || code == 0x6000) && pal) StoreStandard625(false);
  if ((code == 0x2000 || code == 0x5000) && !pal) StoreStandard625(true);
  StoreRateBits(code);
}

void Playback720pConfigMode::SetFrameRate(double fps) {
  if (HasPulldownBit()) {
    if (IsFilm(fps)) return SetFrameRateCode(0x6000);
    if (Near(fps, 24.0)) return SetFrameRateCode(0x7000);
    SetPulldown(false);
  }
  SetFrameRateCode(RateToCode(fps));
}

void Playback720pConfigMode::ValidateFrameRate() {
  if (GetResolutionCode() != 512) StoreBits(kRasterMask, 0);
  const uint32_t code = GetFrameRateCode();
  if (code == 0 || code == 0x3000 || code == 0x6000) StoreStandard625(false);
  else if (code == 0x2000 || code == 0x5000) StoreStandard625(true);
  if (code != 0x6000 && code != 0x7000) StoreBits(kPulldown, 0);
  if (GetFormatCode() != 0x4000 && GetFormatCode() != 0x7000) StoreBits(kFormatMask, 0x4000);
}

VideoConfig::ConfigMode* Playback720pConfigMode::Apply(bool commit) {
  StoreBits(kPlaybackMarker, kPlaybackMarker);
  ValidateFrameRate();
  return WriteAndCommit(commit);
}

void Playback720pConfigMode::SetResolutionCode(uint32_t) {}
void Playback720pConfigMode::SetPulldown(bool on) { StoreBits(kPulldown, on ? kPulldown : 0); }

// ---- 1080-line playback ----

Playback1080iConfigMode::Playback1080iConfigMode(FireWireVideoConfig& config) : Playback720pConfigMode(config, 788) {}

double Playback1080iConfigMode::GetFrameRate() const {
  if (HasPulldownBit()) {
    if (GetFrameRateCode() == 0x3000) return 23.976;
    if (GetFrameRateCode() == 0x4000) return 24.0;
  }
  return TableRate();
}

void Playback1080iConfigMode::SetFrameRateCode(uint32_t code) {
  const bool pal = GetPALCode() == 256;
  switch (code) {
    case 0:
      if (pal) StoreStandard625(false);
      if (GetResolutionCode() == 1024) SetResolutionCode(768);
      break;
    case 0x1000:
      if (GetResolutionCode() == 1024) SetResolutionCode(768);
      break;
    case 0x2000:
    case 0x5000:
      if (!pal) StoreStandard625(true);
      break;
    case 0x4000:
    case 0x7000:
      break;
    default:
      if (pal) StoreStandard625(false);
      break;
  }
  StoreRateBits(code);
}

void Playback1080iConfigMode::SetFrameRate(double fps) {
  if (HasPulldownBit() || GetResolutionCode() == 1024) {
    if (IsFilm(fps)) {
      SetPulldown(true);
      SetFrameRateCode(0x3000);
    } else if (Near(fps, 24.0)) {
      SetPulldown(true);
      SetFrameRateCode(0x4000);
    } else {
      SetPulldown(false);
      SetFrameRateCode(RateToCode(fps));
    }
    return;
  }
  SetFrameRateCode(RateToCode(fps));
}

void Playback1080iConfigMode::ValidateFrameRate() {
  const uint32_t raster = GetResolutionCode();
  if (raster != 768 && raster != 1024 && raster != 1280) SetResolutionCode(1024);
  const uint32_t code = GetFrameRateCode();
  const bool pal = GetPALCode() == 256;
  if (code == 0 || code == 0x3000) {
    if (pal) StoreStandard625(false);
  } else if (code == 0x2000) {
    if (!pal) StoreStandard625(true);
  } else if (code != 0x1000 && code != 0x4000) {
    // The 1080-line table holds no rate for 50, 59.94 or 60: the rate of
    // the word's standard takes their place.
    StoreRateBits(pal ? 0x2000 : 0x3000);
  }
  const uint32_t now = GetFrameRateCode();
  if (now != 0x3000 && now != 0x4000) StoreBits(kPulldown, 0);
  const uint32_t format = GetFormatCode();
  if (format != 0x5000 && format != 0x6000 && format != 0x7000) StoreBits(kFormatMask, 0x5000);
}

void Playback1080iConfigMode::SetResolutionCode(uint32_t code) { FireWireConfigMode::SetResolutionCode(code); }
