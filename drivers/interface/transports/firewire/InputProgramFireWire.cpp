#include "drivers/interface/transports/firewire/InputProgramFireWire.h"

#include <cstring>
#include <new>

#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/transports/InputBuffer.h"

InputProgramFireWire::InputProgramFireWire(uint32_t variant) : fVariant(variant >= 1 && variant <= 4 ? variant : 1) {}

InputProgramFireWire::~InputProgramFireWire() {
  for (InputBufferFireWire*& ring : fRings) {
    delete ring;
    ring = nullptr;
  }
  delete fPriming;
  delete fLock;
}

NTSTATUS InputProgramFireWire::Initialize(CallbackQueue* queue, ModelFactory* factory, PDEVICE_OBJECT lower,
                                          BufferPool* pool, uint32_t n, uint32_t p, const StreamFormat* format,
                                          uint32_t multiplier, ReceivePeriodClient* client,
                                          RingFaultClient* faultClient, TimecodeEngine* timecode,
                                          TransportProvider* provider, uint32_t nominalTicks) {
  fClient = client;
  fN = n;
  fP = p;
  fF = n * p;
  fMinPackets = p * 64000 / 50160;
  fMaxPackets = p * 64000 / 41895 + 1;
  fNominal = nominalTicks;
  fPeriodEstimate = static_cast<int32_t>(nominalTicks);
  fLock = new (std::nothrow) firewire::ReceiveLock(p, fF, fMinPackets, fMaxPackets, nominalTicks);
  if (!fLock) return STATUS_INSUFFICIENT_RESOURCES;
  auto make = [&]() -> InputBufferFireWire* {
    InputBuffer* made = factory ? factory->CreateInputBuffer() : nullptr;
    if (!made && !factory) made = new (std::nothrow) InputBufferFireWire({4, 2, 0, false});
    auto* buffer = dynamic_cast<InputBufferFireWire*>(made);
    if (!buffer) delete made;
    return buffer;
  };
  fPriming = make();
  if (!fPriming) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS status = fPriming->Initialize(queue, lower, pool, n, format, multiplier, fMaxPackets, false, this,
                                         faultClient, provider, false);
  if (!NT_SUCCESS(status)) return status;
  fPriming->SetPacketCount(0);
  for (InputBufferFireWire*& ring : fRings) {
    ring = make();
    if (!ring) return STATUS_INSUFFICIENT_RESOURCES;
    status = ring->Initialize(queue, lower, pool, n, format, multiplier, fMaxPackets, true, this, faultClient,
                              provider, true);
    if (!NT_SUCCESS(status)) return status;
    ring->SetPeriodFrames(fF);
    ring->SetPacketCount(static_cast<int32_t>(fMinPackets));
    ring->SetOwnerWord(reinterpret_cast<uintptr_t>(timecode));
  }
  fLast = fRings[0];
  return STATUS_SUCCESS;
}

void InputProgramFireWire::SetResource(HANDLE handle) {
  if (fPriming) fPriming->SetResource(handle);
  for (InputBufferFireWire* ring : fRings)
    if (ring) ring->SetResource(handle);
}

void InputProgramFireWire::StartAllRings() {
  for (InputBufferFireWire* ring : fRings)
    if (ring) ring->Start();
}

void InputProgramFireWire::StartCurrentRing() {
  if (fLast) fLast->Start();
}

void InputProgramFireWire::EnableInput(bool on) {
  for (InputBufferFireWire* ring : fRings)
    if (ring) ring->EnableInput(on);
}

void InputProgramFireWire::OnListComplete(IsochDescriptorRing* ring, uint64_t) {
  for (InputBufferFireWire* r : fRings)
    if (r && r->Ring() == ring) return RingCompleted(r);
  // The priming ring absorbed its packets: nothing more to do.
}

void InputProgramFireWire::RingCompleted(InputBufferFireWire* ring) {
  firewire::PeriodMeasurement m;
  bool flag = false;
  const bool measured = ring->MeasurePeriod(&m, &flag);
  const uint32_t count = fLock->RingCompleted(measured ? &m : nullptr);
  if (measured) {
    fStatusFlag = flag;
    fDataPackets = m.dataPackets;
    fLastTime = m.lastTime;
    if (const uint32_t skip = fLock->SkipNow()) {
      fPriming->SetPacketCount(static_cast<int32_t>(skip));
      fPriming->Start();
    }
    ring->SetPacketCount(static_cast<int32_t>(count));
  } else {
    fDataPackets = 0;
  }
  if (!fLock->Locked()) fCarried = 0;
  fPeriodEstimate = static_cast<int32_t>(fLock->Estimate());
  fLast = ring;
  if (fClient) fClient->OnReceivePeriod();
}

void InputProgramFireWire::CopyRing(uint32_t a, int32_t* areaB, int32_t c, uint32_t m, int32_t* areaD,
                                    int32_t clockSource, uint64_t* position, uint64_t* position2,
                                    uint32_t* firstTime) {
  if (fVariant == 4 || !fLast) return;
  fLast->ReadPeriod(a, areaB, c, m, areaD, clockSource, fVariant == 1 ? nullptr : &fDecoder, position, position2,
                    firstTime);
}

void InputProgramFireWire::ReadPeriod(int32_t* areaA, int32_t* areaB, int32_t clockSource, uint64_t* position,
                                      uint32_t* firstTime) {
  if (position && (clockSource == 5 || clockSource == 6)) *position = fCarried;
  const int32_t d = static_cast<int32_t>(fDataPackets);
  int32_t s = fLock ? fLock->Surplus() : 1;
  if (s < 0) s = 0;
  if (s > d) s = d;
  CopyRing(static_cast<uint32_t>(d - s), areaA, static_cast<int32_t>(fP) + s - d, static_cast<uint32_t>(s), areaB,
           clockSource, position, &fCarried, firstTime);
}

bool InputProgramFireWire::TakeSyncBytes(uint32_t* count, const uint8_t** data) {
  if (fVariant != 3 || fDecoder.length == 0) return false;
  fHandedLength = fDecoder.length;
  std::memcpy(fHanded, fDecoder.bytes, fHandedLength);
  fDecoder.length = 0;
  if (count) *count = fHandedLength;
  if (data) *data = fHanded;
  return true;
}
