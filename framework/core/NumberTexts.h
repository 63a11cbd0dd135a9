// Conversions between numbers, four-character codes, byte data and UString.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class UString;

namespace Orvanta {

// The code's four bytes, most significant first, up to the first zero byte,
// one unit per byte ('XSET' gives "XSET", 0 gives an empty text).
UString OSTypeToUString(uint32_t code);
// The low 8 bits of the first four units, the first as the most significant
// byte; units missing from a shorter text count as 0.
uint32_t UStringToOSType(const UString& text);
// Decimal digits, a minus sign for negative values.
UString IntToUString(int32_t value);
// The decimal text when `decimal` is true, else the value's 32 bits in
// lower-case hexadecimal without prefix or leading zeros (255 gives "ff",
// -1 "ffffffff").
UString IntToUString(int32_t value, bool decimal);
// Leading white space, an optional sign, decimal digits up to the first
// non-digit; 0 when the text begins with no number. Values beyond the 32-bit
// range give the nearest 32-bit limit.
int32_t UStringToInt(const UString& text);
// A whole value without decimals ("2"), any other with six ("0.500000").
UString DoubleToUString(double value);
// Reads pairs of hexadecimal digits (other units are skipped) into at most
// `bufferSize` bytes; answers the bytes written. A lone last digit is dropped.
size_t HexTextToBytes(const UString& text, void* buffer, size_t bufferSize);
// Decodes a byte string holding UTF-8.
UString Utf8StringToUString(const std::string& bytes);

}  // namespace Orvanta
