#include "mixer/model/fx/ValueReverbSendReturnFX.h"

#include "mixer/Source/Device/CoreDeviceHelpers.h"

UString ValueReverbSendReturnFX::TextOfValue(float v) { return FormatLevelDB(v); }

UString ValueReverbSendReturnFX::FormatValue(float) { return FormatLevelDB(fValue); }
