// The check every received datagram passes before the OSC library walks it.
// The library trusts the sizes a datagram gives: a bundle element of size
// -4 makes it loop for ever, a blob longer than the datagram is read past
// its end. Any sender on the network can send such bytes, so a datagram is
// walked once here with every size checked against what is really there.
#pragma once

#include <cstddef>

// True when `bytes` is one well-formed OSC packet of exactly `size` bytes:
// a message (an address starting with '/', an optional type-tag string
// starting with ',', and the arguments the tags announce) or a bundle
// ("#bundle", a time tag, then elements whose sizes are positive, multiples
// of 4 and inside the bundle, each a well-formed packet). Strings end with
// a zero byte and are padded with zeros to a multiple of 4; bundles nest
// at most kOSCMaxBundleDepth deep.
bool OSCDatagramIsWellFormed(const char* bytes, size_t size);

inline constexpr int kOSCMaxBundleDepth = 8;
