#include "mixer/analysis/views/ScopeStatusNotification.h"

#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/TextLayout.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

namespace {
constexpr float kMargin = 10;
constexpr Orvanta::Color kNoticeBackground{0, 0, 0, 0.5f};
}  // namespace

ScopeStatusNotification::ScopeStatusNotification(Orvanta::View* container, Orvanta::View* coveredView)
    : fContainer(container), fCoveredView(coveredView) {
  SetVisible(false);
  fTextLayout = Orvanta::TextLayout::Create();
  float width = 0, height = 0;
  if (fTextLayout) {
    fTextLayout->SetText(Orvanta::GetLocalizedString("ScopeAudioNotAvailable"));
    fTextLayout->SetFont(1, 10);
    fTextLayout->SetColor(Orvanta::Color{1, 1, 1, 1});
    width = fTextLayout->MeasureWidth();
    height = fTextLayout->MeasureHeight();
  }
  SetFrameSize(width + 2 * kMargin, height + 2 * kMargin);
}

ScopeStatusNotification::~ScopeStatusNotification() {
  DetachDevice();
  delete fTextLayout;
}

bool ScopeStatusNotification::SupportsFeature(int feature) { return feature == 4; }

void ScopeStatusNotification::CentreOverView() {
  if (!fCoveredView) return;
  const Orvanta::Size own = GetFrameSize();
  const Orvanta::Rect covered = fCoveredView->GetFrame();
  const double dx = (covered.width - own.width) * 0.5 + 1, dy = (covered.height - own.height) * 0.5 + 1;
  // A frame that is not finite would place the notice nowhere: it stays.
  if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > 1e9 || std::fabs(dy) > 1e9) return;
  SetFrameOrigin(covered.x + static_cast<float>(static_cast<long>(dx)),
                 covered.y + static_cast<float>(static_cast<long>(dy)));
}

void ScopeStatusNotification::AttachDevice() {
  if (!fDevice) return;
  fSampleRate = fDevice->GetDeviceValue(kSampleRate);
  if (fSampleRate) fSampleRate->AddListener(this);
  UpdateVisibility();
}

void ScopeStatusNotification::DetachDevice() {
  if (fSampleRate) fSampleRate->RemoveListener(this);
  fSampleRate = nullptr;
}

void ScopeStatusNotification::UpdateVisibility() {
  if (!fDevice) return;
  const bool show = !(fDevice->SupportsFeatureAtRate(5) || fDevice->SupportsFeatureAtRate(6));
  if (show == fShown) return;
  fShown = show;
  SetVisible(show);
}

void ScopeStatusNotification::PositionChanged(Value* value, float) {
  if (value && value == fSampleRate) UpdateVisibility();
}

void ScopeStatusNotification::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(GetBounds(), kNoticeBackground);
  if (fTextLayout) context.DrawTextLayout(fTextLayout, Orvanta::Point{kMargin, kMargin});
}
