#include "mixer/model/fx/ValueSimpleConst.h"

void ValueSimpleConst::ApplyUndo(const Orvanta::UndoItem*) {}
void ValueSimpleConst::SetFromControl(float, int, Sender) {}
void ValueSimpleConst::SetFromDisplay(float, int) {}
void ValueSimpleConst::SetFromHardware(float, int) {}
void ValueSimpleConst::UpdateFromHardware(float, int) {}
void ValueSimpleConst::UpdateFromHardwareAndNotify(float, int) {}
void ValueSimpleConst::ApplyItem(const ItemPtr&, bool) {}
