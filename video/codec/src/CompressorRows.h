// The plain row routines the Compressor's converters share with their
// vector twins: pixels [first, width) of one row.
#pragma once

#include <cstdint>

#include "video/codec/PixelConversion.h"

void Convert2vuyRowScalar(const RgbToYuvMatrix& m, const uint8_t* source, uint8_t* destination, int first,
                          int width);
void ConvertV210RowPlain(const RgbToYuvMatrix& m, const uint8_t* source, uint8_t* destination, int first,
                         int width);
