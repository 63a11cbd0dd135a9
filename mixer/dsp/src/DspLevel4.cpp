// The bodies of the SSSE3 level.
#include "mixer/dsp/src/DspLevelPrelude.h"

// clang ignores GCC target pragmas; its attribute pragma gives every
// function of the level (lambdas included) the same instruction set.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
#define DSP_LEVEL 4
namespace dsp_level4 {
#include "mixer/dsp/src/DspBodies.inc"
}  // namespace dsp_level4
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
