#include "drivers/pcicard/LinkTransaction.h"

#include "drivers/pcicard/LinkManager.h"
#include "drivers/pcicard/SLStatus.h"

namespace sl {

bool LinkTransaction::Poll() {
  if (!fActive) return true;
  if (Ticks60() < fTickDeadline) return false;
  if (fManager) fManager->Cancel(fLink);
  fActive = false;
  OnTimeout();
  return true;
}

void LinkTransaction::MarkSent(uint64_t frameDeadline) {
  fFrameDeadline = frameDeadline;
  fSent = true;
}

bool LinkTransaction::Register(const uint8_t* message, uint32_t length) {
  if (!fManager) return false;
  fSent = false;
  fFrameDeadline = kFrameTimeout;
  // Active before the request is queued: the reply can come in any DPC
  // after it.
  fTickDeadline = Ticks60() + kTickTimeout;
  fActive = true;
  if (fManager->Request(fLink, this, message, length, false)) return true;
  fActive = false;
  return false;
}

}  // namespace sl
