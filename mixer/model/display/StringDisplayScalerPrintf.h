// Maps the number linearly from an input range to an output range, then
// applies its format (see StringDisplayPrintf).
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayScalerPrintf : public Value::StringDisplay {
 public:
  StringDisplayScalerPrintf(float inMinimum, float inMaximum, float outMinimum, float outMaximum,
                            const UString& format)
      : fInMinimum(inMinimum),
        fInMaximum(inMaximum),
        fOutMinimum(outMinimum),
        fOutMaximum(outMaximum),
        fFormat(format) {}
  UString Format(Value* value, float v) override;
  // The scaled number the format receives.
  float Scale(float v) const;

 private:
  float fInMinimum;
  float fInMaximum;
  float fOutMinimum;
  float fOutMaximum;
  UString fFormat;
};
