// Which threads still run the routines they were started at, and whose
// calls made them: what a host asks to learn whether a module it unloads
// left a thread behind.
#pragma once

#include <vector>

#include "platform/win32/threads.h"

namespace platform {

// For each thread CreateThread started that still runs its start routine
// (created suspended ones included), in no order: the routine's address,
// then the return addresses of the calls that were running when the thread
// was created, innermost first.
std::vector<std::vector<const void*>> RunningThreadOrigins();

}  // namespace platform
