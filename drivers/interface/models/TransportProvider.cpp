#include "drivers/interface/models/TransportProvider.h"

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/transports/IOManager.h"
#include "drivers/interface/transports/StreamClock.h"

TransportProvider::TransportProvider() {
  KeInitializeMutex(&fControlMutex, 0);
  KeInitializeSpinLock(&fEngineLock);
}

TransportProvider::TransportProvider(PDEVICE_OBJECT lower, Driver* model) : fLowerDevice(lower), fModel(model) {
  KeInitializeMutex(&fControlMutex, 0);
  KeInitializeSpinLock(&fEngineLock);
  if (fLowerDevice) ObReferenceObject(fLowerDevice);
}

TransportProvider::~TransportProvider() {
  TellListeners(nullptr);
  if (fLowerDevice) ObDereferenceObject(fLowerDevice);
}

void TransportProvider::TellListeners(StreamClock* own) {
  PtrVector<StreamClock> copy;
  if (!copy.CopyFrom(fListeners)) return;
  fListeners.Clear();
  for (uint32_t i = 0; i < copy.Size(); ++i) copy.At(i)->OnClockRemoved(own, false);
}

void TransportProvider::AddListener(StreamClock* listener) {
  if (listener && fListeners.IndexOf(listener) == fListeners.Size()) fListeners.Append(listener);
}

void TransportProvider::RemoveListener(StreamClock* listener) {
  const uint32_t at = fListeners.IndexOf(listener);
  if (at < fListeners.Size()) fListeners.RemoveAt(at);
}

uint32_t TransportProvider::GetTransmitLatency() { return fModel ? fModel->GetTransmitLatency() : 2; }

void TransportProvider::PublishEngine(IOManager* engine) {
  KIRQL old;
  KeAcquireSpinLock(&fEngineLock, &old);
  fEngine = engine;
  KeReleaseSpinLock(&fEngineLock, old);
}

namespace {
// Runs `use` on the provider's engine under its lock (nothing without one).
template <typename Use>
bool WithEngine(PKSPIN_LOCK lock, TransportProvider* provider, Use use) {
  KIRQL old;
  KeAcquireSpinLock(lock, &old);
  IOManager* engine = provider->GetEngine();
  if (engine) use(engine);
  KeReleaseSpinLock(lock, old);
  return engine != nullptr;
}
}  // namespace

uint8_t TransportProvider::GetStatusByte(uint32_t) {
  uint8_t byte = IsReady() ? kStatusReady : 0;
  WithEngine(&fEngineLock, this, [&](IOManager* engine) {
    byte |= kStatusStreaming;
    if (engine->IsLocked()) byte |= kStatusLocked;
  });
  if (IsHighSpeed()) byte |= kStatusHighSpeed;
  if (__atomic_load_n(&fAsleep, __ATOMIC_SEQ_CST)) byte |= kStatusAsleep;
  if (__atomic_load_n(&fRemovalNotified, __ATOMIC_SEQ_CST)) byte |= kStatusGone;
  return byte;
}

void TransportProvider::UpdateEngine() {
  WithEngine(&fEngineLock, this, [](IOManager* engine) { engine->Update(); });
}

void TransportProvider::SetEngineRateState(uint32_t rateState, uint32_t secondState) {
  WithEngine(&fEngineLock, this, [&](IOManager* engine) { engine->SetRateState(rateState, secondState); });
}

void TransportProvider::SetEngineInputUsers(uint32_t word) {
  WithEngine(&fEngineLock, this, [&](IOManager* engine) { engine->SetInputUsers(word); });
}

bool TransportProvider::GetEngineCounters(uint32_t* first, uint32_t* second) {
  bool known = false;
  WithEngine(&fEngineLock, this, [&](IOManager* engine) { known = engine->GetCounters(first, second); });
  return known;
}

bool TransportProvider::GetEngineTimecodeWord(uint32_t* word) {
  bool known = false;
  WithEngine(&fEngineLock, this, [&](IOManager* engine) { known = engine->GetTimecodeWord(word); });
  return known;
}
