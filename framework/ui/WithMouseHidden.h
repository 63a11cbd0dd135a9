// Hides the cursor for its lifetime and puts it back where it was.
#pragma once

namespace Orvanta {

class WithMouseHidden {
 public:
  WithMouseHidden();
  ~WithMouseHidden();
  WithMouseHidden(const WithMouseHidden&) = delete;
  WithMouseHidden& operator=(const WithMouseHidden&) = delete;

  // Where relative drags measure from: the hiding position at first, then
  // the last drag's. The cursor comes back to the hiding position.
  int GetX() const { return fDragX; }
  int GetY() const { return fDragY; }
  void SetPosition(int x, int y) {
    fDragX = x;
    fDragY = y;
  }

 private:
  int fX = 0;
  int fY = 0;
  int fDragX = 0;
  int fDragY = 0;
};

}  // namespace Orvanta
