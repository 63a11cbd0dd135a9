// The bodies of the SSE3 level.
#include "mixer/dsp/src/DspLevelPrelude.h"

#pragma GCC push_options
#pragma GCC target("sse3")
#define DSP_LEVEL 3
namespace dsp_level3 {
#include "mixer/dsp/src/DspBodies.inc"
}  // namespace dsp_level3
#pragma GCC pop_options
