// Hooks for tests and benchmarks: force the variant level, inject the size
// of the largest cache.
#pragma once

#include <cstdint>

// Sets the variant index directly (0..5). Returns the previous level.
int32_t DspForceVariantIndex(int32_t level);
// The highest level this machine can run, from its own CPUID.
int32_t DspMachineLevel();
// Overrides the largest cache size (bytes); a negative value removes the
// override.
void DspSetLargestCacheSizeOverride(int64_t bytes);
// Whether the four-wide levels run the short FFT stages block by block
// (on by default); tests compare the blocked and unblocked orders.
bool DspFFTCacheBlockingEnabled();
void DspSetFFTCacheBlockingForTesting(bool enabled);
