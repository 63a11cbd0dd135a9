#include "drivers/interface/transports/IOManager.h"

#include "drivers/interface/transports/SharedStreamStatus.h"

void IOManager::SetClockSource(const ClockSourceSetting& setting) {
  fClockSource = setting.source;
  fPublishClockSource = setting.publish;
  if (setting.publish && fStatus) InterlockedExchange(&fStatus->clockSource, setting.source);
}

void IOManager::SetUnmutePending(bool) {}
uint32_t IOManager::GetReceiveDescriptorCount() { return 0; }
uint32_t IOManager::GetTransmitDescriptorCount() { return 0; }
void IOManager::SetReceiveResource(HANDLE) {}
void IOManager::SetTransmitResource(HANDLE) {}
bool IOManager::AttachBuffers() { return true; }
int32_t IOManager::GetAppliedClockSource() { return fAppliedClockSource; }
