#include "mixer/Source/Device/usb/PennaplexAudioUserClient.h"

namespace {

constexpr uint32_t kStreamProperty = 5;

}  // namespace

PennaplexAudioUserClient::PennaplexAudioUserClient(const PennaplexService& service, void* owner,
                                                   NotificationTarget target)
    : PennaplexServiceClient(service, owner, target) {}

PennaplexAudioUserClient::~PennaplexAudioUserClient() { PennaplexAudioUserClient::Close(); }

bool PennaplexAudioUserClient::Open() { return PennaplexServiceClient::Open(); }

void PennaplexAudioUserClient::Close() {
  if (fStarted) {
    CallSelector4(kStreamProperty, 0);
    fStarted = false;
  }
  PennaplexServiceClient::Close();
}
