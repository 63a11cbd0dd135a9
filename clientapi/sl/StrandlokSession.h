// The PCI card driver's client session over its control device.
#pragma once

#include "clientapi/common/AudioClientModeApiSession.h"
#include "clientapi/sl/CardApi.h"

namespace Strandlok {

using ClientModeApiSession = clientapi::ClientModeApiSession;

class Audio_ClientModeApiSession : public clientapi::AudioClientModeApiSession {
 public:
  Audio_ClientModeApiSession() : AudioClientModeApiSession(zarn::kControlDeviceName) {}
};

}  // namespace Strandlok
