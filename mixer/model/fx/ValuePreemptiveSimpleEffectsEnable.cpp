#include "mixer/model/fx/ValuePreemptiveSimpleEffectsEnable.h"

void ValuePreemptiveSimpleEffectsEnable::SetFromControl(float position, int flags,
                                                        Sender sender) {
  Value::SetFromControl(position, flags, sender);
  // The answer tells nothing the value needs.
  if (fEffectsClient && !(flags & kGangAcross) && position == 1.0f)
    fEffectsClient->EffectsEnabled(fParamID);
}
