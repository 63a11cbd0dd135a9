// The vector twins of the 8 × 8 kernels: the fixed-point column stages on
// eight columns at once in 16-bit lanes, the row stages as 32-bit
// multiply-adds of pairs; the single-precision kernels four lanes at a time.
#include <tmmintrin.h>

#include "video/codec/Transforms.h"
#include "video/codec/src/TransformStages.h"
#include "video/codec/src/TransformTables.h"

using namespace transformtables;

namespace {

struct VectorLanes {
  using V = __m128i;
  static V adds(V a, V b) { return _mm_adds_epi16(a, b); }
  static V subs(V a, V b) { return _mm_subs_epi16(a, b); }
  static V mulhi(V a, int16_t c) { return _mm_mulhi_epi16(a, _mm_set1_epi16(c)); }
  static V srai(V a, int n) { return _mm_srai_epi16(a, n); }
};

// Per row, per pair of inputs j and half of the outputs h: the four
// outputs' coefficients of inputs 2j and 2j + 1, interleaved.
struct PairTables {
  __m128i forward[8][4][2];
  __m128i inverse[8][4][2];
  PairTables() {
    const RowTables& rows = Rows();
    for (int k = 0; k < 8; ++k)
      for (int j = 0; j < 4; ++j)
        for (int h = 0; h < 2; ++h) {
          alignas(16) int16_t f[8], i[8];
          for (int n = 0; n < 4; ++n) {
            const int u = 4 * h + n;
            f[2 * n] = rows.forward[k][u][2 * j];
            f[2 * n + 1] = rows.forward[k][u][2 * j + 1];
            i[2 * n] = rows.inverse[k][u][2 * j];
            i[2 * n + 1] = rows.inverse[k][u][2 * j + 1];
          }
          forward[k][j][h] = _mm_load_si128(reinterpret_cast<const __m128i*>(f));
          inverse[k][j][h] = _mm_load_si128(reinterpret_cast<const __m128i*>(i));
        }
  }
};

const PairTables& Pairs() {
  static const PairTables tables;
  return tables;
}

inline __m128i RowStage(__m128i row, const __m128i (*table)[2], int32_t round, int shift) {
  const __m128i pairs[4] = {_mm_shuffle_epi32(row, 0x00), _mm_shuffle_epi32(row, 0x55),
                            _mm_shuffle_epi32(row, 0xAA), _mm_shuffle_epi32(row, 0xFF)};
  __m128i half[2];
  for (int h = 0; h < 2; ++h) {
    __m128i sum = _mm_set1_epi32(round);
    for (int j = 0; j < 4; ++j) sum = _mm_add_epi32(sum, _mm_srai_epi32(_mm_madd_epi16(pairs[j], table[j][h]), 2));
    half[h] = _mm_sra_epi32(sum, _mm_cvtsi32_si128(shift));
  }
  return _mm_packs_epi32(half[0], half[1]);
}

}  // namespace

void ForwardDct8x8Vector(int16_t* block) {
  __m128i x[8];
  for (int i = 0; i < 8; ++i) x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
  transformstages::ForwardColumns<VectorLanes>(x);
  const PairTables& tables = Pairs();
  for (int k = 0; k < 8; ++k)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * k),
                     RowStage(x[k], tables.forward[k], kForwardRound, kForwardShift));
}

void InverseDct8x8Vector(int16_t* block) {
  const PairTables& tables = Pairs();
  __m128i y[8];
  for (int k = 0; k < 8; ++k)
    y[k] = RowStage(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k)), tables.inverse[k],
                    kInverseRound[k], kInverseShift);
  transformstages::InverseColumns<VectorLanes>(y);
  for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), y[i]);
}

