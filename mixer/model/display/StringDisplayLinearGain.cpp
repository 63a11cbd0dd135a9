#include "mixer/model/display/StringDisplayLinearGain.h"

#include "mixer/Source/Device/CoreDeviceHelpers.h"
#include "mixer/model/display/NumberFormat.h"

UString StringDisplayLinearGain::Format(Value*, float v) {
  UString text = FormatLevelDB(v);
  text += UString(u" dB");
  return text;
}
