// The transform entries, the tables and the plain twins.
#include "video/codec/Transforms.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "video/codec/CodecCpu.h"
#include "video/codec/src/TransformStages.h"
#include "video/codec/src/TransformTables.h"

namespace transformtables {

namespace {
double BasisValue(int u, int x) {
  const double c = u == 0 ? std::sqrt(0.5) : 1.0;
  return 0.5 * c * std::cos((2 * x + 1) * u * M_PI / 16);
}
constexpr int kPairOfRow[8] = {4, 1, 2, 3, 4, 3, 2, 1};
}  // namespace

RowTables::RowTables() {
  for (int k = 0; k < 8; ++k) {
    const double factor = 65536.0 * std::cos(kPairOfRow[k] * M_PI / 16);
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x) {
        const int16_t v = static_cast<int16_t>(std::lround(factor * BasisValue(u, x)));
        forward[k][u][x] = v;
        inverse[k][x][u] = v;
      }
  }
}

const RowTables& Rows() {
  static const RowTables tables;
  return tables;
}

FloatBasis::FloatBasis() {
  for (int u = 0; u < 8; ++u)
    for (int x = 0; x < 8; ++x) basis[u][x] = static_cast<float>(BasisValue(u, x));
}

const FloatBasis& Basis() {
  static const FloatBasis basis;
  return basis;
}

}  // namespace transformtables

using namespace transformtables;

namespace {

int Saturate16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

struct ScalarLanes {
  using V = int;
  static V adds(V a, V b) { return Saturate16(a + b); }
  static V subs(V a, V b) { return Saturate16(a - b); }
  static V mulhi(V a, int16_t c) { return (a * c) >> 16; }
  static V srai(V a, int n) { return a >> n; }
};

// One row through a row table: each output is the sum of four pairs of
// products, each pair shifted right by 2, then rounded and shifted.
void RowStage(int16_t* row, const int16_t (*table)[8], int32_t round, int shift) {
  int out[8];
  for (int u = 0; u < 8; ++u) {
    int32_t sum = 0;
    for (int j = 0; j < 4; ++j)
      sum += (row[2 * j] * table[u][2 * j] + row[2 * j + 1] * table[u][2 * j + 1]) >> 2;
    out[u] = Saturate16((sum + round) >> shift);
  }
  for (int u = 0; u < 8; ++u) row[u] = static_cast<int16_t>(out[u]);
}

double gWeights[8] = {1.0, 0, 0, 0, 7.0 / 8.0, 0, 0, 0};

struct WeightsAtLoad {
  WeightsAtLoad() { InitDvWeights(); }
} gWeightsAtLoad;

// t(z) of the 2-4-8 transform: z × tan(π/8), rounded.
int Tan8(int z) { return (z * 27146 + 32768) >> 16; }

}  // namespace

void ForwardDct8x8Scalar(int16_t* block) {
  for (int column = 0; column < 8; ++column) {
    int x[8];
    for (int i = 0; i < 8; ++i) x[i] = block[8 * i + column];
    transformstages::ForwardColumns<ScalarLanes>(x);
    for (int i = 0; i < 8; ++i) block[8 * i + column] = static_cast<int16_t>(x[i]);
  }
  const RowTables& tables = Rows();
  for (int k = 0; k < 8; ++k) RowStage(block + 8 * k, tables.forward[k], kForwardRound, kForwardShift);
}

void InverseDct8x8Scalar(int16_t* block) {
  const RowTables& tables = Rows();
  for (int k = 0; k < 8; ++k) RowStage(block + 8 * k, tables.inverse[k], kInverseRound[k], kInverseShift);
  for (int column = 0; column < 8; ++column) {
    int y[8];
    for (int i = 0; i < 8; ++i) y[i] = block[8 * i + column];
    transformstages::InverseColumns<ScalarLanes>(y);
    for (int i = 0; i < 8; ++i) block[8 * i + column] = static_cast<int16_t>(y[i]);
  }
}

// The single-precision kernels multiply by the orthonormal basis, rows
// then columns, each output accumulated over x in order (as the vector
// twin does four outputs at a time).
void ForwardDctFloat8x8Scalar(float* block) {
  const FloatBasis& b = Basis();
  float rows[64];
  for (int r = 0; r < 8; ++r)
    for (int u = 0; u < 8; ++u) {
      float sum = 0;
      for (int x = 0; x < 8; ++x) sum += block[8 * r + x] * b.basis[u][x];
      rows[8 * r + u] = sum;
    }
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      float sum = 0;
      for (int y = 0; y < 8; ++y) sum += rows[8 * y + u] * b.basis[v][y];
      block[8 * v + u] = sum;
    }
}

