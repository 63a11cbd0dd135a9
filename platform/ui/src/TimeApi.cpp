#include <map>
#include <mutex>

#include "platform/ui/timeapi.h"

namespace {

struct Periods {
  std::mutex lock;
  std::map<UINT, int> active;
  int total = 0;
};

Periods& P() {
  static Periods* periods = new Periods;  // used by objects destroyed at exit
  return *periods;
}

}  // namespace

MMRESULT timeBeginPeriod(UINT period) {
  if (period == 0) return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> lock(P().lock);
  ++P().active[period];
  ++P().total;
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
  std::lock_guard<std::mutex> lock(P().lock);
  auto it = P().active.find(period);
  if (it == P().active.end()) return TIMERR_NOCANDO;
  if (--it->second == 0) P().active.erase(it);
  --P().total;
  return TIMERR_NOERROR;
}

namespace platform::ui {
int ActiveTimerPeriodRequests() {
  std::lock_guard<std::mutex> lock(P().lock);
  return P().total;
}
}  // namespace platform::ui
