// Processor detection and the once-per-process choice of the variant level.
#pragma once

#include <cstdint>

#include "mixer/dsp/DspTypes.h"

// Detects the processor, stores its level in the variant index and returns
// 0, or 20 when CPUID is missing or the vendor is not "GenuineIntel" (the
// level is stored in both cases).
DspStatus DspSelectProcessorVariant();
// The processor-type code from CPUID (0 without CPUID).
DspProcessorType DspGetProcessorType();
// The level a processor-type code selects.
int32_t DspLevelFromProcessorType(DspProcessorType code);
// The level currently used by every entry point.
int32_t DspCurrentLevel();
bool DspHasCpuid();
bool DspIsGenuineIntel();
// Executes CPUID(leaf, subleaf) and stores eax, ebx, ecx, edx into regs.
void DspCpuid(uint32_t regs[4], uint32_t leaf, uint32_t subleaf);
// Size in bytes of the processor's largest cache from the CPUID leaf 2
// descriptors, 0 when unknown (other vendors, several rounds, no match).
int64_t DspCacheSizeFromDescriptors();
// The size the large-vector paths compare against (cached; see DspTesting.h).
int64_t DspLargestCacheSize();
