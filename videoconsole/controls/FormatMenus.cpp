#include "videoconsole/controls/FormatMenus.h"

#include <algorithm>
#include <cmath>

#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/preview/PreviewView.h"

namespace Orvanta {

namespace {

using Mode = VideoConfig::FireWireConfigMode;

struct Name {
  uint32_t key;
  const char* text;
};

const Name kHDNames[] = {
    {0x02, "720p 23.976"},    {0x12, "720p 24"},        {0x22, "720p 25"},        {0x32, "720p 29.97"},
    {0x42, "720p 30"},        {0x52, "720p 50"},        {0x62, "720p 59.94"},     {0x72, "720p 60"},
    {0x03, "1080p 23.976"},   {0x13, "1080p 24"},       {0x23, "1080p 25"},       {0x33, "1080p 29.97"},
    {0x43, "1080p 30"},       {0x24, "1080i 25"},       {0x34, "1080i 29.97"},    {0x44, "1080i 30"},
    {0x05, "1080psf 23.976"}, {0x15, "1080psf 24"},     {0x25, "1080psf 25"},     {0x35, "1080psf 29.97"},
    {0x45, "1080psf 30"},
};

constexpr FormatCode k480Compatible[] = {0x200, 0x300, 0x500, 0x3200, 0x3300, 0x3400, 0x3500, 0x6200};
constexpr FormatCode k576Compatible[] = {0x2200, 0x2300, 0x2400, 0x2500, 0x5200};
constexpr FormatCode kNoSDConversion[] = {0x1200, 0x1300, 0x1500, 0x4200, 0x4300, 0x4400, 0x4500, 0x7200};

template <size_t N>
bool In(const FormatCode (&codes)[N], FormatCode code) {
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

constexpr uint32_t kRaster720p = 512;
constexpr uint32_t kRaster1080i = 1024;
constexpr uint32_t kRaster1080p = 768;
constexpr uint32_t kPAL = 256;

bool Near(double a, double b) { return std::fabs(a - b) <= 0.02; }

}  // namespace

UString SDFormatName(FormatCode code) {
  switch ((code >> 8) & 0x7F) {
    case 0x00: return GetLocalizedString("480i 29.97");
    case 0x01: return GetLocalizedString("576i 25");
    default: return UString();
  }
}

UString HDFormatName(FormatCode code) {
  const uint32_t key = (code >> 8) & 0x7F;
  for (const Name& name : kHDNames)
    if (name.key == key) return GetLocalizedString(name.text);
  return UString();
}

bool Is480Compatible(FormatCode code) { return In(k480Compatible, code); }
bool Is576Compatible(FormatCode code) { return In(k576Compatible, code); }
bool HasNoSDConversion(FormatCode code) { return In(kNoSDConversion, code); }

FormatCode ModeFormat(const Mode& mode) { return mode.GetResolutionCode() | mode.GetFrameRateCode(); }

// ---- the format pills ----

FormatMenu::FormatMenu(View& parent, const VideoConfigPtr& config, float x, float y)
    : BluePopupMenuView(x, y, parent, 109),
      fConfig(config),
      fFireWire(fConfig.get() ? fConfig->GetFireWireVideoConfig(false) : nullptr) {}

FormatMenu::~FormatMenu() = default;

void FormatMenu::MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) {
  BluePopupMenuView::MenuItemSelected(menu, index, userData);
  if (menu != this || !fFireWire) return;
  Choose(static_cast<FormatCode>(userData));
}

void FormatMenu::AddHD(FormatCode code) { AppendItem(HDFormatName(code), code); }
void FormatMenu::AddSD(FormatCode code) { AppendItem(SDFormatName(code), code); }

void FormatMenu::Mark(FormatCode code) {
  if (const int index = FindItemByUserData(code)) SetCheckedItem(index);
  Invalidate();
}

void FormatMenu::MarkFirst() {
  if (GetHandle().GetItemCount() > 0) SetCheckedItem(1);
  Invalidate();
}

void FormatMenu::AddDownConversion(Mode& mode) {
  const FormatCode code = ModeFormat(mode);
  if (Is480Compatible(code)) {
    AddSD(0);
    if (mode.GetPALCode() == kPAL) {
      mode.SetPALCode(0);
      mode.Apply(true);
    }
  } else if (Is576Compatible(code)) {
    AddSD(0x100);
    if (mode.GetPALCode() == 0) {
      mode.SetPALCode(kPAL);
      mode.Apply(true);
    }
  } else if (HasNoSDConversion(code)) {
    AppendItem(GetLocalizedString("Disabled"), 0);
  }
}

void FormatMenu::Add480Formats(Mode& mode) {
  for (FormatCode code : {0x200u, 0x3200u, 0x6200u}) AddHD(code);
  AppendSeparator();
  for (FormatCode code : {0x300u, 0x3300u}) AddHD(code);
  AppendSeparator();
  AddHD(0x3400);
  AppendSeparator();
  for (FormatCode code : {0x500u, 0x3500u}) AddHD(code);
  if (!Is480Compatible(ModeFormat(mode))) {
    mode.SetFrameRateCode(mode.GetResolutionCode() == kRaster720p ? 0x6000 : 0x3000);
    mode.Apply(true);
  }
}

void FormatMenu::Add576Formats(Mode& mode) {
  for (FormatCode code : {0x2200u, 0x5200u}) AddHD(code);
  AppendSeparator();
  for (FormatCode code : {0x2300u, 0x2400u, 0x2500u}) AddHD(code);
  if (!Is576Compatible(ModeFormat(mode))) {
    mode.SetFrameRateCode(mode.GetResolutionCode() == kRaster720p ? 0x5000 : 0x2000);
    mode.Apply(true);
  }
}

SDCaptureFormatMenu::SDCaptureFormatMenu(View& parent, const VideoConfigPtr& config)
    : FormatMenu(parent, config, 359, 189) {}

void SDCaptureFormatMenu::Rebuild() {
  RemoveAllItems();
  if (!fFireWire) return;
  Mode& mode = *fFireWire->GetFireWireCaptureConfigMode();
  if (fFireWire->IsSDInput()) {
    AddSD(0);
    AddSD(0x100);
    Mark(mode.GetPALCode());
    return;
  }
  AddDownConversion(mode);
  MarkFirst();
}

void SDCaptureFormatMenu::Choose(FormatCode code) {
  if (!fFireWire->IsSDInput()) return;
  PreviewView::WithPreviewDisabled paused;
  Mode& mode = *fFireWire->GetFireWireCaptureConfigMode();
  mode.SetPALCode(code);
  mode.Apply(true);
}

HDCaptureFormatMenu::HDCaptureFormatMenu(View& parent, const VideoConfigPtr& config)
    : FormatMenu(parent, config, 360, 89) {}

void HDCaptureFormatMenu::Rebuild() {
  RemoveAllItems();
  if (!fFireWire) return;
  Mode& mode = *fFireWire->GetFireWireCaptureConfigMode();
  if (fFireWire->IsHDInput()) {
    const unsigned long input = fFireWire->GetInputSource();
    if (input != 5 && input != 6) {
      AddHD(0x200);
      AddHD(0x1200);
    }
    for (FormatCode code : {0x2200u, 0x3200u, 0x4200u, 0x5200u, 0x6200u, 0x7200u}) AddHD(code);
    AppendSeparator();
    for (FormatCode code : {0x300u, 0x1300u, 0x2300u, 0x3300u, 0x4300u}) AddHD(code);
    AppendSeparator();
    for (FormatCode code : {0x2400u, 0x3400u, 0x4400u}) AddHD(code);
    AppendSeparator();
    for (FormatCode code : {0x500u, 0x1500u, 0x2500u, 0x3500u, 0x4500u}) AddHD(code);
  } else if (mode.IsNTSC()) {
    Add480Formats(mode);
  } else {
    Add576Formats(mode);
  }
  Mark(ModeFormat(mode));
}

void HDCaptureFormatMenu::Choose(FormatCode code) {
  PreviewView::WithPreviewDisabled paused;
  Mode& mode = *fFireWire->GetFireWireCaptureConfigMode();
  mode.SetResolutionCode(code & kFormatRasterMask);
  mode.SetFrameRateCode(code & kFormatRateMask);
  mode.Apply(true);
}

SDPlaybackFormatMenu::SDPlaybackFormatMenu(View& parent, const VideoConfigPtr& config)
    : FormatMenu(parent, config, 360, 189) {}

void SDPlaybackFormatMenu::Rebuild() {
  RemoveAllItems();
  if (!fFireWire) return;
  Mode& mode = *fFireWire->GetFireWirePlaybackConfigMode();
  const unsigned long kind = fFireWire->GetPlaybackModeKind(&mode);
  if (kind == PlaybackFormatMenu::kKindPAL) AddSD(0x100);
  else if (kind == PlaybackFormatMenu::kKindNTSC) AddSD(0);
  else AddDownConversion(mode);
  MarkFirst();
}

void SDPlaybackFormatMenu::Choose(FormatCode code) {
  Mode& mode = *fFireWire->GetFireWirePlaybackConfigMode();
  const unsigned long kind = fFireWire->GetPlaybackModeKind(&mode);
  if (kind == PlaybackFormatMenu::kKindPAL || kind == PlaybackFormatMenu::kKindNTSC) return;
  PreviewView::WithPreviewDisabled paused;
  mode.SetPALCode(code);
  mode.Apply(true);
}

HDPlaybackFormatMenu::HDPlaybackFormatMenu(View& parent, const VideoConfigPtr& config)
    : FormatMenu(parent, config, 360, 89) {}

void HDPlaybackFormatMenu::Rebuild() {
  RemoveAllItems();
  if (!fFireWire) return;
  Mode& mode = *fFireWire->GetFireWirePlaybackConfigMode();
  const double rate = mode.GetFrameRate();
  const uint32_t rateCode = mode.GetFrameRateCode();
  switch (fFireWire->GetPlaybackModeKind(&mode)) {
    case PlaybackFormatMenu::kKindNTSC:
      if (Near(rate, 23.976)) {
        for (FormatCode code : {0x8200u, 0x8300u, 0x8500u}) AddHD(code);
        if (!Is480Compatible(ModeFormat(mode))) {
          mode.SetFrameRateCode(mode.GetResolutionCode() == kRaster720p ? 0x6000 : 0x3000);
          mode.Apply(true);
        }
      } else {
        Add480Formats(mode);
      }
      break;
    case PlaybackFormatMenu::kKindPAL: Add576Formats(mode); break;
    case PlaybackFormatMenu::kKind720p:
      if (Near(rate, 23.976)) {
        AddHD(0x200);
        AddHD(0xE200);
      } else if (Near(rate, 24)) {
        AddHD(0x1200);
        AddHD(0xF200);
      } else {
        AddHD(rateCode | 0x200);
      }
      break;
    case PlaybackFormatMenu::kKind1080:
      if (Near(rate, 23.976)) {
        for (FormatCode code : {0x300u, 0x500u, 0xB400u}) AddHD(code);
      } else if (Near(rate, 24)) {
        for (FormatCode code : {0x1300u, 0x1500u, 0xC400u}) AddHD(code);
      } else {
        AddHD(rateCode | 0x300);
        AddHD(rateCode | 0x500);
        if (rateCode > 0x1000) AddHD(rateCode | 0x400);
      }
      break;
    default: break;
  }
  Mark(ModeFormat(mode) | (mode.GetValue() & kFormatPulldown));
}

void HDPlaybackFormatMenu::Choose(FormatCode code) {
  PreviewView::WithPreviewDisabled paused;
  Mode& mode = *fFireWire->GetFireWirePlaybackConfigMode();
  mode.SetPulldown((code & kFormatPulldown) != 0);
  mode.SetResolutionCode(code & kFormatRasterMask);
  mode.SetFrameRateCode(code & kFormatRateMask);
  mode.Apply(true);
}

// ---- the two-level playback menu ----

PlaybackFormatMenu::PlaybackFormatMenu(View& parent, const VideoConfigPtr& config)
    : MultiMenuView(58, 139, parent, 152),
      fConfig(config),
      fFireWire(fConfig.get() ? fConfig->GetFireWireVideoConfig(false) : nullptr),
      fNTSC(std::make_unique<DynamicMenu>()),
      fPAL(std::make_unique<DynamicMenu>()),
      f720p(std::make_unique<DynamicMenu>()),
      f1080(std::make_unique<DynamicMenu>()) {
  auto rates = [](DynamicMenu& menu, std::initializer_list<std::pair<const char*, uint32_t>> items) {
    for (const auto& [text, rate] : items) menu.AppendItem(GetLocalizedString(text), rate);
  };
  rates(*fNTSC, {{"23.976", 23976}, {"29.97", 29970}});
  rates(*fPAL, {{"25", 25000}});
  rates(*f720p, {{"23.976", 23976}, {"24", 24000}, {"25", 25000}, {"29.97", 29970}, {"30", 30000},
                 {"50", 50000}, {"59.94", 59940}, {"60", 60000}});
  rates(*f1080, {{"23.976", 23976}, {"24", 24000}, {"25", 25000}, {"29.97", 29970}, {"30", 30000}});
  AddSubMenu(fNTSC.get(), GetLocalizedString("SD 480"), kKindNTSC);
  AddSubMenu(fPAL.get(), GetLocalizedString("SD 576"), kKindPAL);
  AddSubMenu(f720p.get(), GetLocalizedString("HD 720"), kKind720p);
  AddSubMenu(f1080.get(), GetLocalizedString("HD 1080"), kKind1080);
}

PlaybackFormatMenu::~PlaybackFormatMenu() { DetachSubMenus(); }

DynamicMenu& PlaybackFormatMenu::GetRateMenu(uint32_t kind) {
  switch (kind) {
    case kKindPAL: return *fPAL;
    case kKind720p: return *f720p;
    case kKind1080: return *f1080;
    default: return *fNTSC;
  }
}

void PlaybackFormatMenu::UpdateChecks() {
  if (!fFireWire) return;
  auto mark = [](DynamicMenu& menu, double fps) {
    if (const int index = menu.FindItemByUserData(static_cast<ULONG_PTR>(std::floor(fps * 1000))))
      menu.SetCheckedItem(index);
  };
  mark(*fNTSC, fFireWire->GetNTSCPlaybackMode()->GetFrameRate());
  mark(*fPAL, 25);
  mark(*f720p, fFireWire->Get720pPlaybackMode()->GetFrameRate());
  mark(*f1080, fFireWire->Get1080iPlaybackMode()->GetFrameRate());
  if (const int index = FindItemByUserData(fFireWire->GetPlaybackModeKind(fFireWire->GetPlaybackConfigMode())))
    SetCheckedItem(index);
  SetEnabled(fFireWire->GetIsochPriority() == 0);
  Invalidate();
}

void PlaybackFormatMenu::Draw(DrawingContext& context) {
  MultiMenuView::Draw(context);
  DrawConsoleImageInRect(context, GetConsoleImage(kFWIcon), Rect{2, 1, 16, 16});
}

void PlaybackFormatMenu::MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) {
  MultiMenuView::MenuItemSelected(menu, index, userData);
  if (!fFireWire) return;
  if (menu != this && menu != fNTSC.get() && menu != fPAL.get() && menu != f720p.get() && menu != f1080.get()) return;
  // The whole choice runs with the previews paused; they start again
  // after it.
  PreviewView::WithPreviewDisabled paused;
  if (menu == this) {
    fFireWire->SetPlaybackConfigMode(fFireWire->GetPlaybackModeByKind(static_cast<unsigned long>(userData)));
    Invalidate();
    fFireWire->CommitPlaybackMode();
    return;
  }
  const uint32_t rate = static_cast<uint32_t>(userData);
  if (menu == fNTSC.get()) ChooseRate(kKindNTSC, rate);
  else if (menu == f720p.get()) ChooseRate(kKind720p, rate);
  else if (menu == f1080.get()) ChooseRate(kKind1080, rate);
  // The one rate of SD 576 changes nothing.
}