namespace {

// The inverse row stage over the first kPairs pairs of a row (the others
// hold zeros, whose products add nothing), the constant shift as an
// immediate. Four pairs' sums cannot leave 32 bits, so the order of the
// additions does not matter.
template <int kPair>
inline void AddPair(__m128i row, const __m128i (*table)[2], __m128i* low, __m128i* high) {
  const __m128i pair = _mm_shuffle_epi32(row, 0x55 * kPair);
  *low = _mm_add_epi32(*low, _mm_srai_epi32(_mm_madd_epi16(pair, table[kPair][0]), 2));
  *high = _mm_add_epi32(*high, _mm_srai_epi32(_mm_madd_epi16(pair, table[kPair][1]), 2));
}

template <int kPairs>
inline __m128i InverseRow(__m128i row, const __m128i (*table)[2], __m128i round) {
  __m128i low = round, high = round;
  AddPair<0>(row, table, &low, &high);
  if constexpr (kPairs > 1) AddPair<1>(row, table, &low, &high);
  if constexpr (kPairs > 2) AddPair<2>(row, table, &low, &high);
  if constexpr (kPairs > 3) AddPair<3>(row, table, &low, &high);
  return _mm_packs_epi32(_mm_srai_epi32(low, kInverseShift), _mm_srai_epi32(high, kInverseShift));
}

struct InverseRounds {
  __m128i round[8];    // the row's rounding constant in 32-bit lanes
  __m128i zeroRow[8];  // the row stage's result for a row of zeros
  InverseRounds() {
    for (int k = 0; k < 8; ++k) {
      round[k] = _mm_set1_epi32(kInverseRound[k]);
      zeroRow[k] = _mm_packs_epi32(_mm_srai_epi32(round[k], kInverseShift), _mm_srai_epi32(round[k], kInverseShift));
    }
  }
};

const InverseRounds& Rounds() {
  static const InverseRounds rounds;
  return rounds;
}

template <int kPairs>
void InverseSparse(int16_t* block, int rows, const PairTables& tables, const InverseRounds& r) {
  __m128i y[8];
  for (int k = 0; k < 8; ++k)
    y[k] = k < rows ? InverseRow<kPairs>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k)),
                                         tables.inverse[k], r.round[k])
                    : r.zeroRow[k];
  transformstages::InverseColumns<VectorLanes>(y);
  for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), y[i]);
}

}  // namespace

void InverseDct8x8VectorSparse(int16_t* block, uint64_t present) {
  present |= 1;  // the DC
  const int rows = (63 - __builtin_clzll(present)) / 8 + 1;
  uint64_t columns = present;
  columns |= columns >> 32;
  columns |= columns >> 16;
  columns |= columns >> 8;
  static const PairTables& tables = Pairs();
  static const InverseRounds& rounds = Rounds();
  switch ((31 - __builtin_clz(static_cast<unsigned>(columns & 0xFF))) / 2) {
    case 0: InverseSparse<1>(block, rows, tables, rounds); break;
    case 1: InverseSparse<2>(block, rows, tables, rounds); break;
    case 2: InverseSparse<3>(block, rows, tables, rounds); break;
    default: InverseSparse<4>(block, rows, tables, rounds); break;
  }
}

namespace {

// basis[u][x] as columns over u (for the forward rows) and rows over x
// (for the inverse rows), four lanes each.
struct FloatLanes {
  __m128 overU[8][2];  // [x][half of u]
  __m128 overX[8][2];  // [u][half of x]
  FloatLanes() {
    const FloatBasis& b = Basis();
    for (int i = 0; i < 8; ++i)
      for (int h = 0; h < 2; ++h) {
        overU[i][h] = _mm_setr_ps(b.basis[4 * h][i], b.basis[4 * h + 1][i], b.basis[4 * h + 2][i],
                                  b.basis[4 * h + 3][i]);
        overX[i][h] = _mm_loadu_ps(&b.basis[i][4 * h]);
      }
  }
};

const FloatLanes& Lanes() {
  static const FloatLanes lanes;
  return lanes;
}

}  // namespace

