// The dispatcher of one driver's numbered API: one process-wide recursive
// lock, an enable flag and the one session. The session is created on the
// first call, its API version checked once, and every call is serialised on
// the lock for the whole exchange with the driver. A session that goes away
// is deleted only after the outermost holder has left the lock, so that a
// notification callback waiting for the lock can finish and the thread be
// joined.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "drivers/interface/shell/ControlProtocol.h"

namespace clientapi {

class ClientModeApiSession;

// Codes the dispatcher itself writes into a caller's StatusBlock.
constexpr uint32_t kNoDriverCode = 15;
// The request itself failed (for example the device went away during the
// session), so the driver could not report anything.
constexpr uint32_t kRequestFailedCode = 18;

class ApiDispatcher {
 public:
  using SessionFactory = std::function<std::unique_ptr<ClientModeApiSession>()>;
  // Test seam: every call that reaches a session, before it is sent.
  using CallObserver = std::function<void(uint32_t opcode, const void* block, uint32_t size)>;
  // Test seam: a call a test answers in the driver's place, after the
  // observer has seen it. True when it answered: the block's StatusBlock
  // carries the outcome and *result the driver's result; the call does not
  // reach the driver.
  using CallAnswerer = std::function<bool(uint32_t opcode, void* block, uint32_t size, uint32_t* result)>;

  ApiDispatcher(SessionFactory factory, uint32_t apiVersion);
  ~ApiDispatcher();
  ApiDispatcher(const ApiDispatcher&) = delete;
  ApiDispatcher& operator=(const ApiDispatcher&) = delete;

  // The driver's result, or 0 when the call did not reach the driver; the
  // caller's StatusBlock carries the outcome.
  uint32_t Call(uint32_t opcode, void* block, uint32_t size);
  void Disable(bool disable);
  bool IsEnabled();
  // Deletes the session (after the lock is left) and clears the pointer.
  void DestroySession();
  // With the lock held: makes sure a checked session exists; on failure the
  // StatusBlock gets code 15 or the version answer and false is answered.
  bool EnsureSession(StatusBlock* status);
  bool HasSession();
  // Whether the session's notification thread drains a usable ring.
  bool SessionReceivesNotifications();
  // Whether records wait in the session's ring or one is being dispatched.
  bool SessionHasPendingNotifications();
  // Asks the session's notification thread to drop the records waiting in
  // its ring; nothing when there is no session.
  void DiscardPendingNotifications();
  void SetCallObserver(CallObserver observer);
  void SetCallAnswerer(CallAnswerer answerer);

  void Lock();
  void Unlock();

 private:
  void Retire();

  std::recursive_mutex fMutex;
  int fDepth = 0;
  bool fEnabled = true;
  SessionFactory fFactory;
  uint32_t fApiVersion;
  std::unique_ptr<ClientModeApiSession> fSession;
  std::vector<std::unique_ptr<ClientModeApiSession>> fRetired;
  CallObserver fObserver;
  CallAnswerer fAnswerer;
};

}  // namespace clientapi
