// The entry points: each one forwards its arguments untouched to the body of
// the current level through its row of the dispatch table.
#include "mixer/dsp/Dsp.h"

#include "mixer/dsp/src/DspLevels.h"
#include "mixer/dsp/src/DspVariantIndex.h"

namespace {

// One row per operation, six bodies indexed by level. Where levels share a
// body the row names the same one more than once.
#define DSP_ROW(name) \
  { dsp_level0::name, dsp_level1::name, dsp_level2::name, dsp_level3::name, dsp_level4::name, dsp_level5::name }
#define DSP_ROW_SHARED(name, l0, l1, l2, l3, l4, l5)                                              \
  {                                                                                               \
    dsp_level##l0::name, dsp_level##l1::name, dsp_level##l2::name, dsp_level##l3::name,           \
        dsp_level##l4::name, dsp_level##l5::name                                                  \
  }

template <class F>
using Row = F* const[kDspLevelCount];

struct DspDispatchRows {
  Row<decltype(dsp_level0::DspSet)> set;
  Row<decltype(dsp_level0::DspFFTInitAllocReal)> fftInitAllocReal;
  Row<decltype(dsp_level0::DspWinKaiserInPlace)> winKaiserInPlace;
  Row<decltype(dsp_level0::DspMulCInPlace)> mulCInPlace;
  Row<decltype(dsp_level0::DspFFTFree)> fftFree;
  Row<decltype(dsp_level0::DspSub)> sub;
  Row<decltype(dsp_level0::DspDotProduct)> dotProduct;
  Row<decltype(dsp_level0::DspCrossCorr)> crossCorr;
  Row<decltype(dsp_level0::DspAdd)> add;
  Row<decltype(dsp_level0::DspMaxIndex)> maxIndex;
  Row<decltype(dsp_level0::DspRamp)> ramp;
  Row<decltype(dsp_level0::DspMul)> mul;
  Row<decltype(dsp_level0::DspAddCInPlace)> addCInPlace;
  Row<decltype(dsp_level0::DspMulC)> mulC;
  Row<decltype(dsp_level0::DspSubCRev)> subCRev;
  Row<decltype(dsp_level0::DspPolarToCart)> polarToCart;
  Row<decltype(dsp_level0::DspMean)> mean;
  Row<decltype(dsp_level0::DspMeanStdDev)> meanStdDev;
  Row<decltype(dsp_level0::DspCopy)> copy;
  Row<decltype(dsp_level0::DspMin)> min;
  Row<decltype(dsp_level0::DspMax)> max;
  Row<decltype(dsp_level0::DspMulInPlace)> mulInPlace;
  Row<decltype(dsp_level0::DspFFTForwardRealToPacked)> fftForwardRealToPacked;
  Row<decltype(dsp_level0::DspPackedToComplex)> packedToComplex;
  Row<decltype(dsp_level0::DspPowerSpectrum)> powerSpectrum;
  Row<decltype(dsp_level0::DspMaxEveryInPlace)> maxEveryInPlace;
  Row<decltype(dsp_level0::DspLn)> ln;
  Row<decltype(dsp_level0::DspPowConst)> powConst;
  Row<decltype(dsp_level0::DspRound)> round;
  Row<decltype(dsp_level0::DspPhase)> phase;
  // Operations beside the table's thirty.
  Row<decltype(dsp_level0::DspFloor)> floor;
  Row<decltype(dsp_level0::DspZeroFloats)> zeroFloats;
  Row<decltype(dsp_level0::DspZeroBytesChecked)> zeroBytesChecked;
  Row<decltype(dsp_level0::DspReverseChecked)> reverseChecked;
  Row<decltype(dsp_level0::DspMulPackedConj)> mulPackedConj;
  Row<decltype(dsp_level0::DspFFTInversePackedToReal)> fftInversePackedToReal;
  Row<decltype(dsp_level0::DspFFTGetBufSize)> fftGetBufSize;
  Row<decltype(dsp_level0::DspFFTGetSizeReal)> fftGetSizeReal;
  Row<decltype(dsp_level0::DspFFTInitReal)> fftInitReal;
};

const DspDispatchRows DspProcessorDispatchTable = {
    DSP_ROW(DspSet),
    DSP_ROW(DspFFTInitAllocReal),
    DSP_ROW(DspWinKaiserInPlace),
    DSP_ROW(DspMulCInPlace),
    DSP_ROW_SHARED(DspFFTFree, 0, 1, 0, 0, 0, 0),
    DSP_ROW_SHARED(DspSub, 0, 1, 2, 3, 4, 4),
    DSP_ROW(DspDotProduct),
    DSP_ROW(DspCrossCorr),
    DSP_ROW_SHARED(DspAdd, 0, 1, 2, 3, 4, 4),
    DSP_ROW(DspMaxIndex),
    DSP_ROW_SHARED(DspRamp, 0, 0, 2, 3, 4, 5),
    DSP_ROW_SHARED(DspMul, 0, 1, 2, 2, 4, 4),
    DSP_ROW_SHARED(DspAddCInPlace, 0, 1, 2, 3, 4, 4),
    DSP_ROW(DspMulC),
    DSP_ROW_SHARED(DspSubCRev, 0, 1, 2, 3, 4, 4),
    DSP_ROW(DspPolarToCart),
    DSP_ROW(DspMean),
    DSP_ROW_SHARED(DspMeanStdDev, 0, 0, 2, 3, 4, 5),
    DSP_ROW(DspCopy),
    DSP_ROW(DspMin),
    DSP_ROW(DspMax),
    DSP_ROW_SHARED(DspMulInPlace, 0, 1, 2, 2, 4, 4),
    DSP_ROW(DspFFTForwardRealToPacked),
    DSP_ROW_SHARED(DspPackedToComplex, 0, 0, 2, 3, 4, 5),
    DSP_ROW(DspPowerSpectrum),
    DSP_ROW_SHARED(DspMaxEveryInPlace, 0, 0, 2, 3, 4, 5),
    DSP_ROW(DspLn),
    DSP_ROW_SHARED(DspPowConst, 0, 0, 2, 2, 2, 5),
    DSP_ROW_SHARED(DspRound, 0, 0, 2, 2, 2, 2),
    DSP_ROW_SHARED(DspPhase, 0, 1, 2, 2, 2, 2),
    DSP_ROW(DspFloor),
    DSP_ROW(DspZeroFloats),
    DSP_ROW(DspZeroBytesChecked),
    DSP_ROW_SHARED(DspReverseChecked, 0, 1, 2, 2, 2, 2),
    DSP_ROW(DspMulPackedConj),
    DSP_ROW(DspFFTInversePackedToReal),
    DSP_ROW(DspFFTGetBufSize),
    DSP_ROW(DspFFTGetSizeReal),
    DSP_ROW(DspFFTInitReal),
};

#undef DSP_ROW
#undef DSP_ROW_SHARED

inline int32_t Level() { return DspVariantIndex.load(std::memory_order_relaxed); }

}  // namespace