void InverseDctFloat8x8Scalar(float* block) {
  const FloatBasis& b = Basis();
  float rows[64];
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 8; ++x) {
      float sum = 0;
      for (int u = 0; u < 8; ++u) sum += block[8 * r + u] * b.basis[u][x];
      rows[8 * r + x] = sum;
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      float sum = 0;
      for (int v = 0; v < 8; ++v) sum += rows[8 * v + x] * b.basis[v][y];
      block[8 * y + x] = sum;
    }
}

int32_t ForwardDct8x8(int16_t* block) {
  if (!block) return kTransformNullBlock;
  (CodecCpu::VectorUnits() ? ForwardDct8x8Vector : ForwardDct8x8Scalar)(block);
  return 0;
}

int32_t InverseDct8x8(int16_t* block) {
  if (!block) return kTransformNullBlock;
  (CodecCpu::VectorUnits() ? InverseDct8x8Vector : InverseDct8x8Scalar)(block);
  return 0;
}

int32_t InverseDct8x8Sparse(int16_t* block, uint64_t present) {
  if (!block) return kTransformNullBlock;
  if (CodecCpu::VectorUnits())
    InverseDct8x8VectorSparse(block, present);
  else
    InverseDct8x8Scalar(block);
  return 0;
}

int32_t ForwardDctFloat8x8(float* block) {
  if (!block) return kTransformNullBlock;
  (CodecCpu::VectorUnits() ? ForwardDctFloat8x8Vector : ForwardDctFloat8x8Scalar)(block);
  return 0;
}

int32_t InverseDctFloat8x8(float* block) {
  if (!block) return kTransformNullBlock;
  (CodecCpu::VectorUnits() ? InverseDctFloat8x8Vector : InverseDctFloat8x8Scalar)(block);
  return 0;
}

int32_t ForwardDct248(int16_t* block) {
  if (!block) return kTransformNullBlock;
  int rows[8][8];
  for (int x = 0; x < 8; ++x) {
    int fields[2][4];
    for (int j = 0; j < 4; ++j) {
      fields[0][j] = block[8 * (2 * j) + x] + block[8 * (2 * j + 1) + x];
      fields[1][j] = block[8 * (2 * j) + x] - block[8 * (2 * j + 1) + x];
    }
    for (int f = 0; f < 2; ++f) {
      const int* v = fields[f];
      rows[4 * f][x] = v[0] + v[1] + v[2] + v[3];
      rows[4 * f + 1][x] = (v[0] - v[3]) + Tan8(v[1] - v[2]);
      rows[4 * f + 2][x] = (v[0] + v[3]) - (v[1] + v[2]);
      rows[4 * f + 3][x] = Tan8(v[0] - v[3]) - (v[1] - v[2]);
    }
  }
  // The 8-point transform of each row; the odd 4-point rows carry
  // cos(π/8) more.
  static const struct Factors {
    int f[2][8][8];
    Factors() {
      const int kScale[2] = {11585, 15137};
      for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 8; ++k)
          for (int x = 0; x < 8; ++x)
            f[s][k][x] = static_cast<int>(std::lround(kScale[s] * (k == 0 ? std::sqrt(0.5) : 1.0) *
                                                      std::cos((2 * x + 1) * k * M_PI / 16)));
    }
  } factors;
  for (int r = 0; r < 8; ++r) {
    const int(*f)[8] = factors.f[r & 1];
    for (int k = 0; k < 8; ++k) {
      int64_t sum = 0;
      for (int x = 0; x < 8; ++x) sum += static_cast<int64_t>(rows[r][x]) * f[k][x];
      block[8 * r + k] = static_cast<int16_t>(Saturate16(static_cast<int>((sum + 32768) >> 16)));
    }
  }
  return 0;
}

