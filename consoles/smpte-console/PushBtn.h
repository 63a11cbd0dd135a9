// A button drawn from a sprite sheet: one draw offset per state, and a
// client told of the state at every release.
#pragma once

#include <array>
#include <cstdint>

#include "consoles/smpte-console/Button.h"

namespace smpte_console {

class PushBtnClient;

class PushBtn : public Button {
 public:
  PushBtn(Control* parent, uint32_t bitmapKey, PushBtnClient* client);

  void SetDrawOffset(int state, Point offset) { fOffsets[static_cast<size_t>(state)] = offset; }
  // Tells the client on or off after every release, also one outside the
  // button that changed nothing.
  void MouseUp() override;
  void Draw(GraphicContext& context) override;

 private:
  std::array<Point, 4> fOffsets{};
  uint32_t fKey;
  PushBtnClient* fClient;
};

}  // namespace smpte_console
