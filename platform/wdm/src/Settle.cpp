#include "platform/wdm/settle.h"

#include <algorithm>

#include "platform/wdm/ke.h"

namespace platform::wdm {

void SettleThroughDeadlines(Ticks horizon, int rounds, const std::function<void()>& devices,
                            const std::function<bool()>& idle) {
  const Ticks limit = Clock::Now() + horizon;
  for (int round = 0; round < rounds; ++round) {
    if (devices) devices();
    if (!SettleKernel(true, 20) || (idle && !idle())) continue;
    const Ticks next = std::min(Clock::NextDeadline(), NextTimerDue());
    if (next == kNever || next > limit) return;
    if (next > Clock::Now()) Clock::Advance(next - Clock::Now());
  }
}

}  // namespace platform::wdm
