// The interface driver's client session over its control device.
#pragma once

#include "clientapi/common/AudioClientModeApiSession.h"
#include "clientapi/fw/InterfaceApi.h"

namespace FireWire {

using ClientModeApiSession = clientapi::ClientModeApiSession;

class Audio_ClientModeApiSession final : public clientapi::AudioClientModeApiSession {
 public:
  // The object is whole here: only now may the notification thread run.
  Audio_ClientModeApiSession() : AudioClientModeApiSession(zarnfw::kControlDeviceName) { Start(); }
  // Stopped before any base's destructor changes the object's type under
  // a running notification thread.
  ~Audio_ClientModeApiSession() override { Close(); }
};

}  // namespace FireWire
