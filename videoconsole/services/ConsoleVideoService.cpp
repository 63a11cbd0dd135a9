#include "videoconsole/services/ConsoleVideoService.h"

#include <algorithm>

#include "video/lib/VideoDeviceObjects.h"

namespace Orvanta {

ConsoleVideoConfig::ConsoleVideoConfig() = default;

ConsoleVideoConfig::~ConsoleVideoConfig() = default;

void ConsoleVideoConfig::AddListener(ConsoleVideoConfigListener* listener) {
  if (!listener || std::find(fListeners.begin(), fListeners.end(), listener) != fListeners.end()) return;
  fListeners.push_back(listener);
}

void ConsoleVideoConfig::RemoveListener(ConsoleVideoConfigListener* listener) { std::erase(fListeners, listener); }

std::unique_ptr<FirmwareUpdater> ConsoleVideoService::CreateFirmwareUpdater() const {
  return createFirmwareUpdater ? createFirmwareUpdater() : nullptr;
}

void ConsoleVideoConfig::TellListeners() {
  // A listener may remove itself (or another) while it is told.
  const std::vector<ConsoleVideoConfigListener*> listeners = fListeners;
  for (ConsoleVideoConfigListener* listener : listeners)
    if (std::find(fListeners.begin(), fListeners.end(), listener) != fListeners.end()) listener->ConfigChanged(*this);
}

}  // namespace Orvanta
