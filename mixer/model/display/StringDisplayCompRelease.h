// The compressor's release time: the same texts as every time in
// milliseconds.
#pragma once

#include "mixer/model/display/StringDisplayTime.h"

class StringDisplayCompRelease : public StringDisplayTime {};
