// A small box that follows the selected EQ control point on an EQ graph and
// shows the band's frequency, its note name with cents, and its gain. The
// spectrum window owns one over its EQ graph and drives it from the graph's
// band selection; the owner sets the channel and the output flag first.
// The box never takes the mouse. UI thread only.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

class Device;
class GraphControlPoint;
class GraphPane;
class Value;

class FlyingEQReadout : public Orvanta::View, public UIControl {
 public:
  static constexpr uint32_t kHidden = 0xFFFF;
  static constexpr float kWidth = 45.0f;
  static constexpr float kHeight = 31.0f;

  // graphView is the view the pane lies in (its origin places the box; the
  // box is a sibling of it); both outlive the box.
  FlyingEQReadout(Device* device, Orvanta::View& graphView, GraphPane& pane);
  ~FlyingEQReadout() override;

  // A null point hides the box.
  void Show(GraphControlPoint* point, uint32_t band);
  void Hide();
  void SetChannel(uint32_t channel, bool isOutput) {
    fChannel = channel;
    fIsOutput = isOutput;
  }

  // "A4 +0" for n = 48 semitones above 27.5 Hz; empty below 0 or above 87.5.
  static UString NoteName(double semitones);
  Value* GetBandValue(uint32_t band, uint32_t parameter);
  void Reposition();

  void PositionChanged(Value* value, float position) override;
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;

  const UString& FrequencyText() const { return fFrequencyText; }
  const UString& NoteText() const { return fNoteText; }
  const UString& GainText() const { return fGainText; }
  uint32_t Channel() const { return fChannel; }

 private:
  void Detach();
  void RefreshFrequency();
  void RefreshGain();

  Device* fDevice;
  Value* fFrequency = nullptr;
  Value* fGain = nullptr;
  Value* fWidthValue = nullptr;
  GraphControlPoint* fPoint = nullptr;
  Orvanta::View& fGraphView;
  GraphPane& fPane;
  UString fFrequencyText;
  UString fNoteText;
  UString fGainText;
  uint32_t fChannel = kHidden;
  bool fIsOutput = false;
};
