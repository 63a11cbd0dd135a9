// The interface driver's client session over its control device.
#pragma once

#include "clientapi/common/AudioClientModeApiSession.h"
#include "clientapi/fw/InterfaceApi.h"

namespace FireWire {

using ClientModeApiSession = clientapi::ClientModeApiSession;

class Audio_ClientModeApiSession : public clientapi::AudioClientModeApiSession {
 public:
  Audio_ClientModeApiSession() : AudioClientModeApiSession(zarnfw::kControlDeviceName) {}
};

}  // namespace FireWire
