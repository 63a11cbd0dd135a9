// The console's square button: a 24 x 19 cell of the button sheet 10045.
#pragma once

#include "consoles/smpte-console/PushBtn.h"

namespace smpte_console {

class SmpteBtn : public PushBtn {
 public:
  static constexpr WORD kBitmap = 10045;
  static constexpr int kWidth = 24;
  static constexpr int kHeight = 19;

  SmpteBtn(Control* parent, PushBtnClient* client) : PushBtn(parent, kBitmap, client) {}
  // The draw offsets, the position and the fixed size.
  void SetLocation(Point point);
};

}  // namespace smpte_console
