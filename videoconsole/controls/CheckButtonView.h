// A check box with its label to the right; a click anywhere on it, label
// included, toggles it.
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/View.h"

namespace Orvanta {

// The two-state part that the console's and the plug-in's check buttons
// share: the flag, and a click anywhere on the view (edges included) that
// flips it and tells CheckedChanged.
class CheckButtonViewBase : public View {
 public:
  bool IsChecked() const { return fChecked; }
  // Sets the state without telling CheckedChanged (a panel following its
  // device); redraws when it changed.
  void SetChecked(bool checked);
  // After a click changed the state.
  virtual void CheckedChanged(bool checked);
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;

 private:
  bool fChecked = false;
};

class CheckButtonView : public CheckButtonViewBase {
 public:
  CheckButtonView(View& parent, const UString& label, float x, float y);
  ~CheckButtonView() override;

  // The console's slot for a click's new state (its setting buttons
  // override it); the base's CheckedChanged leads here.
  virtual void CheckChanged(bool checked);
  void CheckedChanged(bool checked) override { CheckChanged(checked); }

  void Draw(DrawingContext& context) override;

 private:
  UString fLabel;
};

// The PCI console's look: the radio-button pictures at full size and a
// white label 10 units right of them.
class PCICheckButtonView : public CheckButtonViewBase {
 public:
  PCICheckButtonView(View& parent, const UString& label, float x, float y);
  ~PCICheckButtonView() override;

  void Draw(DrawingContext& context) override;

 private:
  UString fLabel;
};

}  // namespace Orvanta
