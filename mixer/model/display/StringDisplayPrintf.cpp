#include "mixer/model/display/StringDisplayPrintf.h"

#include <string>

#include "mixer/model/display/NumberFormat.h"

UString StringDisplayPrintf::ApplyFormat(const UString& format, float v) {
  const std::string bytes = format.ToBytes(UString::kASCII, ' ');
  return FormatNumberText(bytes.c_str(), double(v));
}

UString StringDisplayPrintf::Format(Value*, float v) { return ApplyFormat(fFormat, v); }
