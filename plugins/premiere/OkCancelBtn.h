// The OK and Cancel buttons of the capture settings window: pressed while
// the mouse is held inside them, they set the window's result when the
// mouse is released there (1 OK, 2 Cancel).
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/View.h"

namespace Orvanta {

class OkCancelBtn : public View {
 public:
  static constexpr int kOK = 1;
  static constexpr int kCancel = 2;

  // `result` is the view's modal result.
  OkCancelBtn(View& parent, float x, float y, int kind, int* result);
  ~OkCancelBtn() override;

  bool IsPressed() const { return fPressed; }
  int GetKind() const { return fKind; }

  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& pointOrDelta, int modifiers) override;
  void MouseUp(int modifiers) override;

 protected:
  void SetPressed(bool pressed);
  const UString& GetLabel() const { return fLabel; }

 private:
  int fKind;
  int* fResult;
  UString fLabel;
  bool fPressed = false;
};

// The FireWire console's key: "ButtonOn" pressed, "ButtonOff" released.
class FireWireOkCancelBtn : public OkCancelBtn {
 public:
  FireWireOkCancelBtn(View& parent, float x, float y, int kind, int* result);
  void Draw(DrawingContext& context) override;
};

// The PCI console's button: "PCIButtonUp" released, "PCIButtonDown" one
// unit lower when pressed, with an amber label.
class PCIOkCancelBtn : public OkCancelBtn {
 public:
  PCIOkCancelBtn(View& parent, float x, float y, int kind, int* result);
  void Draw(DrawingContext& context) override;
};

}  // namespace Orvanta
