#include "drivers/interface/models/TransportProvider.h"

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/transports/StreamClock.h"

TransportProvider::TransportProvider() { KeInitializeMutex(&fControlMutex, 0); }

TransportProvider::TransportProvider(PDEVICE_OBJECT lower, Driver* model) : fLowerDevice(lower), fModel(model) {
  KeInitializeMutex(&fControlMutex, 0);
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
