// One open of the FireWire video API: the client's session header locked
// and mapped into system space, its notification target (a ring for a user
// session, the client's function for a kernel session) and the client
// registered through it. HandleIOControl is the one entry of the six
// requests; kernel clients call it directly as the gateway.
#pragma once

#include "drivers/video/fwvideo/FWVideoPool.h"
#include "platform/wdm/wdm.h"

class FWVideoSink;

class DriverApiSession : public FWVideoObject {
 public:
  // The gateway's signature: (header, function 1-6, selector, argument,
  // file object, request); kernel clients pass null for the last two.
  using Gateway = ULONG (*)(PVOID header, ULONG function, ULONG selector, ULONGLONG argument, PFILE_OBJECT file,
                            PIRP irp);
  static ULONG HandleIOControl(PVOID header, ULONG function, ULONG selector, ULONGLONG argument, PFILE_OBJECT file,
                               PIRP irp);
  static Gateway GatewayEntry() { return HandleIOControl; }
  // The session of a file object's open (null when none).
  static DriverApiSession* OfFile(PFILE_OBJECT file);
  static ULONG OpenSessions();

  // Opens a session on the header with the open kind; null when it fails.
  static DriverApiSession* Open(PVOID header, ULONG kind, KPROCESSOR_MODE mode);
  // Destroys the session: refuses posts, waits for those in flight.
  virtual ~DriverApiSession();
  virtual ULONG CallMethod(ULONG selector, ULONGLONG record, KPROCESSOR_MODE mode);
  virtual void CompletionHook(ULONG, ULONG_PTR) {}

  // Posts through the sink; refused (and counted) while closing.
  bool Post(ULONG type, const void* payload, ULONG length, UCHAR flag);
  ULONG ClientId() const { return fClientId; }
  void SetClientId(ULONG id) { fClientId = id; }
  bool IsKernel() const { return fKernel; }
  LONG RefusedPosts() const { return __atomic_load_n(&fRefused, __ATOMIC_SEQ_CST); }
  UCHAR* Header() const { return fHeader; }

 private:
  DriverApiSession();
  bool Init(PVOID header, ULONG kind, KPROCESSOR_MODE mode);

  PMDL fHeaderMdl = nullptr;
  bool fLocked = false;
  UCHAR* fHeader = nullptr;  // system-space mapping
  FWVideoSink* fSink = nullptr;
  volatile LONG fClosing = 0;
  volatile LONG fInFlight = 1;
  volatile LONG fRefused = 0;
  KEVENT fIdle;
  bool fKernel = false;
  ULONG fClientId = 0;
};
