// Building blocks of channel-strip names and the bindings that let a name
// display follow renames. The strip names themselves are ChannelStripMap's
// static operations (InputStripName, OutputStripName, StripName).
#pragma once

#include <cstdint>

#include "mixer/Source/Device/ModelServicesFwd.h"

class UString;

// Removes the first "Optical" and the character after it ("Optical In 1"
// becomes "In 1").
void RemoveOpticalWord(UString& name);

// "Analog 1-2" or "Main L-R" for two equal names, "Analog 2 - ADAT 1" for two
// different ones.
void CombinePairName(const UString& left, const UString& right, const UString& leftSuffix,
                     const UString& rightSuffix, UString& name);

// Registers `control` on the long-name Values of the strip shown at
// `position` (both channels of an output strip; the second input channel only
// for a stereo input strip). Each Value found is stored in its out argument.
void BindStripNameValues(Device* device, uint32_t position, bool output, Value*& first,
                         Value*& second, UIControl* control);
// The same for the pair that the device's active-I/O selection names.
void BindActivePairNameValues(Device* device, Value*& first, Value*& second,
                              UIControl* control);
// The active pair on devices with capability 6, else the scope sources.
void BindStripValuePair(Device* device, Value*& first, Value*& second, UIControl* control);

// A coordinate and a number, as console views and analysis windows lay out
// their strips.
struct StripValuePair {
  float fCoordinate;
  int32_t fNumber;
  static StripValuePair& Set(StripValuePair& record, float coordinate, int32_t number);
};
