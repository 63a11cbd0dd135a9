// The bodies of the SSE level.
#include "mixer/dsp/src/DspLevelPrelude.h"

#pragma GCC push_options
#pragma GCC target("sse")
#define DSP_LEVEL 1
namespace dsp_level1 {
#include "mixer/dsp/src/DspBodies.inc"
}  // namespace dsp_level1
#pragma GCC pop_options
