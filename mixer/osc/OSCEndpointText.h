// Host names and endpoints as text and back.
#pragma once

#include "framework/core/UString.h"
#include "mixer/osc/OSCEndpoint.h"

// The first IPv4 address of a host name; false when it cannot be resolved.
bool QRFX_GetHostByName(const UString& hostName, OSCEndpoint& endpoint);
// "<any>" without address, else "a.b.c.d".
UString FormatIPv4(const OSCEndpoint& endpoint);
// "a.b.c.d:port", "<any>" for a missing part.
UString FormatEndpoint(const OSCEndpoint& endpoint);
UString FormatPort(const OSCEndpoint& endpoint);
// `prefix` followed by "a.b.c.d:port"; the endpoint is set only when all
// five numbers were read.
bool ParseEndpoint(const UString& text, const char* prefix, OSCEndpoint& endpoint);
// "IP=" and four numbers (a port may follow).
bool HasManualAddressPrefix(const UString& name);
// "IP=" and all five numbers.
bool IsManualClientName(const UString& name);
