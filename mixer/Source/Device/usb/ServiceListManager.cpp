#include "mixer/Source/Device/usb/ServiceListManager.h"

#include <algorithm>
#include <cstdlib>

#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/ServicePnPListener.h"
#include "platform/ui/timers.h"

namespace {

ServiceListManager* gManager = nullptr;
bool gExitHookSet = false;

uint32_t CountServices() {
  PennaplexServiceFactory factory;
  factory.EnumerateServices();
  return factory.Count();
}

void CALLBACK ServiceListTimerProc(HWND, UINT, UINT_PTR, DWORD) { ServiceListManager::Get().PollServices(); }

}  // namespace

ServiceListManager::ServiceListManager() : fLastCount(CountServices()) {}

ServiceListManager::~ServiceListManager() { StopTimer(); }

ServiceListManager& ServiceListManager::Get() {
  if (!gManager) {
    gManager = new ServiceListManager;
    if (!gExitHookSet) {
      gExitHookSet = true;
      std::atexit(&ServiceListManager::Clear);
    }
  }
  return *gManager;
}

ServiceListManager* ServiceListManager::Existing() { return gManager; }

void ServiceListManager::Clear() {
  ServiceListManager* manager = gManager;
  gManager = nullptr;
  delete manager;
}

void ServiceListManager::AddListener(ServicePnPListener* listener) {
  if (!listener || std::find(fListeners.begin(), fListeners.end(), listener) != fListeners.end()) return;
  fListeners.push_back(listener);
  if (fTimerID == 0) StartTimer();
}

void ServiceListManager::RemoveListener(ServicePnPListener* listener) {
  auto it = std::find(fListeners.begin(), fListeners.end(), listener);
  if (it == fListeners.end()) return;
  fListeners.erase(it);
  if (fListeners.empty()) StopTimer();
}

void ServiceListManager::StartTimer() {
  if (fTimerID != 0 || fListeners.empty()) return;
  fTimerID = SetTimer(nullptr, 0, kPollMs, &ServiceListTimerProc);
}

void ServiceListManager::StopTimer() {
  if (fTimerID == 0) return;
  KillTimer(nullptr, fTimerID);
  fTimerID = 0;
}

void ServiceListManager::PollServices() {
  // A poll that arrives after the last listener left does nothing.
  if (fTimerID == 0) return;
  StopTimer();
  // A failed enumeration counts as no services.
  const uint32_t count = CountServices();
  if (count != fLastCount) {
    // A copy, so that a listener may add or remove listeners while told.
    const std::vector<ServicePnPListener*> listeners = fListeners;
    for (ServicePnPListener* listener : listeners) listener->OnServiceCountChanged(count);
  }
  fLastCount = count;
  StartTimer();
}
