// Status codes, processor levels and the few records shared by every
// signal-processing operation.
#pragma once

#include <cstdint>

// Result of every operation: 0 success, negative an error (nothing was
// written, or the operation stopped), positive a warning (the operation
// completed and every output element was written).
typedef int32_t DspStatus;

constexpr DspStatus DspOk = 0;
constexpr DspStatus DspErrSize = -6;
constexpr DspStatus DspErrNullPtr = -8;
constexpr DspStatus DspErrNoMemory = -9;
constexpr DspStatus DspErrFftOrder = -15;
constexpr DspStatus DspErrFftFlag = -16;
constexpr DspStatus DspErrWrongRecord = -17;
constexpr DspStatus DspErrKaiserAlpha = -39;
constexpr DspStatus DspWarnSqrtNegative = 3;
constexpr DspStatus DspWarnLnZero = 7;
constexpr DspStatus DspWarnLnNegative = 8;
constexpr DspStatus DspWarnPowDomain = 19;
constexpr DspStatus DspWarnUnknownVendor = 20;

// Processor levels: the index into every operation's row of variants.
enum DspLevel : int32_t {
  DspLevelPlain = 0,  // scalar code only
  DspLevelSse = 1,    // SSE single-precision vectors
  DspLevelSse2 = 2,   // SSE2 integer and double vectors
  DspLevelSse3 = 3,   // SSE3 unaligned loads and horizontal adds
  DspLevelSsse3 = 4,  // SSSE3
  DspLevelSse4 = 5,   // SSE4.1 and SSE4.2
};
constexpr int32_t kDspLevelCount = 6;

// Processor-type code from the processor detection.
typedef int32_t DspProcessorType;

// One complex element: real part first.
struct DspComplex {
  float re;
  float im;
};
static_assert(sizeof(DspComplex) == 8, "a complex element is two floats");
