// What every level's file includes before it switches the instruction set:
// system headers first, so that only the level's own code is compiled for
// the level's processor.
#pragma once

#include <immintrin.h>
#include <x86intrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "mixer/dsp/DspProcessor.h"
#include "mixer/dsp/src/DspLevels.h"
