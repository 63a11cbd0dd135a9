#include "drivers/pcicard/LinkMessage.h"

#include <cstring>

#include "drivers/pcicard/LinkManager.h"

namespace sl {

void LinkMessage::Init(LinkManager* manager, const uint8_t* query, uint32_t queryLength) {
  fManager = manager;
  fQueryLength = queryLength <= sizeof fQuery ? queryLength : sizeof fQuery;
  std::memcpy(fQuery, query, fQueryLength);
}

void LinkMessage::Send(uint32_t link) {
  fLink = link;
  fAttempts = 0;
  Resend();
}

void LinkMessage::SendOnce(uint32_t link) {
  fLink = link;
  if (fManager) fManager->Send(link, fMessage, fLength, false);
}

void LinkMessage::Resend() {
  if (!fManager) return;
  if (fAttempts >= kAttempts) {
    fDone = true;
    return;
  }
  ++fAttempts;
  fDone = false;
  // Not copied: a state rebuilt while the message waits goes out as it
  // is then.
  fManager->Send(fLink, fMessage, fLength, false);
  fManager->Cancel(fLink);
  if (!Register(fQuery, fQueryLength)) fDone = true;
}

void LinkMessage::OnReply(const uint8_t* answer, uint32_t length) {
  if (Matches(answer, length)) fDone = true;
  else Resend();
}

void LinkMessage::OnTimeout() { Resend(); }

void LinkMessage::Stop() {
  if (fManager && fManager->Waiting(fLink) == this) fManager->Cancel(fLink);
  Deactivate();
  fDone = true;
}

}  // namespace sl
