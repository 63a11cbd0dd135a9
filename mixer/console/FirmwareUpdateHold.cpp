#include "mixer/console/FirmwareUpdateHold.h"

#include <utility>
#include <vector>

#include "framework/app/Timer.h"

namespace {

int gHolds = 0;

// Runs the deferred work from the message loop once the last hold has
// ended, so nothing it deletes is still on the stack of the update.
class DeferredWork : public Orvanta::Timer {
 public:
  void TimerFired() override {
    Stop();
    while (!fWork.empty() && gHolds == 0) {
      std::function<void()> next = std::move(fWork.front());
      fWork.erase(fWork.begin());
      if (next) next();
    }
  }
  std::vector<std::function<void()>> fWork;
};

DeferredWork& Work() {
  static DeferredWork* work = new DeferredWork;  // lives as long as the UI thread
  return *work;
}

}  // namespace

FirmwareUpdateHold::FirmwareUpdateHold() { ++gHolds; }

FirmwareUpdateHold::~FirmwareUpdateHold() {
  if (--gHolds > 0 || Work().fWork.empty()) return;
  Work().SetInterval(0);
  Work().Start(true);
}

bool FirmwareUpdateHold::IsHeld() { return gHolds > 0; }

void FirmwareUpdateHold::Defer(std::function<void()> work) {
  if (!work) return;
  if (gHolds > 0) Work().fWork.push_back(std::move(work));
  else work();
}
