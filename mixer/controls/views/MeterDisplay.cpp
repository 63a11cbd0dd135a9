#include "mixer/controls/views/MeterDisplay.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/Source/Device/StripNames.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kMeterTicksImage = 85;
constexpr int kOutputLevelImage = 90;

uint32_t ShownBuses(Device& device) { return std::min<uint32_t>(device.MixCount(), 8); }

}  // namespace

// ------------------------------------------------------------ MeterDisplay

MeterDisplay::MeterDisplay(Device* device)
    : fDevice(device), fBigMeter(std::make_unique<MeterBridgeBigLevel>()), fTicks(GetUIImage(kMeterTicksImage)) {
  AddSubView(*fBigMeter, 10, 53);
  fBigMeter->SetVisible(true);
  if (!device) return;
  const uint32_t buses = device->MixCount();
  if (buses == 4) fBusDots = std::make_unique<MeterBridgeBusDots4>();
  else if (buses == 5) fBusDots = std::make_unique<MeterBridgeBusDots5>();
  else fBusDots = std::make_unique<MeterBridgeBusDots>();
  AddSubView(*fBusDots, 153, 7);
  fBusDots->SetVisible(true);
}

MeterDisplay::~MeterDisplay() {
  Unbind();
  fBusDots.reset();
  fBigMeter.reset();
}

void MeterDisplay::Unbind() {
  fBigMeter->DetachValues();
  if (fBusDots) fBusDots->DetachValues();
  DetachValues();
  for (Value*& name : fNames) {
    if (name) name->RemoveListener(this);
    name = nullptr;
  }
}

void MeterDisplay::DetachValues() {
  for (Value*& v : fBusAssign) {
    if (v) v->RemoveListener(this);
    v = nullptr;
  }
}

void MeterDisplay::Bind(uint32_t strip, bool isOutput, bool post) {
  if (!fDevice) return;
  fStrip = strip;
  fIsOutput = isOutput;
  fPost = post;
  fOverRange = 0;
  uint32_t channel = 0;
  if (CoreDevice* core = fDevice->GetCoreDevice()) {
    ChannelStripMap& map = isOutput ? core->OutputStripMap() : core->InputStripMap();
    if (strip < map.VisibleStripCount()) {
      channel = map.FirstChannelOfStrip(strip);
      if (isOutput) {
        fStereo = 1;
      } else {
        Value* pair = fDevice->GetInputStripValue(strip, 0, kInputIsStereoPair, 0);
        fStereo = pair && CurrentPosition(*pair) != 0.0f;
      }
    }
  }
  fOverRange = page_model::MeterHasOverRange(*fDevice, channel, isOutput ? 1 : 0, post) ? 1 : 0;
  if (isOutput) ChannelStripMap::OutputStripName(fDevice, strip, 1, 0, fName);
  else ChannelStripMap::InputStripName(fDevice, strip, 1, 0, fName);
  ChannelStripMap::StripName(fDevice, strip, isOutput, fShortName);
  BindBusDots();
  BindLevels();
  AttachBusAssigns();
  BindStripNameValues(fDevice, strip, isOutput, fNames[0], fNames[1], this);
  Invalidate();
}

void MeterDisplay::BindBusDots() {
  if (!fBusDots) return;
  if (fIsOutput) {
    fBusDots->SetVisible(false);
    return;
  }
  fBusDots->SetVisible(true);
  Value* values[16] = {};
  for (uint32_t i = 0; i < ShownBuses(*fDevice); ++i) {
    Value* assign = fDevice->GetBusValue(i, 0, kBusAssign);
    if (!assign || PositionIndex(CurrentPosition(*assign)) == 255) continue;
    if (fStereo) {
      values[2 * i] = fDevice->GetBusInputStripValue(i, fStrip, kPostFaderLevelMeter, 0);
      values[2 * i + 1] = fDevice->GetBusInputStripValue(i, fStrip, kPostFaderLevelMeter, 1);
    } else {
      values[i] = fDevice->GetBusInputStripValue(i, fStrip, kPostFaderLevelMeter, 0);
    }
  }
  if (fStereo) fBusDots->BindStereoBuses(values);
  else fBusDots->BindMonoBuses(values);
}

