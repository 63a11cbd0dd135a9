#include "mixer/controls/views/LevelMeterView.h"

#include <algorithm>
#include <cmath>

#include "framework/app/TimeBase.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/values/Value.h"

namespace {

// Every construction of a meter resets it; UpdatePeakHold sets it.
double gSharedHold = 4.0;
constexpr double kBindGate = 0.25;
constexpr float kSilence = 6.309573e-8f;

}  // namespace

double PeakHoldSeconds(int32_t code) {
  switch (code) {
    case 1: return 0.0;
    case 2: return 2.0;
    case 3: return 4.0;
    case 4: return 10.0;
    case 5: return 60.0;
    case 6: return 300.0;
    case 7: return -1.0;
    default: return 4.0;
  }
}

float MeterFractionOverRange(float p, float length, float zone) {
  if (!(p > kSilence)) return 0.0f;
  double pixels = p <= 1.0f ? std::ceil(std::sqrt(static_cast<double>(p)) * (length - zone))
                            : std::ceil(std::min((p - 1.0) * zone / 3.0 + (length - zone), static_cast<double>(length)));
  return static_cast<float>(pixels / length);
}

float MeterFractionPlain(float p, float length) {
  if (!(p > kSilence)) return 0.0f;
  if (p > 1.0f) return 1.0f;
  return static_cast<float>(std::ceil(std::sqrt(static_cast<double>(p)) * length) / length);
}

float MeterFractionSmall(float p) { return MeterFractionPlain(p, 67.0f); }

float MeterFractionSmallOverRange(float p) {
  if (!(p > kSilence)) return 0.0f;
  double pixels = p > 1.0f ? std::min((p - 1.0) * 3.0 + 58.0, 67.0) : std::sqrt(static_cast<double>(p)) * 58.0;
  return static_cast<float>(std::ceil(pixels) / 67.0);
}

LevelMeterView::LevelMeterView() {
  gSharedHold = 4.0;
  std::fill(std::begin(fLevel), std::end(fLevel), 0.0f);
  std::fill(std::begin(fPeak), std::end(fPeak), 0.0f);
  std::fill(std::begin(fSecondary), std::end(fSecondary), 0.0f);
  std::fill(std::begin(fClip), std::end(fClip), 0.0f);
  std::fill(std::begin(fLevelValues), std::end(fLevelValues), nullptr);
  std::fill(std::begin(fSecondaryValues), std::end(fSecondaryValues), nullptr);
  std::fill(std::begin(fClipValues), std::end(fClipValues), nullptr);
  std::fill(std::begin(fHoldDeadline), std::end(fHoldDeadline), 0.0);
}

LevelMeterView::~LevelMeterView() { DetachValues(); }

double LevelMeterView::SharedHoldTime() { return gSharedHold; }

void LevelMeterView::BindSlot(Value** slot, float* number, Value* value) {
  *slot = value;
  fBindGate = Orvanta::GetCurrentTime() + kBindGate;
  if (value) {
    value->AddListener(this);
    float p = CurrentPosition(*value);
    *number = (p > 1.0f || p < 0.0f || std::isnan(p)) ? 0.0f : p;
  }
  Invalidate();
}

void LevelMeterView::BindStereo(Value* left, Value* right) {
  fCount = 2;
  BindSlot(&fLevelValues[0], &fLevel[0], left);
  BindSlot(&fLevelValues[1], &fLevel[1], right);
}

void LevelMeterView::BindMono(Value* value) {
  fCount = 1;
  BindSlot(&fLevelValues[0], &fLevel[0], value);
}

void LevelMeterView::BindStereoSecondary(Value* left, Value* right) {
  BindSlot(&fSecondaryValues[0], &fSecondary[0], left);
  BindSlot(&fSecondaryValues[1], &fSecondary[1], right);
}

void LevelMeterView::BindMonoSecondary(Value* value) { BindSlot(&fSecondaryValues[0], &fSecondary[0], value); }

void LevelMeterView::BindStereoClip(Value* left, Value* right) {
  BindSlot(&fClipValues[0], &fClip[0], left);
  BindSlot(&fClipValues[1], &fClip[1], right);
}

