#include "framework/app/WithMinTimerResolution.h"

#include "platform/ui/timeapi.h"

namespace Orvanta {

WithMinTimerResolution::WithMinTimerResolution() { timeBeginPeriod(1); }
WithMinTimerResolution::~WithMinTimerResolution() { timeEndPeriod(1); }

}  // namespace Orvanta
