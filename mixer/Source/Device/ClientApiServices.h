// The interface driver client API's error record as the core devices use it:
// every numbered operation a core device issues carries a CnslException (the
// 84-byte StatusBlock the driver fills, then the caller's source file and
// line), and ThrowIfApiError throws a copy of it when its code is set.
#pragma once

#include "clientapi/fw/FWCnslException.h"

using zarnfw::CnslException;