void MeterDisplay::BindLevels() {
  Device& d = *fDevice;
  auto get = [&](uint32_t parameter, uint32_t side) {
    return fIsOutput ? d.GetOutputStripValue(fStrip, 0, parameter, side)
                     : d.GetInputStripValue(fStrip, 0, parameter, side);
  };
  const uint32_t inputLevel = fPost ? kInputLevelPost : kInputLevelPre;
  const uint32_t inputRms = fPost ? kInputLevelPostRms : kInputLevelPreRms;
  const uint32_t level = fIsOutput ? uint32_t(kOutputLevel) : inputLevel;
  const uint32_t rms = fIsOutput ? uint32_t(kOutputLevelRms) : inputRms;
  MeterBridgeBigLevel& meter = *fBigMeter;
  if (fStereo) {
    Value* l = get(level, 0);
    Value* r = get(level, 1);
    if (l && r) meter.BindStereo(l, r);
    Value* sl = get(rms, 0);
    Value* sr = get(rms, 1);
    if (sl && sr) meter.BindStereoSecondary(sl, sr);
    if (!fIsOutput && fStrip == 0) {
      Value* cl = d.GetInputStripValue(0, 0, kInputClipIndicator, 0);
      Value* cr = d.GetInputStripValue(0, 0, kInputClipIndicator, 1);
      if (cl && cr) meter.BindStereoClip(cl, cr);
    }
  } else {
    meter.BindMono(get(level, 0));
    meter.BindMonoSecondary(get(rms, 0));
    if (!fIsOutput && fStrip < 2) meter.BindMonoClip(d.GetInputStripValue(fStrip, 0, kInputClipIndicator, 0));
  }
  meter.fMode = fOverRange ? 0 : 1;
  meter.Invalidate();
  if (Value* hold = d.GetDeviceValue(kPeakHoldTime)) meter.BindPeakHoldValue(hold);
}

void MeterDisplay::AttachBusAssigns() {
  for (uint32_t i = 0; i < ShownBuses(*fDevice); ++i) {
    if (fBusAssign[i]) continue;
    fBusAssign[i] = fDevice->GetBusValue(i, 0, kBusAssign);
    if (fBusAssign[i]) fBusAssign[i]->AddListener(this);
  }
}

void MeterDisplay::TextChanged(Value* sender, const UString&) {
  if (!fDevice || !sender || (sender != fNames[0] && sender != fNames[1])) return;
  if (fIsOutput) ChannelStripMap::OutputStripName(fDevice, fStrip, 1, 0, fName);
  else ChannelStripMap::InputStripName(fDevice, fStrip, 1, 0, fName);
  ChannelStripMap::StripName(fDevice, fStrip, fIsOutput, fShortName);
  Invalidate();
}

void MeterDisplay::PositionChanged(Value* sender, float) {
  if (!sender || !fBusDots) return;
  for (Value* v : fBusAssign)
    if (v == sender) {
      fBusDots->DetachValues();
      BindBusDots();
      return;
    }
}

void MeterDisplay::Draw(Orvanta::DrawingContext& context) {
  const Color text{0.0f, 0.8f, 1.0f, 1.0f};
  context.SetFont(1, 18, text);
  context.DrawText(fName, 1, Rect{9, 4, 143, 17});
  context.SetFont(1, 11, text);
  context.DrawText(fShortName, 1, Rect{9, 24, 143, 11});
  if (!fTicks) return;
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(Rect{9, 68, 204, 10});
  context.DrawImage(*fTicks, Point{9, fBigMeter->fMode == 0 ? 58.0f : 68.0f});
}

// ------------------------------------------------------------ OutputLevelMeter

OutputLevelMeter::OutputLevelMeter(Device* device) : fDevice(device), fImage(GetUIImage(kOutputLevelImage)) {
  SetFrameSize(47, 167);
}

OutputLevelMeter::~OutputLevelMeter() { DetachEnables(); }

void OutputLevelMeter::AttachEnables() {
  if (!fDevice || !fDevice->GetCoreDevice()) return;
  const uint32_t n = fDevice->GetCoreDevice()->OutputStripMap().VisibleStripCount();
  if (n > kMeterChannels) return;
  for (uint32_t i = 0; i < n; ++i) {
    fEnables[i] = fDevice->GetOutputStripValue(i, 13, kMasterFaderEnable, 0);
    if (fEnables[i]) fEnables[i]->AddListener(this);
  }
}

