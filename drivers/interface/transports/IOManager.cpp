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

void IOManager::Update() { __atomic_add_fetch(&fUpdates, 1u, __ATOMIC_SEQ_CST); }

void IOManager::SetRateState(uint32_t rateState, uint32_t secondState) {
  __atomic_store_n(&fRateState, rateState, __ATOMIC_SEQ_CST);
  __atomic_store_n(&fSecondState, secondState, __ATOMIC_SEQ_CST);
  __atomic_add_fetch(&fRateStateChanges, 1u, __ATOMIC_SEQ_CST);
}

void IOManager::SetInputUsers(uint32_t word) { __atomic_store_n(&fInputUsers, word, __ATOMIC_SEQ_CST); }

bool IOManager::GetCounters(uint32_t* first, uint32_t* second) {
  FixedPoint64 rate;
  GetMeasuredRate(&rate);
  const uint64_t raw = static_cast<uint64_t>(rate.Raw());
  *first = static_cast<uint32_t>(raw);
  *second = static_cast<uint32_t>(raw >> 32);
  return raw != 0;
}

bool IOManager::GetTimecodeWord(uint32_t* word) {
  if (!__atomic_load_n(&fTimecodeWordKnown, __ATOMIC_SEQ_CST)) return false;
  *word = __atomic_load_n(&fTimecodeWord, __ATOMIC_SEQ_CST);
  return true;
}
