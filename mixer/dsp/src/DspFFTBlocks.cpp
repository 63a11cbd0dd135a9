// Entry points of the block kernels: one row of six level bodies each. The
// table builders exist once for levels 2-3 and once for 4-5.
#include "mixer/dsp/DspFFTBlocks.h"

#include "mixer/dsp/src/DspLevels.h"
#include "mixer/dsp/src/DspVariantIndex.h"

namespace {

#define DSP_ROW(name) \
  { dsp_level0::name, dsp_level1::name, dsp_level2::name, dsp_level3::name, dsp_level4::name, dsp_level5::name }
#define DSP_ROW_SHARED(name, l0, l1, l2, l3, l4, l5)                                    \
  {                                                                                     \
    dsp_level##l0::name, dsp_level##l1::name, dsp_level##l2::name, dsp_level##l3::name, \
        dsp_level##l4::name, dsp_level##l5::name                                        \
  }

template <class F>
using Row = F* const[kDspLevelCount];

struct DspBlockRows {
  Row<decltype(dsp_level0::DspCopyBytesChecked)> copyBytesChecked;
  Row<decltype(dsp_level0::DspFftGatherRows)> gatherRows;
  Row<decltype(dsp_level0::DspFftScatterRows)> scatterRows;
  Row<decltype(dsp_level0::DspFftBitReverseBlock)> bitReverseBlock;
  Row<decltype(dsp_level0::DspFftRadix4Pass)> radix4Pass;
  Row<decltype(dsp_level0::DspFftRadix4PassInv)> radix4PassInv;
  Row<decltype(dsp_level0::DspFftRadix2Pass)> radix2Pass;
  Row<decltype(dsp_level0::DspFftRadix2PassInv)> radix2PassInv;
  Row<decltype(dsp_level0::DspFftCombineHalves)> combineHalves;
  Row<decltype(dsp_level0::DspFftCombineHalvesInv)> combineHalvesInv;
  Row<decltype(dsp_level0::DspFftTwiddleTransposePass)> twiddleTransposePass;
  Row<decltype(dsp_level0::DspFftTransposeBlock)> transposeBlock;
  Row<decltype(dsp_level0::DspFftSwapTable)> swapTable;
  Row<decltype(dsp_level0::DspFftBlockOffsetTable)> blockOffsetTable;
};

const DspBlockRows DspBlockDispatchTable = {
    DSP_ROW(DspCopyBytesChecked),
    DSP_ROW_SHARED(DspFftGatherRows, 0, 1, 2, 2, 2, 2),
    DSP_ROW_SHARED(DspFftScatterRows, 0, 1, 2, 2, 2, 2),
    DSP_ROW_SHARED(DspFftBitReverseBlock, 0, 1, 2, 2, 2, 2),
    DSP_ROW_SHARED(DspFftRadix4Pass, 0, 1, 2, 2, 2, 2),
    DSP_ROW_SHARED(DspFftRadix4PassInv, 0, 1, 2, 2, 2, 2),
    DSP_ROW_SHARED(DspFftRadix2Pass, 0, 1, 2, 2, 2, 2),
    DSP_ROW_SHARED(DspFftRadix2PassInv, 0, 1, 2, 2, 2, 2),
    DSP_ROW(DspFftCombineHalves),
    DSP_ROW(DspFftCombineHalvesInv),
    DSP_ROW(DspFftTwiddleTransposePass),
    DSP_ROW(DspFftTransposeBlock),
    DSP_ROW_SHARED(DspFftSwapTable, 0, 1, 2, 2, 4, 4),
    DSP_ROW_SHARED(DspFftBlockOffsetTable, 0, 1, 2, 2, 4, 4),
};

#undef DSP_ROW
#undef DSP_ROW_SHARED

inline int32_t Level() { return DspVariantIndex.load(std::memory_order_relaxed); }

}  // namespace

DspStatus DspCopyBytesChecked(const void* src, void* dst, int32_t bytes) {
  return DspBlockDispatchTable.copyBytesChecked[Level()](src, dst, bytes);
}
void DspFftGatherRows(const float* src, float* work, int32_t stride, int32_t rows, int32_t rowLength) {
  DspBlockDispatchTable.gatherRows[Level()](src, work, stride, rows, rowLength);
}
void DspFftScatterRows(float* dst, const float* work, int32_t stride, int32_t rows, int32_t rowLength,
                       int32_t toInterleaved) {
  DspBlockDispatchTable.scatterRows[Level()](dst, work, stride, rows, rowLength, toInterleaved);
}
void DspFftBitReverseBlock(float* data, int32_t n, const int32_t* table) {
  DspBlockDispatchTable.bitReverseBlock[Level()](data, n, table);
}
void DspFftRadix4Pass(const float* src, float* dst, int32_t q, int32_t groups, const float* twiddles) {
  DspBlockDispatchTable.radix4Pass[Level()](src, dst, q, groups, twiddles);
}
void DspFftRadix4PassInv(const float* src, float* dst, int32_t q, int32_t groups, const float* twiddles) {
  DspBlockDispatchTable.radix4PassInv[Level()](src, dst, q, groups, twiddles);
}
void DspFftRadix2Pass(const float* src, float* dst, int32_t h, int32_t groups, const float* twiddles) {
  DspBlockDispatchTable.radix2Pass[Level()](src, dst, h, groups, twiddles);
}
void DspFftRadix2PassInv(const float* src, float* dst, int32_t h, int32_t groups, const float* twiddles) {
  DspBlockDispatchTable.radix2PassInv[Level()](src, dst, h, groups, twiddles);
}
void DspFftCombineHalves(float* data, int32_t n, const float* twiddles, int32_t toInterleaved) {
  DspBlockDispatchTable.combineHalves[Level()](data, n, twiddles, toInterleaved);
}
void DspFftCombineHalvesInv(float* data, int32_t n, const float* twiddles, int32_t toInterleaved) {
  DspBlockDispatchTable.combineHalvesInv[Level()](data, n, twiddles, toInterleaved);
}
void DspFftTwiddleTransposePass(const float* src, float* dst, const float* twiddles, int32_t direction,
                                int32_t stride, int32_t count) {
  DspBlockDispatchTable.twiddleTransposePass[Level()](src, dst, twiddles, direction, stride, count);
}
void DspFftTransposeBlock(float* dst, const float* src, int32_t stride, int32_t count, int32_t fromSplit) {
  DspBlockDispatchTable.transposeBlock[Level()](dst, src, stride, count, fromSplit);
}
int32_t* DspFftSwapTable(int32_t m, int32_t* table) { return DspBlockDispatchTable.swapTable[Level()](m, table); }
int32_t* DspFftBlockOffsetTable(int32_t m, int32_t s, int32_t* table) {
  return DspBlockDispatchTable.blockOffsetTable[Level()](m, s, table);
}
