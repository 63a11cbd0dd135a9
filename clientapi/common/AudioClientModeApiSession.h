// A session that hands every notification record to the callback named by
// the ClientTarget at the start of its payload, by notification kind.
#pragma once

#include "clientapi/common/ClientModeApiSession.h"

namespace clientapi {

class AudioClientModeApiSession : public ClientModeApiSession {
 public:
  explicit AudioClientModeApiSession(const char16_t* deviceName) : ClientModeApiSession(deviceName) {}
  ~AudioClientModeApiSession() override { Close(); }

  // Kind 0 buffer switch, 1 event, 2 MIDI bytes, 3 tick; a callback word of
  // 0 and kinds above 3 are skipped.
  void Dispatch(uint32_t kind, const uint8_t* payload) override;
};

}  // namespace clientapi
