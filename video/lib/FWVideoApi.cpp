#include "video/lib/FWVideoApi.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "framework/app/Mutex.h"
#include "video/lib/VideoClientModeApiSession.h"

namespace {

Orvanta::Mutex gSessionLock;
std::atomic<Video_ClientModeApiSession*> gSession{nullptr};
std::atomic<uint32_t> gSessionsCreated{0};
std::atomic<uint32_t> gClientVersion{kFWVideoClientVersion};

std::mutex gCallbackLock;
std::set<uint64_t>& Callbacks() {
  static std::set<uint64_t>* callbacks = new std::set<uint64_t>;
  return *callbacks;
}

FWVideoApiStatus* StatusOf(void* block) {
  if (!block) return nullptr;
  uint64_t address;
  std::memcpy(&address, block, sizeof address);
  return reinterpret_cast<FWVideoApiStatus*>(static_cast<uintptr_t>(address));
}

void SetStatus(FWVideoApiStatus* status, uint32_t error) {
  if (!status) return;
  status->error = error;
  status->text[0] = 0;
}

// The session, created and checked when there is none; null (with the
// status set) when none can be had. Called under the session lock.
Video_ClientModeApiSession* Session(FWVideoApiStatus* status) {
  if (Video_ClientModeApiSession* session = gSession.load()) return session;
  auto* session = new Video_ClientModeApiSession;
  gSession.store(session);
  ++gSessionsCreated;
  if (session->Failed()) {
    DestroyFWVideoSession();
    SetStatus(status, kFWVideoStatusNoSession);
    return nullptr;
  }
  const uint32_t answer = session->SendRequest(kFWVideoCallMethodRequest, kFWVideoApiCheckVersion, gClientVersion.load());
  if (answer != 0) {
    DestroyFWVideoSession();
    SetStatus(status, answer);
    return nullptr;
  }
  return session;
}

}  // namespace

uint32_t CallFWVideoApi(uint32_t selector, void* block) {
  zarnvideo::WithMutexLocked lock;
  Video_ClientModeApiSession* session = Session(StatusOf(block));
  if (!session) return 0;
  return session->SendRequest(kFWVideoCallMethodRequest, selector,
                              static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block)));
}

uint32_t RegisterFWVideoClient(FWVideoApiStatus* status, const FWVideoRegistration& registration) {
  zarnvideo::WithMutexLocked lock;
  Video_ClientModeApiSession* session = Session(status);
  if (!session) return 0;
  {
    std::lock_guard<std::mutex> callbacks(gCallbackLock);
    Callbacks().insert(registration.callback);
  }
  FWVideoRegisterBlock block{};
  block.status = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(status));
  block.kind = 1;
  block.callback = registration.callback;
  block.context = registration.context;
  block.reserved = registration.reserved;
  block.gateway = session->GetGatewayEntry();
  return CallFWVideoApi(kFWVideoApiRegisterClient, &block);
}

void DestroyFWVideoSession() {
  Video_ClientModeApiSession* session = nullptr;
  {
    zarnvideo::WithMutexLocked lock;
    session = gSession.exchange(nullptr);
  }
  // Ended outside the lock: a callback still running on its thread may
  // call the interface, which then finds no session, before it returns.
  delete session;
}

namespace zarnvideo {

WithMutexLocked::WithMutexLocked() { gSessionLock.Lock(); }
WithMutexLocked::~WithMutexLocked() { gSessionLock.Unlock(); }

Video_ClientModeApiSession* CurrentFWVideoSession() { return gSession.load(); }
uint32_t FWVideoSessionsCreated() { return gSessionsCreated.load(); }

bool IsRegisteredFWVideoCallback(uint64_t callback) {
  std::lock_guard<std::mutex> lock(gCallbackLock);
  return Callbacks().count(callback) != 0;
}

void SetFWVideoClientVersion(uint32_t version) { gClientVersion = version; }

}  // namespace zarnvideo
