// The caret's blink time: the milliseconds between a caret's showing and
// its hiding, the same for every text field of the machine.
#pragma once

#include "platform/ui/ui_types.h"

// 530 ms unless set.
UINT GetCaretBlinkTime();
// FALSE for 0.
BOOL SetCaretBlinkTime(UINT milliseconds);