namespace transformtables {

// The inverse of ForwardDct248 in double precision: the forward is the
// vertical map V (line-pair sums and differences, then a 4-point transform
// of each field) followed by an orthonormal 8-point DCT across each row at
// the scale of the row's parity. So B = V^-1 · diag(1 / g) · C · D, with D
// the orthonormal basis; V^-1 and the row scales are folded into one 8 x 8
// matrix built once.
Inverse248Tables::Inverse248Tables() {
    const double t = 27146.0 / 65536.0;
    double v[8][8] = {};
    for (int f = 0; f < 2; ++f) {
      // Field f's value j from lines 2j and 2j + 1.
      double field[4][8] = {};
      const double sign = f == 0 ? 1.0 : -1.0;
      for (int j = 0; j < 4; ++j) {
        field[j][2 * j] = 1.0;
        field[j][2 * j + 1] = sign;
      }
      for (int y = 0; y < 8; ++y) {
        const double a = field[0][y], b = field[1][y], c = field[2][y], d = field[3][y];
        v[4 * f][y] = a + b + c + d;
        v[4 * f + 1][y] = (a - d) + t * (b - c);
        v[4 * f + 2][y] = (a + d) - (b + c);
        v[4 * f + 3][y] = t * (a - d) - (b - c);
      }
    }
    // Gauss-Jordan on [V | I].
    double m[8][16] = {};
    for (int r = 0; r < 8; ++r) {
      for (int y = 0; y < 8; ++y) m[r][y] = v[r][y];
      m[r][8 + r] = 1.0;
    }
    for (int c = 0; c < 8; ++c) {
      int pivot = c;
      for (int r = c + 1; r < 8; ++r)
        if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
      for (int k = 0; k < 16; ++k) std::swap(m[c][k], m[pivot][k]);
      const double p = m[c][c];
      for (int k = 0; k < 16; ++k) m[c][k] /= p;
      for (int r = 0; r < 8; ++r) {
        if (r == c) continue;
        const double q = m[r][c];
        for (int k = 0; k < 16; ++k) m[r][k] -= q * m[c][k];
      }
    }
    const double kScale[2] = {11585.0, 15137.0};
    for (int y = 0; y < 8; ++y)
      for (int r = 0; r < 8; ++r) rows[y][r] = static_cast<float>(m[y][8 + r] / (2.0 * kScale[r & 1] / 65536.0));
    for (int k = 0; k < 8; ++k)
      for (int x = 0; x < 8; ++x) basis[k][x] = static_cast<float>(transformtables::Basis().basis[k][x]);
}

const Inverse248Tables& Inverse248() {
  static const Inverse248Tables tables;
  return tables;
}

}  // namespace transformtables

void Inverse248DCTScalar(int16_t* block) {
  const transformtables::Inverse248Tables& tables = transformtables::Inverse248();
  // Both stages with the pixel index innermost, eight lanes at a time.
  float coefficients[8][8];
  for (int i = 0; i < 64; ++i) coefficients[i / 8][i % 8] = block[i];
  float across[8][8] = {};
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k) {
      const float c = coefficients[r][k];
      for (int x = 0; x < 8; ++x) across[r][x] += tables.basis[k][x] * c;
    }
  float out[8][8] = {};
  for (int y = 0; y < 8; ++y)
    for (int r = 0; r < 8; ++r) {
      const float m = tables.rows[y][r];
      for (int x = 0; x < 8; ++x) out[y][x] += m * across[r][x];
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const float sum = out[y][x];
      const float v = sum < -32768.0f ? -32768.0f : (sum > 32767.0f ? 32767.0f : sum);
      block[8 * y + x] = static_cast<int16_t>(v < 0 ? v - 0.5f : v + 0.5f);
    }
}

int32_t Inverse248DCT(int16_t* block) {
  if (!block) return kTransformNullBlock;
  (CodecCpu::VectorUnits() ? Inverse248DCTVector : Inverse248DCTScalar)(block);
  return 0;
}

void InitDvWeights() {
  auto c = [](int m) { return std::cos(m * M_PI / 16); };
  gWeights[0] = 1.0;
  gWeights[1] = c(4) / (4 * c(7) * c(2));
  gWeights[2] = c(4) / (2 * c(6));
  gWeights[3] = 1.0 / (2 * c(5));
  gWeights[4] = 7.0 / 8.0;
  gWeights[5] = c(4) / c(3);
  gWeights[6] = c(4) / c(2);
  gWeights[7] = c(4) / c(1);
}

const double* DvWeights() { return gWeights; }
