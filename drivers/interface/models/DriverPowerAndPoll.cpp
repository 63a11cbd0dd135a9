// The parts of the driver-model base that the functional device drives:
// the status word, the periodic poll, sleep and removal, and the period
// step.
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/shell/RemoveGate.h"

namespace {
constexpr uint64_t kStatusBitsRegister = 0xFFFFF0000B00ull;
constexpr uint32_t kReconnectResetReason = 932;
}  // namespace

uint32_t Driver::GetStatusWord(uint32_t value) {
  uint32_t word = 0;
  if (fProvider) {
    word = (static_cast<uint32_t>(fProvider->GetStatusByte(value)) << 24) |
           (static_cast<uint32_t>(fProvider->GetStatusBits()) << 16) | value;
  }
  if (fDescriptor->configRegister == kStatusBitsRegister) word |= fStoredStatusBits;
  return word;
}

uint32_t Driver::HandleDisconnect() {
  // Polling again at once would spin the delayed work queue for as long
  // as the unit stays away: the next poll comes after the retry delay.
  SchedulePollRetry();
  return 0;
}

void Driver::RefreshState() {}

uint32_t Driver::PollTransport(uint32_t a, uint32_t b, uint32_t c) {
  if (fProvider) fProvider->Poll(a, b, c);
  const bool wasConnected = fConnected != 0;
  const bool connected = CheckConnection();
  fConnected = connected ? 1 : 0;
  if (!connected) return HandleDisconnect();
  if (!wasConnected) {
    RefreshState();
    // A unit that comes back has forgotten where its status words go.
    StatusBlock scratch = {};
    WriteNotifyAddress(&scratch);
    RequestEngineReset(kReconnectResetReason);
  }
  if (fProvider) {
    fProvider->UpdateEngine();
    // A clock change the unit reported since the last poll: the engine
    // follows the new rate state once.
    const uint32_t rateState = fRateState;
    if (rateState != fToldRateState) {
      fToldRateState = rateState;
      fProvider->SetEngineRateState(rateState, fSecondStateWord);
    }
  }
  return 0;
}

void Driver::PrepareForSleep() {
  PrepareForPowerDown();
  if (fProvider) fProvider->NotifySleep();
}

void Driver::NotifyRemoval() {
  fRemovalNotified.store(true, std::memory_order_release);
  if (fProvider) fProvider->NotifyRemoval();
}

void Driver::RunPeriodStep(uint32_t a, uint32_t b, uint32_t c) {
  // Refused while the functional device is being removed.
  if (fIoGuard && !NT_SUCCESS(fIoGuard->Acquire())) return;
  if (fProvider) fProvider->PeriodStep(a, b, c);
  RefreshState();
  // The connection check reads the unit's registers and waits for them:
  // in the buffer period (dispatch level) the state the last poll found
  // is what is stored.
  if (KeGetCurrentIrql() < DISPATCH_LEVEL) fConnected = CheckConnection() ? 1 : 0;
  if (fProvider) fProvider->UpdateEngine();
  if (fIoGuard) fIoGuard->Release();
}
