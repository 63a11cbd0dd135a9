// The codec's block transforms, in place on one block of 64 values stored
// row by row: the fixed-point forward and inverse 8 × 8 DCTs (16-bit
// values), their single-precision forms, the forward 2-4-8 DCT of the SD
// encoder and the DV weighting factors. Coefficients are those of the
// orthonormal two-dimensional DCT-II: the DC term is the sum of the 64
// samples divided by 8.
//
// The fixed-point kernels take samples of up to nine bits and a sign
// (-511 ... 511) forward and coefficients of up to twelve bits inverse;
// beyond that their 16-bit stages saturate instead of wrapping. Each entry
// answers kTransformNullBlock for a null block and touches nothing, else 0.
#pragma once

#include <cstdint>

constexpr int32_t kTransformNullBlock = -8;

int32_t ForwardDct8x8(int16_t* block);
int32_t ForwardDctFloat8x8(float* block);
int32_t InverseDct8x8(int16_t* block);
// InverseDct8x8 of a block whose AC coefficients other than zero lie only
// at natural positions whose bit is set in `present` (bit p for position p;
// extra bits are allowed, the DC is always taken): the rows and columns of
// zeros are not worked through, the result is the same.
int32_t InverseDct8x8Sparse(int16_t* block, uint64_t present);
int32_t InverseDctFloat8x8(float* block);
// IEC 61834's 2-4-8 DCT: the sums and differences of line pairs, a
// 4-point transform down and an 8-point transform across (rows 0-3 from the
// sums, 4-7 from the differences, as the 2-4-8 scan expects). Plain code
// only: it serves the SD blocks in 2-4-8 mode.
int32_t ForwardDct248(int16_t* block);
// Its inverse, for the decoder: coefficients in, samples (rounded to the
// nearest integer, saturated to 16 bits) out, in single precision; the
// vector twin takes the same steps four lanes at a time.
int32_t Inverse248DCT(int16_t* block);
void Inverse248DCTScalar(int16_t* block);
void Inverse248DCTVector(int16_t* block);

// The DV weighting factors w(0) ... w(7) (w(0) = 1, w(4) = 7/8); filled by
// InitDvWeights, which runs when the library loads.
void InitDvWeights();
const double* DvWeights();

// The plain and vector twins of the 8 × 8 kernels (the entries pick the
// vector ones when CodecCpu::VectorUnits()); the fixed-point twins give the
// same values.
void ForwardDct8x8Scalar(int16_t* block);
void ForwardDct8x8Vector(int16_t* block);
void InverseDct8x8Scalar(int16_t* block);
void InverseDct8x8Vector(int16_t* block);
void InverseDct8x8VectorSparse(int16_t* block, uint64_t present);
void ForwardDctFloat8x8Scalar(float* block);
void ForwardDctFloat8x8Vector(float* block);
void InverseDctFloat8x8Scalar(float* block);
void InverseDctFloat8x8Vector(float* block);