void OutputLevelMeter::DetachEnables() {
  for (Value*& v : fEnables) {
    if (v) v->RemoveListener(this);
    v = nullptr;
  }
  Invalidate();
}

void OutputLevelMeter::Rebuild() {
  fCount = 0;
  if (!fDevice || !fDevice->GetCoreDevice()) return;
  const uint32_t n = fDevice->GetCoreDevice()->OutputStripMap().VisibleStripCount();
  if (n > kMeterChannels) return;
  for (uint32_t i = 0; i < n; ++i) {
    if (!fEnables[i] || CurrentPosition(*fEnables[i]) != 1.0f) continue;
    for (uint32_t side = 0; side < 2 && fCount < kMeterChannels; ++side) {
      BindLevelAt(fDevice->GetOutputStripValue(i, 0, kOutputLevel, side), fCount);
      BindSecondaryAt(fDevice->GetOutputStripValue(i, 0, kOutputLevelRms, side), fCount);
      ++fCount;
    }
  }
  Invalidate();
}

void OutputLevelMeter::DetachLevels() {
  for (uint32_t i = 0; i < kMeterChannels; ++i) {
    for (Value** slot : {&fLevelValues[i], &fSecondaryValues[i]}) {
      if (*slot) (*slot)->RemoveListener(this);
      *slot = nullptr;
    }
    fLevel[i] = fPeak[i] = fSecondary[i] = 0.0f;
  }
  Invalidate();
}

void OutputLevelMeter::AttachPeakHold() {
  if (!fDevice) return;
  if (Value* hold = fDevice->GetDeviceValue(kPeakHoldTime)) BindPeakHoldValue(hold);
}

void OutputLevelMeter::PositionChanged(Value* sender, float position) {
  if (!sender) return;
  for (uint32_t i = 0; i < kMeterChannels; ++i) {
    if (sender == fEnables[i]) {
      DetachLevels();
      Rebuild();
      return;
    }
    if (sender == fLevelValues[i]) {
      SetLevel(i, position);
      return;
    }
    if (sender == fSecondaryValues[i]) {
      float p = std::max(position, 0.0f);
      if (i < fCount && fSecondary[i] != p) {
        fSecondary[i] = p;
        Invalidate();
      }
      return;
    }
  }
  if (sender == fPeakHoldValue) UpdatePeakHold(static_cast<int32_t>(position));
}

void OutputLevelMeter::Draw(Orvanta::DrawingContext& context) {
  if (fImage) context.DrawImage(*fImage, Point{-94, 0});
  if (fCount == 0 || !fImage) return;
  const float w = fWidth / fCount;
  for (uint32_t i = 0; i < fCount; ++i) {
    const float x = i * w;
    Orvanta::Path lit, secondary;
    bool litPoints = false, secondaryPoints = false;
    auto band = [](Orvanta::Path& path, bool& points, float x0, float y0, float bw, float bh) {
      if (bw <= 0 || bh <= 0) return;
      path.MoveTo(Point{x0, y0});
      path.LineTo(Point{x0 + bw, y0});
      path.LineTo(Point{x0 + bw, y0 + bh});
      path.LineTo(Point{x0, y0 + bh});
      path.LineTo(Point{x0, y0});
      points = true;
    };
    float f = MeterFractionPlain(fLevel[i], 203);
    if (f > 0) {
      float top = MeterPixel((1 - f) * fHeight);
      band(lit, litPoints, x, top, w, fHeight - top);
    }
    float pf = MeterFractionPlain(fPeak[i], 203);
    if (SharedHoldTime() != 0.0 && pf > 0.015f) band(lit, litPoints, x, MeterPixel((1 - pf) * fHeight), w, 2);
    float sf = MeterFractionPlain(fSecondary[i], 203);
    if (sf > 0) {
      float top = MeterPixel((1 - sf) * fHeight);
      band(secondary, secondaryPoints, x, top, w, fHeight - top);
    }
    if (litPoints) {
      Orvanta::DrawingContext::WithSavedState saved(context);
      context.ClipToPath(lit);
      context.DrawImage(*fImage, Point{-47, 0});
    }
    if (secondaryPoints) {
      Orvanta::DrawingContext::WithSavedState saved(context);
      context.ClipToPath(secondary);
      context.DrawImage(*fImage, Point{0, 0});
    }
  }
}
