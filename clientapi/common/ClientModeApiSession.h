// The user-mode end of a driver's control protocol: opens the control
// device, attaches with its ClientBlock, sends numbered calls, and runs the
// notification thread that drains the NotificationRing the driver maps into
// the process. The interface driver's and the PCI card driver's sessions are
// this class over their own control device names.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "drivers/interface/shell/ControlProtocol.h"
#include "platform/win32/types.h"

namespace clientapi {

class ClientModeApiSession {
 public:
  // Opens "\\.\<deviceName>". The session attaches in Start, which the
  // most-derived class calls at the end of its constructor. Never fails:
  // IsClosed tells whether the attach completed.
  explicit ClientModeApiSession(const char16_t* deviceName);
  // Stops the notification thread (signalled, then joined without a
  // time-out), detaches and closes the device.
  virtual ~ClientModeApiSession();
  ClientModeApiSession(const ClientModeApiSession&) = delete;
  ClientModeApiSession& operator=(const ClientModeApiSession&) = delete;

  // True when the session is not attached.
  virtual bool IsClosed() const;
  bool IsNotAttached() const { return IsClosed(); }
  // One notification record: its kind and inline payload.
  virtual void Dispatch(uint32_t kind, const uint8_t* payload) = 0;

  // Sends request n (1 attach, 2 detach, 3 call) with a MethodRequest
  // carrying the ClientBlock address, the argument and the selector. False
  // (result 0) when there is no device or the request itself failed.
  // `size` is the ParamBlock's size; it is not sent.
  bool SendControlRequest(uint32_t n, uint32_t selector, uint64_t argument, uint32_t size, uint32_t* result);
  // ApiCall for numbered operation `opcode`; for operation 0 the argument is
  // the client's API version instead of a ParamBlock address.
  bool CallApi(uint32_t opcode, uint64_t argument, uint32_t size, uint32_t* result) {
    return SendControlRequest(3, opcode, argument, size, result);
  }

  const ClientBlock& Block() const { return fBlock; }
  // Whether the attached session receives notifications (its ring is usable).
  bool HasRing() const { return fRingUsable.load(); }
  // True while the ring holds records the thread has not finished
  // dispatching (the read index moves past a record once its dispatch
  // returns).
  bool NotificationsPending() const;
  // Asks the notification thread to drop the records waiting now: the read
  // index jumps to where the write index stands at the request. A client
  // that stopped its audio asks it, so that no buffer record queued before
  // the stop reaches it afterwards; records posted after the request are
  // delivered as ever.
  void DiscardPendingNotifications();
  // The thread running the notification loop (0 when none).
  DWORD NotificationThreadId() const { return fThreadId; }

 protected:
  // Stops the thread and detaches; idempotent. The most-derived class calls
  // it first in its destructor so that no record is dispatched into a
  // half-destroyed object.
  void Close();
  // Starts the notification thread and attaches, waiting up to 1000 ms
  // (machine clock) for the thread's attach. The thread dispatches records
  // through the virtual Dispatch as soon as it is attached, so it may only
  // start once the object is whole: in the most-derived constructor, never
  // in a base's (the thread would see a half-built object).
  void Start();

 private:
  // The entry named in the ClientBlock: a record whose word at +0 is the
  // ClientBlock's address, at +8 the payload's address and whose u32 at +32
  // is the kind; it dispatches to the block's session.
  static void CallbackEntry(const uint8_t* record);
  static DWORD WINAPI NotificationThread(LPVOID parameter);
  void RunNotifications();
  void Drain(NotificationRing* ring);
  static void SetProAudioPriority();
  HANDLE Device() const;

  ClientBlock fBlock;
  std::atomic<bool> fActive{false};
  std::atomic<bool> fClosing{false};
  std::atomic<bool> fRingUsable{false};
  // The write index at the last discard request, -1 when none is open.
  std::atomic<int64_t> fDiscardUpTo{-1};
  bool fClosed = false;
  HANDLE fEvent = nullptr;
  HANDLE fAttached = nullptr;
  HANDLE fThread = nullptr;
  DWORD fThreadId = 0;
  HANDLE* fHandleCell = nullptr;
};

}  // namespace clientapi
