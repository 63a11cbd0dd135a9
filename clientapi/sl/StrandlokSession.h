// The PCI card driver's client session over its control device.
#pragma once

#include <cstdint>

#include "clientapi/common/AudioClientModeApiSession.h"
#include "clientapi/sl/CardApi.h"

namespace Strandlok {

using ClientModeApiSession = clientapi::ClientModeApiSession;

// Kind 0 of the card: the period's 32-byte timing block (its first word the
// card's running sample position), then the whole addresses of this
// period's inputs and outputs in the client's mapping of the card buffer.
using CardBufferCallback = void (*)(uint64_t context, const void* timing, uint64_t inputBase, uint64_t outputBase);

class Audio_ClientModeApiSession final : public clientapi::AudioClientModeApiSession {
 public:
  // The object is whole here: only now may the notification thread run.
  Audio_ClientModeApiSession() : AudioClientModeApiSession(zarn::kControlDeviceName) { Start(); }
  // Stopped before any base's destructor changes the object's type under
  // a running notification thread.
  ~Audio_ClientModeApiSession() override { Close(); }

  // Buffer periods carry the card buffer's addresses whole: a client of
  // this process reaches them at any address its mapping got.
  void Dispatch(uint32_t kind, const uint8_t* payload) override;
};

}  // namespace Strandlok
