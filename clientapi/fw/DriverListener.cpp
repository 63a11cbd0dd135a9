#include "clientapi/fw/DriverListener.h"

#include "clientapi/fw/AudioDriverClient.h"
#include "clientapi/fw/DriverMessages.h"
#include "clientapi/fw/FWCnslException.h"

namespace zarnfw {

namespace {
constexpr const char* kSourceFile = "configclasses";
}

DriverListener::DriverListener(uint32_t kind) : fClient(&AudioDriverClient::Instance()) { Register(kind, false); }

DriverListener::DriverListener(uint32_t kind, Quiet) : fClient(&AudioDriverClient::Instance()) {
  Register(kind, true);
}

DriverListener::DriverListener(const ClientTarget& target, bool second)
    : fTarget(target), fClient(&AudioDriverClient::Instance()) {
  Register(second ? 2 : 1, false);
}

DriverListener::DriverListener(const ClientTarget& target, bool second, Quiet)
    : fTarget(target), fClient(&AudioDriverClient::Instance()) {
  Register(second ? 2 : 1, true);
}

void DriverListener::Register(uint32_t kind, bool quiet) {
  try {
    fClient->AddListener(this, kind);
    fClientId = fClient->ClientId();
  } catch (const FWCnslError& error) {
    if (quiet) return;
    error.Show();
    throw;
  } catch (const FWCnslException& exception) {
    if (quiet) return;
    ShowDriverException(exception);
    throw;
  } catch (...) {
    if (quiet) return;
    FWCnslError{kSourceFile, static_cast<uint32_t>(__LINE__), 0}.Show();
    throw;
  }
}

DriverListener::~DriverListener() {
  try {
    fClient->RemoveListener(this);
  } catch (...) {
    // A destructor reports nothing; the registration is gone either way.
  }
  fClientId = 0;
}

void DriverListener::OnDriverEvent(uint32_t bits, uint32_t value1, uint32_t value2) {
  // Runs under the client lock (the fan-out holds it).
  if (fTarget.callback && static_cast<uint32_t>(fTarget.context) != 0) {
    reinterpret_cast<DriverListenerCallback>(static_cast<uintptr_t>(fTarget.callback))(fTarget.context, bits, value1,
                                                                                      value2);
    return;
  }
  fBits |= bits;
  fPending = 1;
}

bool DriverListener::TakeEventFlag() {
  AudioDriverClient::WithMutexLocked lock(*fClient);
  const bool pending = fPending != 0;
  fPending = 0;
  return pending;
}

uint32_t DriverListener::TakeEventBits() {
  AudioDriverClient::WithMutexLocked lock(*fClient);
  const uint32_t bits = fBits;
  fBits = 0;
  return bits;
}

}  // namespace zarnfw