void ForwardDctFloat8x8Vector(float* block) {
  const FloatLanes& l = Lanes();
  const FloatBasis& b = Basis();
  alignas(16) float rows[64];
  for (int r = 0; r < 8; ++r)
    for (int h = 0; h < 2; ++h) {
      __m128 sum = _mm_setzero_ps();
      for (int x = 0; x < 8; ++x) sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(block[8 * r + x]), l.overU[x][h]));
      _mm_store_ps(rows + 8 * r + 4 * h, sum);
    }
  for (int v = 0; v < 8; ++v)
    for (int h = 0; h < 2; ++h) {
      __m128 sum = _mm_setzero_ps();
      for (int y = 0; y < 8; ++y)
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_load_ps(rows + 8 * y + 4 * h), _mm_set1_ps(b.basis[v][y])));
      _mm_storeu_ps(block + 8 * v + 4 * h, sum);
    }
}

void InverseDctFloat8x8Vector(float* block) {
  const FloatLanes& l = Lanes();
  const FloatBasis& b = Basis();
  alignas(16) float rows[64];
  for (int r = 0; r < 8; ++r)
    for (int h = 0; h < 2; ++h) {
      __m128 sum = _mm_setzero_ps();
      for (int u = 0; u < 8; ++u) sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(block[8 * r + u]), l.overX[u][h]));
      _mm_store_ps(rows + 8 * r + 4 * h, sum);
    }
  for (int y = 0; y < 8; ++y)
    for (int h = 0; h < 2; ++h) {
      __m128 sum = _mm_setzero_ps();
      for (int v = 0; v < 8; ++v)
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_load_ps(rows + 8 * v + 4 * h), _mm_set1_ps(b.basis[v][y])));
      _mm_storeu_ps(block + 8 * y + 4 * h, sum);
    }
}

void Inverse248DCTVector(int16_t* block) {
  const Inverse248Tables& tables = Inverse248();
  // Across each coefficient row, then down: the plain twin's sums in its
  // order, each lane one pixel. A row of zero coefficients gives zeros,
  // which add nothing to the lines.
  __m128 across[8][2];
  bool used[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
    used[r] = _mm_movemask_epi8(_mm_cmpeq_epi16(row, _mm_setzero_si128())) != 0xFFFF;
    if (!used[r]) continue;
    __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
    for (int k = 0; k < 8; ++k) {
      const __m128 c = _mm_set1_ps(static_cast<float>(block[8 * r + k]));
      low = _mm_add_ps(low, _mm_mul_ps(_mm_loadu_ps(tables.basis[k]), c));
      high = _mm_add_ps(high, _mm_mul_ps(_mm_loadu_ps(tables.basis[k] + 4), c));
    }
    across[r][0] = low;
    across[r][1] = high;
  }
  const __m128 lowest = _mm_set1_ps(-32768.0f), highest = _mm_set1_ps(32767.0f);
  const __m128 half = _mm_set1_ps(0.5f), sign = _mm_set1_ps(-0.0f);
  for (int y = 0; y < 8; ++y) {
    __m128 out[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
    for (int r = 0; r < 8; ++r) {
      if (!used[r]) continue;
      const __m128 m = _mm_set1_ps(tables.rows[y][r]);
      out[0] = _mm_add_ps(out[0], _mm_mul_ps(m, across[r][0]));
      out[1] = _mm_add_ps(out[1], _mm_mul_ps(m, across[r][1]));
    }
    __m128i v[2];
    for (int h = 0; h < 2; ++h) {
      // Saturated, then half a unit away from zero and cut: v - 0.5 below
      // zero is v + (-0.5).
      const __m128 clamped = _mm_min_ps(_mm_max_ps(out[h], lowest), highest);
      const __m128 below = _mm_cmplt_ps(clamped, _mm_setzero_ps());
      v[h] = _mm_cvttps_epi32(_mm_add_ps(clamped, _mm_or_ps(half, _mm_and_ps(below, sign))));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * y), _mm_packs_epi32(v[0], v[1]));
  }
}
