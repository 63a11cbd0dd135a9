// A two-button radio group with a title: the pressed button lights while
// the pointer stays on it, and the choice is made when the button is
// released on itself.
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/View.h"

namespace Orvanta {

class RadioButtonView : public View {
 public:
  class Button : public View {
   public:
    Button(RadioButtonView& group, int index, const UString& label);
    void SetLit(bool lit);
    bool IsLit() const { return fLit; }
    int GetIndex() const { return fIndex; }
    void Draw(DrawingContext& context) override;
    void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
    void MouseDragged(const Point& pointOrDelta, int modifiers) override;
    void MouseUp(int modifiers) override;

   private:
    RadioButtonView& fGroup;
    int fIndex;
    UString fLabel;
    bool fLit = false;
  };

  RadioButtonView(View& parent, const UString& title, const UString& label0, const UString& label1, float x, float y);
  ~RadioButtonView() override;

  virtual void SelectionChanged(int index);

  int GetSelected() const { return fSelected; }
  // Selects without telling SelectionChanged (a panel following its device).
  void SetSelected(int index);
  Button& GetButton(int index) { return index == 0 ? fButton0 : fButton1; }
  bool IsTracking() const { return fTracking; }

  void Draw(DrawingContext& context) override;

  void ButtonPressed(Button& button);
  void ButtonDragged(Button& button, bool inside);
  void ButtonReleased(Button& button);

 private:
  void LightSelection();
  UString fTitle;
  Button fButton0;
  Button fButton1;
  int fSelected = 0;
  bool fTracking = false;
};

}  // namespace Orvanta
