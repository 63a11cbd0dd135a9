#include "clientapi/common/ApiDispatcher.h"

#include "clientapi/common/ClientModeApiSession.h"
#include "clientapi/common/ParamBlockWriter.h"

namespace clientapi {

namespace {

void SetStatus(StatusBlock* status, uint32_t code) {
  if (!status) return;
  status->text[0] = '\0';
  status->code = code;
}

class Guard {
 public:
  explicit Guard(ApiDispatcher& dispatcher) : fDispatcher(dispatcher) { fDispatcher.Lock(); }
  ~Guard() { fDispatcher.Unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  ApiDispatcher& fDispatcher;
};

}  // namespace

ApiDispatcher::ApiDispatcher(SessionFactory factory, uint32_t apiVersion)
    : fFactory(std::move(factory)), fApiVersion(apiVersion) {}

ApiDispatcher::~ApiDispatcher() {
  fSession.reset();
  fRetired.clear();
}

void ApiDispatcher::Lock() {
  fMutex.lock();
  ++fDepth;
}

void ApiDispatcher::Unlock() {
  std::vector<std::unique_ptr<ClientModeApiSession>> retired;
  if (--fDepth == 0) retired.swap(fRetired);
  fMutex.unlock();
  // Joining a session's thread never happens with the lock held.
  retired.clear();
}

void ApiDispatcher::Retire() {
  if (fSession) fRetired.push_back(std::move(fSession));
}

void ApiDispatcher::Disable(bool disable) {
  Guard guard(*this);
  fEnabled = !disable;
}

bool ApiDispatcher::IsEnabled() {
  Guard guard(*this);
  return fEnabled;
}

bool ApiDispatcher::HasSession() {
  Guard guard(*this);
  return fSession != nullptr;
}

bool ApiDispatcher::SessionReceivesNotifications() {
  Guard guard(*this);
  return fSession && fSession->HasRing();
}

bool ApiDispatcher::SessionHasPendingNotifications() {
  Guard guard(*this);
  return fSession && fSession->NotificationsPending();
}

void ApiDispatcher::DiscardPendingNotifications() {
  Guard guard(*this);
  if (fSession) fSession->DiscardPendingNotifications();
}

void ApiDispatcher::SetCallObserver(CallObserver observer) {
  Guard guard(*this);
  fObserver = std::move(observer);
}

void ApiDispatcher::SetCallAnswerer(CallAnswerer answerer) {
  Guard guard(*this);
  fAnswerer = std::move(answerer);
}

void ApiDispatcher::DestroySession() {
  Guard guard(*this);
  Retire();
}

bool ApiDispatcher::EnsureSession(StatusBlock* status) {
  Guard guard(*this);
  if (fSession) return true;
  fSession = fFactory();
  if (!fSession || fSession->IsNotAttached()) {
    Retire();
    SetStatus(status, kNoDriverCode);
    return false;
  }
  uint32_t answer = 0;
  if (!fSession->CallApi(0, fApiVersion, 0, &answer)) answer = kRequestFailedCode;
  if (answer != 0) {
    // Refused: the next call opens a new session and checks again.
    Retire();
    SetStatus(status, answer);
    return false;
  }
  return true;
}

uint32_t ApiDispatcher::Call(uint32_t opcode, void* block, uint32_t size) {
  Guard guard(*this);
  if (!fEnabled) return 0;
  StatusBlock* status = block ? StatusOfBlock(block) : nullptr;
  if (!EnsureSession(status)) return 0;
  if (fObserver) fObserver(opcode, block, size);
  uint32_t result = 0;
  if (fAnswerer && fAnswerer(opcode, block, size, &result)) {
    if (status) status->text[sizeof(status->text) - 1] = '\0';
    return result;
  }
  const uint64_t address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block));
  if (!fSession->CallApi(opcode, address, size, &result)) {
    // A failed request must not read as success.
    SetStatus(status, kRequestFailedCode);
    return 0;
  }
  // The driver's text is used as a C string: make sure it ends.
  if (status) status->text[sizeof(status->text) - 1] = '\0';
  return result;
}

}  // namespace clientapi
