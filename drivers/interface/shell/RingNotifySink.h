// The sink of a user client: records go into a NotificationRing that is
// mapped into the client's process, and the client's event is set after
// every post.
#pragma once

#include "drivers/interface/shell/NotifySink.h"
#include "platform/wdm/wdm.h"

class RingNotifySink : public NotifySink {
 public:
  // `block` is the driver's mapping of the client's ClientBlock (not owned;
  // may be null, then posts only set no event and report delivery). The
  // ring is created, mapped into the calling process, and its user address
  // written to the block; the block's event handle is referenced with the
  // access rights of a user caller.
  explicit RingNotifySink(ClientBlock* block);
  ~RingNotifySink() override;

  bool Post(uint32_t kind, const void* payload, uint32_t size) override;

  bool HasRing() const { return fRing != nullptr; }
  NotificationRing* KernelRing() const { return fRing; }
  PVOID UserRing() const { return fUserRing; }
  bool HasEvent() const { return fEvent != nullptr; }

 private:
  bool HeaderMatches() const;

  ClientBlock* fBlock;
  PRKEVENT fEvent = nullptr;
  KSPIN_LOCK fLock;
  NotificationRing* fRing = nullptr;
  PMDL fRingMdl = nullptr;
  PVOID fUserRing = nullptr;
};
