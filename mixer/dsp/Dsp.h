// The signal-processing operations on caller-owned single-precision float
// vectors. Every operation is one entry point that forwards the call to the
// variant of the processor level chosen once by DspSelectProcessorVariant
// (DspProcessor.h); until then the plain variant runs. Operations never
// throw, never keep pointers and report through DspStatus: null pointers
// (-8) are rejected before lengths (-6) unless noted, and nothing is
// written on an error.
#pragma once

#include "mixer/dsp/DspTypes.h"

struct DspFFTSpecReal;

// --- Element-wise operations --------------------------------------------
DspStatus DspSet(float value, float* dst, int32_t len);
DspStatus DspCopy(const float* src, float* dst, int32_t len);
DspStatus DspAdd(const float* src1, const float* src2, float* dst, int32_t len);
// dst[i] = src2[i] - src1[i]: the first vector is subtracted from the second.
DspStatus DspSub(const float* src1, const float* src2, float* dst, int32_t len);
DspStatus DspMul(const float* src1, const float* src2, float* dst, int32_t len);
DspStatus DspMulInPlace(const float* src, float* srcdst, int32_t len);
// value 1 copies bit for bit, value 0 (either sign) writes +0.0 everywhere.
DspStatus DspMulC(const float* src, float value, float* dst, int32_t len);
// value 1 leaves the vector untouched, value 0 (either sign) zero-fills it.
DspStatus DspMulCInPlace(float value, float* srcdst, int32_t len);
// value 0 (either sign) leaves the vector untouched.
DspStatus DspAddCInPlace(float value, float* srcdst, int32_t len);
// dst[i] = value - src[i]
DspStatus DspSubCRev(const float* src, float value, float* dst, int32_t len);
// dst[i] = offset + i * slope
DspStatus DspRamp(float* dst, int32_t len, float offset, float slope);
// srcdst[i] = src[i] when src[i] > srcdst[i]; otherwise (also for NaN) kept.
DspStatus DspMaxEveryInPlace(const float* src, float* srcdst, int32_t len);
// Zero fills and reversal: dst null -8, count < 1 -6.
DspStatus DspZeroFloats(float* dst, int32_t len);
DspStatus DspZeroBytesChecked(void* start, int32_t bytes);
DspStatus DspReverseChecked(float* vector, int32_t len);

// --- Reductions and statistics ------------------------------------------
// hint 1 asks for the fast summation, any other value for the accurate one.
DspStatus DspMean(const float* src, int32_t len, float* result, int32_t hint);
// Sample standard deviation (divisor len - 1); len < 2 gives -6.
DspStatus DspMeanStdDev(const float* src, int32_t len, float* mean, float* deviation,
                        int32_t hint);
DspStatus DspDotProduct(const float* src1, const float* src2, int32_t len, float* result);
DspStatus DspMin(const float* src, int32_t len, float* min);
DspStatus DspMax(const float* src, int32_t len, float* max);
// The maximum and the first index holding it; a null index behaves as DspMax.
DspStatus DspMaxIndex(const float* src, int32_t len, float* max, int32_t* index);

// --- Logarithm, polar conversion and spectra -----------------------------
// Natural logarithm; 7 when the first exceptional element was +0, 8 when it
// had the sign bit set (the whole vector is written in both cases).
DspStatus DspLn(const float* src, float* dst, int32_t len);
// re = magnitude cos(phase), im = magnitude sin(phase); phase may be re.
DspStatus DspPolarToCart(const float* magnitude, const float* phase, float* re, float* im,
                         int32_t len);
// Packed real spectrum of len floats to len complex bins.
DspStatus DspPackedToComplex(const float* src, DspComplex* dst, int32_t len);
// dst[i] = re^2 + im^2
DspStatus DspPowerSpectrum(const DspComplex* src, float* dst, int32_t len);
// Packed spectra: dst = src * conj(dst); DC and Nyquist as real products.
DspStatus DspMulPackedConj(const float* src, float* dst, int32_t len);

// --- Window ---------------------------------------------------------------
// Multiplies by a Kaiser window; -39 when |alpha| (len - 1) / 2 exceeds 38.
DspStatus DspWinKaiserInPlace(float* srcdst, int32_t len, float alpha);

// --- Rounding, powers and angles (length tested first: -6, then -8) -------
// Nearest integral value, halfway cases away from zero.
DspStatus DspRound(const float* src, float* dst, int32_t len);
// Largest integral value not greater than the element.
DspStatus DspFloor(const float* src, float* dst, int32_t len);
// dst[i] = src[i] ^ exponent; 19 when an element was a domain error or pole.
DspStatus DspPowConst(const float* src, float exponent, float* dst, int32_t len);
// dst[i] = atan2(im[i], re[i]) in -pi .. pi.
DspStatus DspPhase(const float* im, const float* re, float* dst, int32_t len);

// --- Memory blocks ----------------------------------------------------------
// 32-byte aligned blocks: null for size <= 0 or when the allocator fails.
void* DspMalloc(int64_t size);
// null is ignored.
void DspFree(void* block);
// A 32-byte aligned array of n floats (DspMalloc of 4 n bytes), null for n <= 0.
float* DspMallocFloat(int32_t n);

// --- Real FFT -----------------------------------------------------------------
// flag 1 scales the forward transform by 1/N, 2 the inverse by 1/N, 4 both by
// 1/sqrt(N), 8 neither; hint is stored only. -8 null out, -15 order outside
// 0..30, -16 other flag, -9 no memory (nothing is returned in out).
DspStatus DspFFTInitAllocReal(DspFFTSpecReal** out, int32_t order, int32_t flag, int32_t hint);
// -8 null, -17 not a live record; releases the block when the record owns it.
DspStatus DspFFTFree(DspFFTSpecReal* record);
// Byte sizes of the record, of the scratch block needed while building and of
// the work buffer a caller passes to a transform (workSize + 32, or 0).
DspStatus DspFFTGetSizeReal(int32_t order, int32_t flag, int32_t hint, int32_t* recordBytes,
                            int32_t* initBytes, int32_t* workBytes);
// Builds a record in caller memory of recordBytes (32-byte aligned, as
// DspMalloc gives it) with initBuffer of initBytes as scratch (null when 0).
DspStatus DspFFTInitReal(DspFFTSpecReal** out, int32_t order, int32_t flag, int32_t hint,
                         void* memory, void* initBuffer);
// Work buffer bytes a transform of the record uses (workSize + 32, or 0).
DspStatus DspFFTGetBufSize(const DspFFTSpecReal* record, int32_t* bytes);
// Forward real FFT of N = 2^order floats into the packed layout: X0, then
// Re Xk, Im Xk for k = 1 .. N/2 - 1, then X(N/2). src may be dst; work is null
// or a buffer of DspFFTGetBufSize bytes at any alignment.
DspStatus DspFFTForwardRealToPacked(const float* src, float* dst, const DspFFTSpecReal* record,
                                    void* work);
// Inverse of the packed layout back to N real samples (scaled when the
// record's inverse scaling is set). src may be dst.
DspStatus DspFFTInversePackedToReal(const float* src, float* dst, const DspFFTSpecReal* record,
                                    void* work);

// --- Cross-correlation ----------------------------------------------------------
// dst[k] = sum of src1[i] src2[i + lowLag + k] over the overlap, k < dstLen;
// lags without overlap give 0. Direct below, through the real FFT above a
// size threshold.
DspStatus DspCrossCorr(const float* src1, int32_t len1, const float* src2, int32_t len2, float* dst,
                       int32_t dstLen, int32_t lowLag);