DspStatus DspSet(float value, float* dst, int32_t len) {
  return DspProcessorDispatchTable.set[Level()](value, dst, len);
}
DspStatus DspWinKaiserInPlace(float* srcdst, int32_t len, float alpha) {
  return DspProcessorDispatchTable.winKaiserInPlace[Level()](srcdst, len, alpha);
}
DspStatus DspMulCInPlace(float value, float* srcdst, int32_t len) {
  return DspProcessorDispatchTable.mulCInPlace[Level()](value, srcdst, len);
}
DspStatus DspSub(const float* src1, const float* src2, float* dst, int32_t len) {
  return DspProcessorDispatchTable.sub[Level()](src1, src2, dst, len);
}
DspStatus DspDotProduct(const float* src1, const float* src2, int32_t len, float* result) {
  return DspProcessorDispatchTable.dotProduct[Level()](src1, src2, len, result);
}
DspStatus DspAdd(const float* src1, const float* src2, float* dst, int32_t len) {
  return DspProcessorDispatchTable.add[Level()](src1, src2, dst, len);
}
DspStatus DspMaxIndex(const float* src, int32_t len, float* max, int32_t* index) {
  return DspProcessorDispatchTable.maxIndex[Level()](src, len, max, index);
}
DspStatus DspRamp(float* dst, int32_t len, float offset, float slope) {
  return DspProcessorDispatchTable.ramp[Level()](dst, len, offset, slope);
}
DspStatus DspMul(const float* src1, const float* src2, float* dst, int32_t len) {
  return DspProcessorDispatchTable.mul[Level()](src1, src2, dst, len);
}
DspStatus DspAddCInPlace(float value, float* srcdst, int32_t len) {
  return DspProcessorDispatchTable.addCInPlace[Level()](value, srcdst, len);
}
DspStatus DspMulC(const float* src, float value, float* dst, int32_t len) {
  return DspProcessorDispatchTable.mulC[Level()](src, value, dst, len);
}
DspStatus DspSubCRev(const float* src, float value, float* dst, int32_t len) {
  return DspProcessorDispatchTable.subCRev[Level()](src, value, dst, len);
}
DspStatus DspPolarToCart(const float* magnitude, const float* phase, float* re, float* im,
                         int32_t len) {
  return DspProcessorDispatchTable.polarToCart[Level()](magnitude, phase, re, im, len);
}
DspStatus DspMean(const float* src, int32_t len, float* result, int32_t hint) {
  return DspProcessorDispatchTable.mean[Level()](src, len, result, hint);
}
DspStatus DspMeanStdDev(const float* src, int32_t len, float* mean, float* deviation,
                        int32_t hint) {
  return DspProcessorDispatchTable.meanStdDev[Level()](src, len, mean, deviation, hint);
}
DspStatus DspCopy(const float* src, float* dst, int32_t len) {
  return DspProcessorDispatchTable.copy[Level()](src, dst, len);
}
DspStatus DspMin(const float* src, int32_t len, float* min) {
  return DspProcessorDispatchTable.min[Level()](src, len, min);
}
DspStatus DspMax(const float* src, int32_t len, float* max) {
  return DspProcessorDispatchTable.max[Level()](src, len, max);
}
DspStatus DspMulInPlace(const float* src, float* srcdst, int32_t len) {
  return DspProcessorDispatchTable.mulInPlace[Level()](src, srcdst, len);
}
DspStatus DspPackedToComplex(const float* src, DspComplex* dst, int32_t len) {
  return DspProcessorDispatchTable.packedToComplex[Level()](src, dst, len);
}
DspStatus DspPowerSpectrum(const DspComplex* src, float* dst, int32_t len) {
  return DspProcessorDispatchTable.powerSpectrum[Level()](src, dst, len);
}
DspStatus DspMaxEveryInPlace(const float* src, float* srcdst, int32_t len) {
  return DspProcessorDispatchTable.maxEveryInPlace[Level()](src, srcdst, len);
}
DspStatus DspLn(const float* src, float* dst, int32_t len) {
  return DspProcessorDispatchTable.ln[Level()](src, dst, len);
}
DspStatus DspPowConst(const float* src, float exponent, float* dst, int32_t len) {
  return DspProcessorDispatchTable.powConst[Level()](src, exponent, dst, len);
}
DspStatus DspRound(const float* src, float* dst, int32_t len) {
  return DspProcessorDispatchTable.round[Level()](src, dst, len);
}
DspStatus DspPhase(const float* im, const float* re, float* dst, int32_t len) {
  return DspProcessorDispatchTable.phase[Level()](im, re, dst, len);
}
DspStatus DspFloor(const float* src, float* dst, int32_t len) {
  return DspProcessorDispatchTable.floor[Level()](src, dst, len);
}
DspStatus DspZeroFloats(float* dst, int32_t len) {
  return DspProcessorDispatchTable.zeroFloats[Level()](dst, len);
}
DspStatus DspZeroBytesChecked(void* start, int32_t bytes) {
  return DspProcessorDispatchTable.zeroBytesChecked[Level()](start, bytes);
}
DspStatus DspReverseChecked(float* vector, int32_t len) {
  return DspProcessorDispatchTable.reverseChecked[Level()](vector, len);
}
DspStatus DspMulPackedConj(const float* src, float* dst, int32_t len) {
  return DspProcessorDispatchTable.mulPackedConj[Level()](src, dst, len);
}
DspStatus DspFFTInitAllocReal(DspFFTSpecReal** out, int32_t order, int32_t flag, int32_t hint) {
  return DspProcessorDispatchTable.fftInitAllocReal[Level()](out, order, flag, hint);
}
DspStatus DspFFTFree(DspFFTSpecReal* record) { return DspProcessorDispatchTable.fftFree[Level()](record); }
DspStatus DspCrossCorr(const float* src1, int32_t len1, const float* src2, int32_t len2, float* dst,
                       int32_t dstLen, int32_t lowLag) {
  return DspProcessorDispatchTable.crossCorr[Level()](src1, len1, src2, len2, dst, dstLen, lowLag);
}
DspStatus DspFFTForwardRealToPacked(const float* src, float* dst, const DspFFTSpecReal* record,
                                    void* work) {
  return DspProcessorDispatchTable.fftForwardRealToPacked[Level()](src, dst, record, work);
}
DspStatus DspFFTInversePackedToReal(const float* src, float* dst, const DspFFTSpecReal* record,
                                    void* work) {
  return DspProcessorDispatchTable.fftInversePackedToReal[Level()](src, dst, record, work);
}
DspStatus DspFFTGetBufSize(const DspFFTSpecReal* record, int32_t* bytes) {
  return DspProcessorDispatchTable.fftGetBufSize[Level()](record, bytes);
}
DspStatus DspFFTGetSizeReal(int32_t order, int32_t flag, int32_t hint, int32_t* recordBytes,
                            int32_t* initBytes, int32_t* workBytes) {
  return DspProcessorDispatchTable.fftGetSizeReal[Level()](order, flag, hint, recordBytes, initBytes,
                                                          workBytes);
}
DspStatus DspFFTInitReal(DspFFTSpecReal** out, int32_t order, int32_t flag, int32_t hint,
                         void* memory, void* initBuffer) {
  return DspProcessorDispatchTable.fftInitReal[Level()](out, order, flag, hint, memory, initBuffer);
}
