// The notice an analysis window lays over its plot while the attached
// device offers neither way (features 5 and 6) for the analysis audio to
// reach the computer at its current sample rate: a dark, half-transparent
// box with the localised "ScopeAudioNotAvailable" text. It follows the
// device's sample-rate Value and lets clicks through to the plot.
// UI thread only.
#pragma once

#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

class Device;
class Value;
namespace Orvanta {
class TextLayout;
}

class ScopeStatusNotification : public Orvanta::View, public UIControl {
 public:
  // Hidden, sized to its text plus a 10-pixel margin on every side.
  ScopeStatusNotification(Orvanta::View* container, Orvanta::View* coveredView);
  ~ScopeStatusNotification() override;
  ScopeStatusNotification(const ScopeStatusNotification&) = delete;
  ScopeStatusNotification& operator=(const ScopeStatusNotification&) = delete;

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void PositionChanged(Value* value, float position) override;

  // Centred by whole pixels over the covered view's frame.
  void CentreOverView();
  // After the owner stored a device: follows its sample rate.
  void AttachDevice();
  void DetachDevice();
  void UpdateVisibility();

  Orvanta::TextLayout* fTextLayout = nullptr;
  Orvanta::View* fContainer;
  Orvanta::View* fCoveredView;
  Device* fDevice = nullptr;
  Value* fSampleRate = nullptr;
  bool fShown = false;
};
