// How the concrete controls tell their owner of a user's change.
#pragma once

#include "platform/win32/types.h"

namespace smpte_console {

class PushBtn;
class PopupBtn;

class PushBtnClient {
 public:
  virtual ~PushBtnClient() = default;
  virtual void ButtonChanged(bool on, PushBtn* button, UINT modifiers) = 0;
};

class PopupClient {
 public:
  virtual ~PopupClient() = default;
  // Appends the items, shows the menu and acts on the choice.
  virtual void PopupClicked(PopupBtn* button) = 0;
};

class KnobClient {
 public:
  virtual ~KnobClient() = default;
  virtual void KnobChanged(int value, UINT modifiers) = 0;
};

}  // namespace smpte_console
