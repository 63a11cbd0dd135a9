// The bodies of the SSE level.
#include "mixer/dsp/src/DspLevelPrelude.h"

// clang ignores GCC target pragmas; its attribute pragma gives every
// function of the level (lambdas included) the same instruction set.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse")
#endif
#define DSP_LEVEL 1
namespace dsp_level1 {
#include "mixer/dsp/src/DspBodies.inc"
}  // namespace dsp_level1
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
