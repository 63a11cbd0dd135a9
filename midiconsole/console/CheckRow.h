// A titled row of sixteen check boxes in four groups of four, one bit of a
// 16-bit mask each (bit i is box i). By mode a click on a box toggles its
// bit (1), sets or clears the whole row (2) or keeps exactly that box (3);
// a double click on the row beside the boxes sets or clears all sixteen
// (not in mode 3). The owner hears every change the user makes.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "midiconsole/console/Label.h"
#include "midiconsole/console/SimpleMessageProvider.h"
#include "midiconsole/console/ThreeStateButton.h"

namespace Orvanta {

class CheckRow;

class MatrixChangedCallback {
 public:
  virtual ~MatrixChangedCallback() = default;
  virtual void MatrixChanged(CheckRow* row) = 0;
};

class CheckRow : public View, public SimpleMessageListener {
 public:
  static constexpr int kBoxCount = 16;
  enum Mode { kToggle = 1, kAllOrNone = 2, kExactlyOne = 3 };

  // The title stands right-aligned left of `origin`, where the boxes begin.
  void Setup(View& parent, MatrixChangedCallback* owner, const UString& title, const Point& origin, int mode);
  // Stores the mask when it differs and sets each box from its bit,
  // redrawing the boxes that changed; the owner is not told.
  void SetMask(uint16_t mask);
  uint16_t GetMask() const { return fMask; }
  int GetMode() const { return fMode; }
  // A page showing other data in the same row switches its mode.
  void SetMode(int mode) { fMode = mode; }
  CheckBox& GetBox(int index) { return fBoxes[index]; }
  Label& GetTitle() { return fTitle; }

  void MessageReceived(const void* sender, uint32_t message) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;

 private:
  void Changed(uint16_t mask);

  Label fTitle;
  CheckBox fBoxes[kBoxCount];
  MatrixChangedCallback* fOwner = nullptr;
  uint16_t fMask = 0;
  int fMode = kToggle;
};

}  // namespace Orvanta
