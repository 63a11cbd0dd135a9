// An interface's confirmed state message: the state goes out unasked,
// then the query is registered; an answer that `Matches` the state ends
// it, any other answer or a time-out sends both again, ten times at most.
#pragma once

#include <cstdint>

#include "drivers/pcicard/LinkTransaction.h"

namespace sl {

class LinkMessage : public LinkTransaction {
 public:
  static constexpr uint32_t kAttempts = 10;
  static constexpr uint32_t kMessageBytes = 24;

  LinkMessage() = default;
  void Init(LinkManager* manager, const uint8_t* query, uint32_t queryLength);
  // The state message's bytes, as the interface rebuilt them.
  uint8_t* Message() { return fMessage; }
  const uint8_t* Message() const { return fMessage; }
  void SetLength(uint32_t length) { fLength = length; }
  uint32_t Length() const { return fLength; }

  void Send(uint32_t link);
  // Once, without confirmation.
  void SendOnce(uint32_t link);
  void Stop();
  bool IsDone() const { return fDone; }
  uint32_t Attempts() const { return fAttempts; }

  void OnReply(const uint8_t* message, uint32_t length) override;
  void OnTimeout() override;
  virtual bool Matches(const uint8_t* answer, uint32_t length) = 0;

 private:
  void Resend();

  uint8_t fMessage[kMessageBytes] = {};
  uint32_t fLength = 0;
  uint8_t fQuery[16] = {};
  uint32_t fQueryLength = 0;
  uint32_t fAttempts = 0;
  volatile bool fDone = true;
};

}  // namespace sl
