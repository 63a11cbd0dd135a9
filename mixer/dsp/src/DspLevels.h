// The bodies of every processor level, one namespace per level. Each
// level's namespace is compiled in its own file for its instruction set.
#pragma once

#include <cstdint>

#include "mixer/dsp/DspTypes.h"

struct DspFFTSpecReal;

namespace dsp_level0 {
#include "mixer/dsp/src/DspLevelOperations.inc"
}
namespace dsp_level1 {
#include "mixer/dsp/src/DspLevelOperations.inc"
}
namespace dsp_level2 {
#include "mixer/dsp/src/DspLevelOperations.inc"
}
namespace dsp_level3 {
#include "mixer/dsp/src/DspLevelOperations.inc"
}
namespace dsp_level4 {
#include "mixer/dsp/src/DspLevelOperations.inc"
}
namespace dsp_level5 {
#include "mixer/dsp/src/DspLevelOperations.inc"
}
