// Number texts of the Value formatters: printf of one number into a buffer
// as large as the text needs (a huge number from the hardware or OSC gives
// its whole text, never an overrun), turned into a UString through the
// Macintosh code page.
#pragma once

#include <cstdint>

class UString;

UString FormatNumberText(const char* format, double v);
UString FormatIntegerText(const char* format, int v);

// x truncated toward zero to an int, saturating at the int range; NaN gives
// 0. Numbers from the hardware or OSC may lie anywhere, and a plain
// conversion of an out-of-range double is undefined.
int ClampedInt(double x);
// The same for unsigned 32-bit numbers: negatives and NaN give 0.
uint32_t ClampedUnsigned(double x);
