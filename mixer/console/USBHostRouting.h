// The routing codes of the channels the USB interfaces send to the
// computer (kHostInputAssign): a source (an input, a mix side, an output or
// the focused channel) and a tap (0 PreEffects, 1 PostEQ, 2 PostCompressor)
// packed into one number, per model. Decoding a code that is not the
// model's leaves source and tap as they were.
#pragma once

#include <cstdint>

namespace usb_routing {

enum Tap : int32_t { kPreEffects = 0, kPostEQ = 1, kPostCompressor = 2 };

// The first USB interface (type 17).
int32_t EncodeHostRoutingPXI(int32_t source, int32_t tap);
void DecodeHostRoutingPXI(int32_t code, int32_t* source, int32_t* tap);
bool IsMixSourcePXI(int32_t source);
// PreEffects is a tap of the inputs only.
bool SetPreEffectsAllowedPXI(int32_t source);

// The second USB interface (type 23).
int32_t EncodeHostRoutingPXII(int32_t source, int32_t tap);
void DecodeHostRoutingPXII(int32_t code, int32_t* source, int32_t* tap);
bool IsMixSourcePXII(int32_t source);
bool HasPreEffectsPXII(int32_t source);
bool SetPreEffectsAllowedPXII(int32_t source);

}  // namespace usb_routing
