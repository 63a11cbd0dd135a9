#include "mixer/model/display/StringDisplayScalerPrintf.h"

#include "mixer/model/display/StringDisplayPrintf.h"

float StringDisplayScalerPrintf::Scale(float v) const {
  const double x = double(fOutMinimum) + (double(fOutMaximum) - double(fOutMinimum)) *
                                             (double(v) - double(fInMinimum)) /
                                             (double(fInMaximum) - double(fInMinimum));
  return float(x);
}

UString StringDisplayScalerPrintf::Format(Value*, float v) {
  return StringDisplayPrintf::ApplyFormat(fFormat, Scale(v));
}