void LevelMeterView::BindMonoClip(Value* value) { BindSlot(&fClipValues[0], &fClip[0], value); }

// An index past the 32 slots would write beyond the arrays: it binds nothing.
bool LevelMeterView::BindLevelAt(Value* value, uint32_t index) {
  if (index >= kMeterChannels) return false;
  BindSlot(&fLevelValues[index], &fLevel[index], value);
  return true;
}

bool LevelMeterView::BindSecondaryAt(Value* value, uint32_t index) {
  if (index >= kMeterChannels) return false;
  BindSlot(&fSecondaryValues[index], &fSecondary[index], value);
  return true;
}

void LevelMeterView::BindPeakHoldValue(Value* value) {
  fPeakHoldValue = value;
  if (!value) return;
  value->AddListener(this);
  UpdatePeakHold(static_cast<int32_t>(CurrentPosition(*value)));
}

void LevelMeterView::DetachValues() {
  ResetLevels();
  for (uint32_t i = 0; i < kMeterChannels; ++i) {
    for (Value** slot : {&fLevelValues[i], &fSecondaryValues[i], &fClipValues[i]}) {
      if (*slot) (*slot)->RemoveListener(this);
      *slot = nullptr;
    }
  }
  if (fPeakHoldValue) fPeakHoldValue->RemoveListener(this);
  fPeakHoldValue = nullptr;
  Invalidate();
}

void LevelMeterView::ResetLevels() {
  std::fill(std::begin(fLevel), std::end(fLevel), 0.0f);
  std::fill(std::begin(fPeak), std::end(fPeak), 0.0f);
  std::fill(std::begin(fSecondary), std::end(fSecondary), 0.0f);
  std::fill(std::begin(fClip), std::end(fClip), 0.0f);
  std::fill(std::begin(fHoldDeadline), std::end(fHoldDeadline), 0.0);
}

void LevelMeterView::UpdatePeakHold(int32_t code) {
  gSharedHold = PeakHoldSeconds(code);
  const double now = Orvanta::GetCurrentTime();
  for (uint32_t i = 0; i < fCount && i < kMeterChannels; ++i) {
    fHoldDeadline[i] = now + gSharedHold;
    fPeak[i] = 0.0f;
  }
  Invalidate();
}

void LevelMeterView::SetLevel(uint32_t i, float x) {
  if (x < 0.0f) x = 0.0f;
  if (i >= fCount || i >= kMeterChannels) return;
  bool changed = false;
  if (fLevel[i] != x) {
    fLevel[i] = x;
    changed = true;
  }
  const double now = Orvanta::GetCurrentTime();
  if (now > fBindGate) {
    if (x >= fPeak[i]) {
      // The hold starts again; the picture changes only when the mark moves.
      if (fPeak[i] != x) changed = true;
      fPeak[i] = x;
      fHoldDeadline[i] = now + gSharedHold;
    }
    if (now > fHoldDeadline[i] && gSharedHold != -1.0) {
      if (fLevel[i] > 0.005f) {
        fPeak[i] = fLevel[i];
        Invalidate();
        return;
      }
      if (fPeak[i] > 0.0f) {
        fPeak[i] -= 0.015f;
        if (fPeak[i] < 0.0f) fPeak[i] = 0.0f;
        Invalidate();
        return;
      }
    }
  }
  if (changed) Invalidate();
}

void LevelMeterView::PositionChanged(Value* sender, float position) {
  for (uint32_t i = 0; i < fCount && i < kMeterChannels; ++i) {
    if (sender == fLevelValues[i]) {
      SetLevel(i, position);
      return;
    }
    float* number = sender == fSecondaryValues[i] ? &fSecondary[i] : sender == fClipValues[i] ? &fClip[i] : nullptr;
    if (number) {
      float p = std::max(position, 0.0f);
      if (*number != p) {
        *number = p;
        Invalidate();
      }
      return;
    }
  }
  if (sender && sender == fPeakHoldValue) UpdatePeakHold(static_cast<int32_t>(position));
}

bool LevelMeterView::IsActive() { return IsShown(); }

