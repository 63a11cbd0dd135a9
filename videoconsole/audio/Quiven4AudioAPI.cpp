#include "videoconsole/audio/Quiven4AudioAPI.h"

#include <algorithm>

namespace Orvanta {

Quiven4AudioAPI::Listener::~Listener() {
  if (fAPI) fAPI->RemoveListener(this);
}

Quiven4AudioAPI::~Quiven4AudioAPI() {
  // Listeners outliving the API must not call back into it.
  for (Listener* listener : fListeners) listener->fAPI = nullptr;
}

bool Quiven4AudioAPI::GetVersionString(uint32_t, UString&) { return false; }

void Quiven4AudioAPI::EnableNotifications(size_t) {}

void Quiven4AudioAPI::AddListener(Listener* listener) {
  if (!listener) return;
  fListeners.push_back(listener);
  listener->fAPI = this;
  EnableNotifications(fListeners.size());
}

void Quiven4AudioAPI::RemoveListener(Listener* listener) {
  std::erase(fListeners, listener);
  if (listener && listener->fAPI == this) listener->fAPI = nullptr;
  EnableNotifications(fListeners.size());
}

void Quiven4AudioAPI::TellListeners() {
  const std::vector<Listener*> listeners = fListeners;
  for (Listener* listener : listeners)
    if (std::find(fListeners.begin(), fListeners.end(), listener) != fListeners.end()) listener->SettingsChanged();
}

}  // namespace Orvanta
