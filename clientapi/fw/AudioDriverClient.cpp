#include "clientapi/fw/AudioDriverClient.h"

#include <algorithm>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/DriverListener.h"
#include "clientapi/fw/FWCnslException.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"

namespace zarnfw {

namespace {
constexpr const char* kSourceFile = "configclasses";
}

// The dispatcher is made first so that it outlives the process's client,
// whose destructor still uses it at exit.
AudioDriverClient::AudioDriverClient() { Dispatcher(); }

AudioDriverClient::~AudioDriverClient() { DestroyApiSession(); }

AudioDriverClient& AudioDriverClient::Instance() {
  static AudioDriverClient client;
  return client;
}

void AudioDriverClient::AddListener(DriverListener* listener, uint32_t kind) {
  WithMutexLocked lock(*this);
  if (fListeners.empty()) {
    FWCnslException record(kSourceFile, __LINE__);
    const ClientTarget target{clientapi::CallbackWord(&AudioDriverClient::NotificationCallback),
                              clientapi::ContextWord(this), 0};
    fClientId = RegisterClient(record.Status(), kind, target);
    try {
      ThrowIfDriverError(record);
    } catch (...) {
      // The caller learns of the failure; the listener stays out.
      fClientId = 0;
      throw;
    }
  }
  fListeners.push_back(listener);
}

void AudioDriverClient::RemoveListener(DriverListener* listener) {
  WithMutexLocked lock(*this);
  auto it = std::find(fListeners.begin(), fListeners.end(), listener);
  if (it == fListeners.end()) return;
  fListeners.erase(it);
  if (fListeners.empty()) {
    FWCnslException record(kSourceFile, __LINE__);
    UnregisterClient(record.Status(), fClientId);
    fClientId = 0;
    ThrowIfDriverError(record);
  }
}

uint32_t AudioDriverClient::ClientId() {
  WithMutexLocked lock(*this);
  return fClientId;
}

size_t AudioDriverClient::ListenerCount() {
  WithMutexLocked lock(*this);
  return fListeners.size();
}

void AudioDriverClient::NotificationCallback(uint64_t context, uint32_t bits, uint32_t value1, uint32_t value2) {
  auto* client = reinterpret_cast<AudioDriverClient*>(static_cast<uintptr_t>(context));
  if (client) client->OnDriverEvent(bits, value1, value2);
}

void AudioDriverClient::OnDriverEvent(uint32_t bits, uint32_t value1, uint32_t value2) {
  WithMutexLocked lock(*this);
  for (DriverListener* listener : fListeners) listener->OnDriverEvent(bits, value1, value2);
}

}  // namespace zarnfw
