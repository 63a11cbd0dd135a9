// The constants the twins of the transform kernels share.
#pragma once

#include <cstdint>

namespace transformtables {

// Multiply-high constants: tan(π/16), tan(2π/16), tan(3π/16) - 1 and
// cos(π/4) - 1 in units of 1/65536, cos(π/4) in units of 1/32768.
constexpr int16_t kTan1 = 13036;
constexpr int16_t kTan2 = 27146;
constexpr int16_t kTan3MinusOne = -21746;
constexpr int16_t kCos4MinusOne = -19195;
constexpr int16_t kCos4Half = 23170;

// Row tables: row k of the block (after the forward column stage, or before
// the inverse row stage) carries the column factor cos(mπ/16) of its pair
// (rows 0 and 4: m = 4; 1 and 7: m = 1; 2 and 6: m = 2; 3 and 5: m = 3),
// so the row stage multiplies by 65536 × that factor × the orthonormal
// 8-point basis. kForward[k][u][x] = kInverse[k][x][u].
struct RowTables {
  int16_t forward[8][8][8];
  int16_t inverse[8][8][8];
  RowTables();
};
const RowTables& Rows();

// Row-stage rounding: the sums of four pairs of products are each shifted
// right by 2 first (so 16-bit extremes cannot overflow 32 bits), hence 18
// and 9 where whole sums would shift by 20 and 11. The inverse's per-row
// constants carry the bias of the column stage's multiply-high steps; row
// 0's adds the half for the final shift of every sample.
constexpr int kForwardShift = 18;
constexpr int32_t kForwardRound = 1 << 17;
constexpr int kInverseShift = 9;
constexpr int32_t kInverseRound[8] = {65536 >> 2, 2901 >> 2, 2260 >> 2, 1704 >> 2,
                                      1024 >> 2,  455 >> 2,  512 >> 2,  373 >> 2};

// The orthonormal 8-point basis, basis[u][x] = c(u) / 2 × cos((2x + 1)uπ/16).
struct FloatBasis {
  float basis[8][8];
  FloatBasis();
};
const FloatBasis& Basis();

// The decoder's inverse 2-4-8 transform in single precision: rows[y][r]
// takes coefficient row r's 8-point inverse (basis[k][x]) to line y.
struct Inverse248Tables {
  float rows[8][8];   // [line y][coefficient row r]
  float basis[8][8];  // [k][x]
  Inverse248Tables();
};
const Inverse248Tables& Inverse248();

}  // namespace transformtables
