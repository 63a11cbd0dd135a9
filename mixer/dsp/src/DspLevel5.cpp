// The bodies of the SSE4 level.
#include "mixer/dsp/src/DspLevelPrelude.h"

#pragma GCC push_options
#pragma GCC target("sse4.1,sse4.2")
#define DSP_LEVEL 5
namespace dsp_level5 {
#include "mixer/dsp/src/DspBodies.inc"
}  // namespace dsp_level5
#pragma GCC pop_options