void PlaybackFormatMenu::ChooseRate(uint32_t kind, uint32_t rate) {
  Mode& mode = *fFireWire->GetPlaybackModeByKind(kind);
  const bool pulldown = (mode.GetValue() & kFormatPulldown) != 0;
  const uint32_t raster = mode.GetResolutionCode();
  bool newPulldown = false;
  uint32_t newRaster = raster;
  uint32_t code = 0;
  if (kind == kKindNTSC) {
    if (rate == 23976) {
      newPulldown = true;
      code = 0;
      if (raster == kRaster1080i) newRaster = kRaster1080p;
    } else if (rate == 29970) {
      code = 0x3000;
    } else {
      return;
    }
  } else if (kind == kKind720p) {
    switch (rate) {
      case 23976: code = pulldown ? 0x6000 : 0; newPulldown = pulldown; break;
      case 24000: code = pulldown ? 0x7000 : 0x1000; newPulldown = pulldown; break;
      case 25000: code = 0x2000; break;
      case 29970: code = 0x3000; break;
      case 30000: code = 0x4000; break;
      case 50000: code = 0x5000; break;
      case 59940: code = 0x6000; break;
      case 60000: code = 0x7000; break;
      default: return;
    }
    mode.SetPulldown(newPulldown);
    mode.SetFrameRateCode(code);
    mode.Apply(true);
    return;
  } else {
    const bool film = pulldown || raster == kRaster1080i;
    switch (rate) {
      case 23976:
        if (film) {
          newPulldown = true;
          newRaster = kRaster1080i;
          code = 0x3000;
        } else {
          code = 0;
        }
        break;
      case 24000:
        if (film) {
          newPulldown = true;
          newRaster = kRaster1080i;
          code = 0x4000;
        } else {
          code = 0x1000;
        }
        break;
      case 25000: code = 0x2000; break;
      case 29970: code = 0x3000; break;
      case 30000: code = 0x4000; break;
      default: return;
    }
  }
  mode.SetPulldown(newPulldown);
  mode.SetResolutionCode(newRaster);
  mode.SetFrameRateCode(code);
  mode.Apply(true);
}

}  // namespace Orvanta
