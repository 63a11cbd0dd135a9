#include "videoconsole/services/ConsoleVideoService.h"

#include <algorithm>

#include "framework/app/Timer.h"

namespace Orvanta {

class ConsoleVideoConfig::PollTimer : public Timer {
 public:
  explicit PollTimer(ConsoleVideoConfig& config) : fConfig(config) {}
  void TimerFired() override { fConfig.Poll(); }

 private:
  ConsoleVideoConfig& fConfig;
};

ConsoleVideoConfig::ConsoleVideoConfig() = default;

ConsoleVideoConfig::~ConsoleVideoConfig() {
  if (fPoll) fPoll->Stop();
}

void ConsoleVideoConfig::AddListener(ConsoleVideoConfigListener* listener) {
  if (!listener || std::find(fListeners.begin(), fListeners.end(), listener) != fListeners.end()) return;
  fListeners.push_back(listener);
  if (!fPoll) {
    fPoll = std::make_unique<PollTimer>(*this);
    fPoll->SetInterval(kPollSeconds);
  }
  if (fListeners.size() == 1) fPoll->Start(false);
}

void ConsoleVideoConfig::RemoveListener(ConsoleVideoConfigListener* listener) {
  std::erase(fListeners, listener);
  if (fListeners.empty() && fPoll) fPoll->Stop();
}

void ConsoleVideoConfig::Poll() {
  if (!Update()) return;
  // A listener may remove itself (or another) while it is told.
  const std::vector<ConsoleVideoConfigListener*> listeners = fListeners;
  for (ConsoleVideoConfigListener* listener : listeners)
    if (std::find(fListeners.begin(), fListeners.end(), listener) != fListeners.end()) listener->ConfigChanged(*this);
}

}  // namespace Orvanta
