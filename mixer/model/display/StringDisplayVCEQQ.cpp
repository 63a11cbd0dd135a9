#include "mixer/model/display/StringDisplayVCEQQ.h"

#include "mixer/model/display/NumberFormat.h"

UString StringDisplayVCEQQ::Format(Value*, float v) { return FormatNumberText("%.2f", double(v)); }
