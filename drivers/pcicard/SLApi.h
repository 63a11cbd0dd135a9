// The card driver's numbered API: the method host behind the shared
// control protocol's sessions. Every operation but 0 (answered by the
// session) runs under the card object's API mutex, skips itself while the
// caller's StatusBlock code is already set, and records error 4 when no
// card object exists. Operations on a client id act only on clients that
// were registered on the calling session (a kernel caller may name any):
// another program's client is error 13 like an unknown one.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ApiMethodHost.h"

namespace sl {

class SLApi final : public ApiMethodHost {
 public:
  static constexpr const char16_t* kDriverVersionText = u"4.0.8.9606";

  uint32_t CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) override;
  void ClientRegistered(uint32_t clientId, uint64_t sessionId, FILE_OBJECT* fileObject) override;
  void SessionDetaching(uint64_t sessionId, FILE_OBJECT* fileObject) override;

  // Whether SetBufferMultiple takes the value at the rate multiple.
  static bool BufferMultipleAccepted(uint32_t value, uint32_t rateMultiple);
  // Whether SetBufferSize's size keeps the DMA buffer within 32 bits.
  static bool BufferSizeAccepted(uint64_t size, uint64_t slots, uint64_t multiple, uint64_t blockLength);
};

// Re-creates (true) or only removes (false) the wave child; set by the
// shell while it runs.
void SetWaveChildRebuilder(void (*rebuild)(bool create));

}  // namespace sl
