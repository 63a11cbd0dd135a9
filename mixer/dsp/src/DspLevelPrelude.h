// What every level's file includes before it switches the instruction set:
// system headers first, so that only the level's own code is compiled for
// the level's processor.
#pragma once

#include <immintrin.h>
#include <x86intrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/DspFFTSpecReal.h"
#include "mixer/dsp/DspProcessor.h"
#include "mixer/dsp/DspTesting.h"
#include "mixer/dsp/src/DspFFTTables.h"
#include "mixer/dsp/src/DspLevels.h"
