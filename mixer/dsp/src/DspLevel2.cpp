// The bodies of the SSE2 level.
#include "mixer/dsp/src/DspLevelPrelude.h"

#pragma GCC push_options
#pragma GCC target("sse2")
#define DSP_LEVEL 2
namespace dsp_level2 {
#include "mixer/dsp/src/DspBodies.inc"
}  // namespace dsp_level2
#pragma GCC pop_options
