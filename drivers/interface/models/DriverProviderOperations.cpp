// The provider operations of the driver-model base that reach the stream
// engine and the transport: the engine's counters, the input stream's
// users, device messages, the timecode word and the meter block.
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/MeterModel.h"
#include "drivers/interface/transports/IOManager.h"

uint32_t Driver::ReadCounters() {
  uint32_t first = 0, second = 0;
  if (!fProvider || !fProvider->GetEngine() || !fProvider->GetEngineCounters(&first, &second)) return 0;
  return (first >> 31) + second;
}

uint32_t Driver::ChangeInputUsers(bool add) {
  LONG count;
  if (add) {
    count = InterlockedIncrement(&fInputUsers);
  } else {
    // An unbalanced removal leaves the count at 0.
    count = InterlockedCompareExchange(&fInputUsers, 0, 0);
    while (count > 0) {
      const LONG seen = InterlockedCompareExchange(&fInputUsers, count - 1, count);
      if (seen == count) {
        --count;
        break;
      }
      count = seen;
    }
  }
  const uint32_t users = static_cast<uint32_t>(count);
  if (fProvider) fProvider->SetEngineInputUsers(users != 0 ? (users << 1) | 1 : 0);
  return users;
}

void Driver::DeviceMessage(uint32_t id, uint32_t value) {
  if (!fProvider) return;
  if (id == kResetMessageId) {
    fProvider->ResetDevice();
    return;
  }
  fProvider->CompletePendingRequest(id, value);
}

uint32_t Driver::ReadTimecodeWord() {
  IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
  if (!engine) return 0;
  uint32_t word = 0;
  const bool known = fProvider->GetEngineTimecodeWord(&word);
  const uint32_t completed = known ? CompleteInputStamp(word, fProvider->GetCycleTime()) : 0;
  // The bytes go on whether or not the engine keeps a bus time (the USB
  // engines give none).
  if (fClockRoute.source == 5) {
    uint32_t count = 0;
    const uint8_t* bytes = nullptr;
    if (engine->TakeSyncBytes(&count, &bytes) && bytes)
      for (uint32_t n = 0; n < count; ++n) CollectMidiByte(bytes[n]);
  }
  return completed;
}

void Driver::CopyMeterBlock(MeterBlock* out) {
  if (!out) return;
  const uint32_t now = MeterModel::CurrentTick();
  if (fMeterHold && static_cast<int32_t>(fMeterHoldDeadline - now) > 0) {
    *out = fHeldMeterBlock;
    return;
  }
  fMeterHold = 0;
  *out = fMeterBlock;
  ClearMeterPeaks(&fMeterBlock);
}

void Driver::HoldMeterBlock(uint32_t milliseconds) {
  fHeldMeterBlock = fMeterBlock;
  fMeterHoldDeadline = MeterModel::CurrentTick() + milliseconds * 6 / 100;
  fMeterHold = 1;
}
