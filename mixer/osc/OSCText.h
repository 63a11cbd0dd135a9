// Text at the OSC wire: addresses and string arguments are 7-bit, every
// other character becomes a space; received bytes are read with the Mac code
// page.
#pragma once

#include <string>

#include "framework/core/UString.h"

std::string OSCTo7Bit(const UString& text);
UString OSCFromBytes(const char* bytes, size_t count);
inline UString OSCFromBytes(const std::string& bytes) { return OSCFromBytes(bytes.data(), bytes.size()); }
