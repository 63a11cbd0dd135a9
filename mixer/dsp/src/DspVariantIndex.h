// The process-wide variant index read by every entry point.
#pragma once

#include <atomic>
#include <cstdint>

// 0 when the program starts; written by DspSelectProcessorVariant (and the
// test hook). One aligned word: a reader sees 0 or the final level, and both
// select a correct variant.
extern std::atomic<int32_t> DspVariantIndex;
