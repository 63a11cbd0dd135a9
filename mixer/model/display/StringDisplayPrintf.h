// A formatter driven by a format text that takes one number ("%0.0f%%").
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayPrintf : public Value::StringDisplay {
 public:
  explicit StringDisplayPrintf(const UString& format) : fFormat(format) {}
  UString Format(Value* value, float v) override;

  // The format as one byte per unit, units above 127 becoming blanks,
  // applied to one number.
  static UString ApplyFormat(const UString& format, float v);

 private:
  UString fFormat;
};
