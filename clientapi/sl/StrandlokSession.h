// The PCI card driver's client session over its control device.
#pragma once

#include "clientapi/common/AudioClientModeApiSession.h"
#include "clientapi/sl/CardApi.h"

namespace Strandlok {

using ClientModeApiSession = clientapi::ClientModeApiSession;

class Audio_ClientModeApiSession final : public clientapi::AudioClientModeApiSession {
 public:
  // The object is whole here: only now may the notification thread run.
  Audio_ClientModeApiSession() : AudioClientModeApiSession(zarn::kControlDeviceName) { Start(); }
  // Stopped before any base's destructor changes the object's type under
  // a running notification thread.
  ~Audio_ClientModeApiSession() override { Close(); }
};

}  // namespace Strandlok
