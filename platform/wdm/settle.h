// How a program that boots a machine of its own waits for its devices:
// the machine's work runs, and the manual clock moves on to each deadline
// as it comes due.
#pragma once

#include <functional>

#include "platform/win32/clock.h"

namespace platform::wdm {

// Each round runs `devices` (the buses' own settling) and then settles the
// kernel; only once that work stands still, and `idle` agrees, does the
// clock move to the next deadline, so a device's answer that a busy
// computer delays never finds its time-out passed. Ends when no deadline
// falls within `horizon` of the start, or after `rounds` rounds.
void SettleThroughDeadlines(Ticks horizon, int rounds, const std::function<void()>& devices = {},
                            const std::function<bool()>& idle = {});

}  // namespace platform::wdm
