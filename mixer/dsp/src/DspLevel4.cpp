// The bodies of the SSSE3 level.
#include "mixer/dsp/src/DspLevelPrelude.h"

#pragma GCC push_options
#pragma GCC target("ssse3")
#define DSP_LEVEL 4
namespace dsp_level4 {
#include "mixer/dsp/src/DspBodies.inc"
}  // namespace dsp_level4
#pragma GCC pop_options
