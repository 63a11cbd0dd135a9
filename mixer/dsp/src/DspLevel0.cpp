// The bodies of the plain level: scalar code only.
#include "mixer/dsp/src/DspLevelPrelude.h"

// Keep the plain level scalar: no automatic use of vector instructions.
#pragma GCC push_options
#pragma GCC optimize("no-tree-vectorize")
#define DSP_LEVEL 0
namespace dsp_level0 {
#include "mixer/dsp/src/DspBodies.inc"
}  // namespace dsp_level0
#pragma GCC pop_options
