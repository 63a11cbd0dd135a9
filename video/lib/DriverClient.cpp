#include "video/lib/DriverClient.h"

#include <algorithm>

#include "video/lib/FWVideoApi.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoDriverClient.h"

DriverClient& DriverClient::Instance() {
  static DriverClient instance;
  return instance;
}

DriverClient::~DriverClient() {
  DestroyFWVideoSession();
  fClients.clear();
}

bool DriverClient::AddClient(VideoDriverClient* client) {
  Orvanta::GlobalMutex::WithLock lock;
  // An id kept from a client that left between its removal and its
  // unregistering is still the process's: it is not registered twice.
  if (fClients.empty() && fClientID == 0) {
    FWVideoRegistration registration{
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&DriverClient::DispatchNotification)),
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)), 0};
    FWVideoApiStatus status{};
    fClientID = RegisterFWVideoClient(&status, registration);
    if (status.error != 0) fClientID = 0;
  }
  if (fClientID == 0) return false;
  fClients.push_back(client);
  return true;
}

void DriverClient::RemoveClient(VideoDriverClient* client) {
  Orvanta::GlobalMutex::WithLock lock;
  auto it = std::find(fClients.begin(), fClients.end(), client);
  if (it != fClients.end()) fClients.erase(it);
}

void DriverClient::UnregisterIfUnused() {
  Orvanta::GlobalMutex::WithLock lock;
  if (!fClients.empty() || fClientID == 0) return;
  FWVideoApiStatus status{};
  FWVideoIdBlock block{static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&status)), fClientID};
  CallFWVideoApi(kFWVideoApiUnregisterClient, &block);
  fClientID = 0;
}

void DriverClient::DispatchNotification(void* context, uint32_t code, uint32_t node, uint32_t a, uint32_t b) {
  auto* self = static_cast<DriverClient*>(context);
  if (self != &Instance()) return;
  Orvanta::GlobalMutex::WithLock lock;
  // By index: a client may leave the list from its own handler.
  for (size_t i = 0; i < self->fClients.size(); ++i) {
    try {
      self->fClients[i]->HandleNotification(code, node, a, b);
    } catch (...) {
    }
  }
}
