#include "mixer/console/USBHostRouting.h"

namespace usb_routing {

namespace {
bool In(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
int32_t ClampTap(int32_t tap) { return tap < 0 || tap > 2 ? kPostCompressor : tap; }
}  // namespace

int32_t EncodeHostRoutingPXI(int32_t source, int32_t tap) {
  tap = ClampTap(tap);
  if (In(source, 2, 5)) return source + 4 * tap;
  if (In(source, 14, 23)) return source;
  if (In(source, 30, 35)) return tap == kPostEQ ? source - 6 : source;
  if (In(source, 256, 257)) return source + 2 * tap;
  return 2;
}

void DecodeHostRoutingPXI(int32_t code, int32_t* source, int32_t* tap) {
  if (In(code, 2, 5)) *source = code, *tap = 0;
  else if (In(code, 6, 9)) *source = code - 4, *tap = 1;
  else if (In(code, 10, 13)) *source = code - 8, *tap = 2;
  else if (In(code, 14, 23)) *source = code, *tap = 0;
  else if (In(code, 24, 29)) *source = code + 6, *tap = 1;
  else if (In(code, 30, 35)) *source = code, *tap = 2;
  else if (In(code, 256, 257)) *source = code, *tap = 0;
  else if (In(code, 258, 259)) *source = code - 2, *tap = 1;
  else if (In(code, 260, 261)) *source = code - 4, *tap = 2;
}

bool IsMixSourcePXI(int32_t source) { return In(source, 14, 23); }
bool SetPreEffectsAllowedPXI(int32_t source) { return In(source, 2, 5); }

int32_t EncodeHostRoutingPXII(int32_t source, int32_t tap) {
  tap = ClampTap(tap);
  if (In(source, 8, 11)) return source + 4 * tap;
  if (In(source, 20, 27)) return source;
  if (In(source, 40, 45)) return source - 12 + 6 * tap;
  if (In(source, 256, 257)) return source + 2 * tap;
  return 8;
}

void DecodeHostRoutingPXII(int32_t code, int32_t* source, int32_t* tap) {
  if (In(code, 8, 11)) *source = code, *tap = 0;
  else if (In(code, 12, 15)) *source = code - 4, *tap = 1;
  else if (In(code, 16, 19)) *source = code - 8, *tap = 2;
  else if (In(code, 20, 27)) *source = code, *tap = 0;
  else if (In(code, 28, 33)) *source = code + 12, *tap = 0;
  else if (In(code, 34, 39)) *source = code + 6, *tap = 1;
  else if (In(code, 40, 45)) *source = code, *tap = 2;
  else if (In(code, 256, 257)) *source = code, *tap = 0;
  else if (In(code, 258, 259)) *source = code - 2, *tap = 1;
  else if (In(code, 260, 261)) *source = code - 4, *tap = 2;
}

bool IsMixSourcePXII(int32_t source) { return In(source, 20, 27); }
bool HasPreEffectsPXII(int32_t source) { return In(source, 8, 11) || In(source, 40, 45) || In(source, 256, 257); }
bool SetPreEffectsAllowedPXII(int32_t source) { return HasPreEffectsPXII(source); }

}  // namespace usb_routing
