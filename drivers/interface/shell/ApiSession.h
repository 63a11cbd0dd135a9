// The driver's side of one attached client: the driver's mapping of the
// client's ClientBlock, the client's notification sink, and a drain gate
// that lets the session be destroyed while other threads post to it.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "platform/wdm/wdm.h"

class ApiMethodHost;
class NotifySink;

class ApiSession : public PoolObject {
 public:
  // `mode`: who attaches, a user program or a kernel client.
  explicit ApiSession(KPROCESSOR_MODE mode = KernelMode);
  // Closes the gate, waits until no post is in flight, then unmaps the
  // ClientBlock (unlocking a user client's pages) and destroys the sink.
  virtual ~ApiSession();
  ApiSession(const ApiSession&) = delete;
  ApiSession& operator=(const ApiSession&) = delete;

  // Gives the session its opaque reference; false when none can be had.
  bool AssignId();
  // Maps the client's ClientBlock and creates the sink the attach value asks
  // for. `mode` is the caller's: a user caller may attach only with the user
  // attach value and a block in its own memory. True when a sink exists.
  bool Open(uint64_t clientBlock, uint32_t attachValue, KPROCESSOR_MODE mode);

  // Delivers one record unless the session is closing (the refusal is then
  // counted). Any level up to dispatch.
  bool Post(uint32_t kind, const void* payload, uint32_t size);
  // Delivers to the session named by an opaque reference; false when there
  // is none (or it is closing).
  static bool PostToSession(uint64_t sessionId, uint32_t kind, const void* payload, uint32_t size);

  // Numbered operation `selector` with its ParamBlock (operation 0 carries
  // the client's API version instead). Operation 0 is answered here; the
  // others go to the installed host, 0 without one.
  virtual uint32_t CallMethod(uint32_t selector, uint64_t paramBlock);
  static uint32_t CheckApiVersion(uint64_t clientVersion);
  static void SetMethodHost(ApiMethodHost* host);
  static ApiMethodHost* MethodHost();
  // The host of this session's operations: the one of the control device
  // it was attached through (RequestHostScope), else the installed one.
  ApiMethodHost* Host() const { return fHost ? fHost : MethodHost(); }
  // While alive, sessions made on this thread belong to `host` (a control
  // device of its own driver serves the request).
  class RequestHostScope {
   public:
    explicit RequestHostScope(ApiMethodHost* host);
    ~RequestHostScope();
    RequestHostScope(const RequestHostScope&) = delete;
    RequestHostScope& operator=(const RequestHostScope&) = delete;

   private:
    ApiMethodHost* fPrevious;
  };

  uint64_t Id() const { return fId; }
  uint32_t AttachValue() const { return fAttachValue; }
  KPROCESSOR_MODE Mode() const { return fMode; }
  uint64_t ClientAddress() const { return fClientAddress; }
  ClientBlock* MappedBlock() const { return fBlock; }
  NotifySink* Sink() const { return fSink; }
  RemoveGate& Gate() { return fGate; }

 private:
  uint64_t fId = 0;
  uint64_t fClientAddress = 0;
  PMDL fBlockMdl = nullptr;
  ClientBlock* fBlock = nullptr;
  bool fPagesLocked = false;
  NotifySink* fSink = nullptr;
  uint32_t fAttachValue = 0;
  KPROCESSOR_MODE fMode = KernelMode;
  ApiMethodHost* fHost = nullptr;
  RemoveGate fGate;
};
