#include "drivers/interface/transports/firewire/OutputProgramFireWire.h"

#include <cstring>
#include <new>

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/shell/BufferPool.h"
#include "drivers/interface/transports/CycleTimeSampler.h"
#include "drivers/interface/transports/firewire/FireWireProvider.h"
#include "platform/wdm/dbg.h"

namespace {

void PutBe32(uint8_t* b, uint32_t v) {
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}

// Model codes whose frames carry the event word at byte 0 and MIDI at
// payload bytes 3 (data) and 4 (flag).
bool UsesLateFrameLayout(uint32_t modelCode) {
  return modelCode >= 10 && modelCode <= 22 && modelCode != 17 && modelCode != 19 && modelCode != 21;
}

}  // namespace

// ---- OutputBufferFireWire ----

OutputBufferFireWire::OutputBufferFireWire(uint32_t n, uint32_t p, uint32_t q)
    : OutputBuffer(static_cast<int32_t>(n), static_cast<int32_t>(n * p), static_cast<int32_t>(q), 1),
      fCapacity(p * 64000 / 41895 + 1),
      fPacketWords(n * q + 2) {}

OutputBufferFireWire::~OutputBufferFireWire() { delete fRing; }

NTSTATUS OutputBufferFireWire::Build(CallbackQueue* queue, PDEVICE_OBJECT lower, BufferPool* pool, RingClient* client,
                                     RingFaultClient* faultClient, uint32_t modelCode) {
  if (UsesLateFrameLayout(modelCode)) {
    SetEventFormat(0, 0x1000, 0x2000);
    fMidiFlag = 4;
    fMidiData = 3;
  } else {
    SetEventFormat(2, 0x8000, 0x4000);
    fMidiFlag = 0;
    fMidiData = 2;
  }
  fRing = new (std::nothrow) IsochDescriptorRing(queue, lower, fCapacity, client, faultClient);
  if (!fRing || !pool) return STATUS_INSUFFICIENT_RESOURCES;
  fPackets = static_cast<firewire::TransmitPacket*>(pool->Allocate(fCapacity * sizeof(firewire::TransmitPacket), 16, 0));
  if (!fPackets) return STATUS_INSUFFICIENT_RESOURCES;
  for (uint32_t i = 0; i < fCapacity; ++i) {
    auto* bytes = static_cast<uint8_t*>(pool->Allocate(fPacketWords * 4, 16, 4096));
    if (!bytes) return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(bytes, 0, fPacketWords * 4);
    PutBe32(bytes + 4, firewire::kCipSecondQuadlet);
    fPackets[i] = {bytes, 2, 0};
    const NTSTATUS added = fRing->AddDescriptor(bytes, fPacketWords, false);
    if (!NT_SUCCESS(added)) return added;
  }
  return STATUS_SUCCESS;
}

uint8_t* OutputBufferFireWire::FrameData(int32_t packet) {
  if (packet < 0 || !fPackets) return nullptr;
  int32_t k = 0;
  for (uint32_t i = 0; i < fUsed; ++i) {
    if (fPackets[i].frames == 0) continue;
    if (k++ == packet) return fPackets[i].bytes + 8 + 4;
  }
  return nullptr;
}

void OutputBufferFireWire::FillHeaders(firewire::TransmitSchedule& schedule, uint32_t skip, int32_t adjust) {
  if (!fPackets || !fRing) return;
  fStart = schedule.NextFrameTime();
  fUsed = schedule.FillHeaders(fPackets, fCapacity, skip, adjust);
  fRanOut = schedule.RanOut();
  if (fRanOut) DbgPrintEx(DPFLTR_IHVAUDIO_ID, DPFLTR_WARNING_LEVEL, "Ran out of packets!\n");
  for (uint32_t i = 0; i < fUsed; ++i) fRing->SetDescriptorLength(i, fPackets[i].quadlets);
  fRing->SetDescriptorCount(fUsed);
}

void OutputBufferFireWire::CopyOutput(const int32_t* client, const StreamFormat& format, Driver* model) {
  if (!client || !fPackets) return;
  // The model's optional paths, asked once a call.
  firewire::OutputScaling scaling;
  if (model && model->MirrorsOutputPair()) {
    scaling.mirror = true;
    scaling.mirrorPair = model->GetMirrorPair();
    scaling.mirrorOffset = model->GetMirrorOffset();
    const uint32_t level = model->GetMirrorLevel();
    scaling.mirrorGain = level * level;
  }
  if (model && model->AppliesChannelGain()) {
    scaling.gain = true;
    for (uint32_t c = 0; c < 32; ++c) scaling.gains[c] = model->GetChannelGain(c);
  }
  firewire::CopyOutput(fPackets, fUsed, static_cast<uint32_t>(fQuadletsPerFrame),
                       static_cast<uint32_t>(fFramesPerPeriod), format.channelsPerBlock, format.transmitSampleOffset,
                       format.transmitChannels, client, &scaling);
}

// ---- OutputProgramFireWire ----

OutputProgramFireWire::OutputProgramFireWire(BufferPool* pool, uint32_t n, IOManager* engine,
                                             TransmitPeriodClient* client)
    : OutputProgram(pool, static_cast<int32_t>(n), engine, client), fClient(client) {
  KeInitializeSpinLock(&fLock);
}

OutputProgramFireWire::~OutputProgramFireWire() {
  delete fRingA;
  delete fRingB;
  for (OutputBufferFireWire*& g : fGroups) {
    delete g;
    g = nullptr;
  }
  delete fSchedule;
  delete fMidi;
}

NTSTATUS OutputProgramFireWire::Initialize(CallbackQueue* queue, PDEVICE_OBJECT lower, BufferPool* pool, uint32_t p,
                                           const StreamFormat* format, uint32_t node, RingFaultClient* faultClient,
                                           TransportProvider* provider, uint32_t modelCode) {
  if (!pool || !format) return STATUS_INVALID_PARAMETER;
  const uint32_t n = static_cast<uint32_t>(fFramesPerPacket);
  fP = p;
  fF = n * p;
  fFormat = format;
  fProvider = provider;
  fNode = node & 0x3F;
  fRingA = new (std::nothrow) IsochDescriptorRing(queue, lower, 1, this, faultClient);
  fRingB = new (std::nothrow) IsochDescriptorRing(queue, lower, kPrimers, this, faultClient);
  fSchedule = new (std::nothrow) firewire::TransmitSchedule(fNode, n, p, format->transmitQuadlets);
  fPrimer = static_cast<uint8_t*>(pool->Allocate(8, 16, 4096));
  if (!fRingA || !fRingB || !fSchedule || !fPrimer) return STATUS_INSUFFICIENT_RESOURCES;
  fTicks = fMinTicksPerFrame;
  fSchedule->SetTicksPerFrame(static_cast<uint32_t>(fTicks));
  for (OutputBufferFireWire*& g : fGroups) {
    g = new (std::nothrow) OutputBufferFireWire(n, p, format->transmitQuadlets);
    if (!g) return STATUS_INSUFFICIENT_RESOURCES;
    const NTSTATUS built = g->Build(queue, lower, pool, this, faultClient, modelCode);
    if (!NT_SUCCESS(built)) return built;
  }
  fMidi = new (std::nothrow) firewire::MidiSchedule(fGroups[0]->MidiFlagOffset(), fGroups[0]->MidiDataOffset());
  fMidiScratch = static_cast<firewire::TransmitPacket*>(
      pool->Allocate(2 * fGroups[0]->Capacity() * sizeof(firewire::TransmitPacket), 16, 0));
  if (!fMidi || !fMidiScratch) return STATUS_INSUFFICIENT_RESOURCES;
  return STATUS_SUCCESS;
}

void OutputProgramFireWire::SetResource(HANDLE handle) {
  if (fRingA) fRingA->SetResource(handle);
  if (fRingB) fRingB->SetResource(handle);
  for (OutputBufferFireWire* g : fGroups)
    if (g && g->Ring()) g->Ring()->SetResource(handle);
}

uint32_t OutputProgramFireWire::GetTransmitDescriptorCount() const {
  return 1 + kPrimers + (fGroups[0] ? fGroups[0]->Capacity() : 0) + (fGroups[1] ? fGroups[1]->Capacity() : 0);
}

void OutputProgramFireWire::Prime() {
  if (!fRingA || !fRingB || !fPrimer) return;
  PutBe32(fPrimer, (fNode << 24) | (fFormat->transmitQuadlets << 16) | (0x04u << 8) | fSchedule->Counter());
  PutBe32(fPrimer + 4, firewire::kCipSecondQuadlet);
  fRingA->AddDescriptor(fPrimer, 2, false);
  fRingA->RequestTimestamp();
  for (uint32_t i = 0; i < kPrimers; ++i) fRingB->AddDescriptor(fPrimer, 2, false);
  for (OutputBufferFireWire* g : fGroups) g->FillHeaders(*fSchedule, 0, 0);
}

void OutputProgramFireWire::AttachPrimers() {
  if (fRingA) fRingA->Attach(0);
  if (fRingB) fRingB->Attach(0);
}

void OutputProgramFireWire::AttachCurrent() {
  OutputBufferFireWire* g = fGroups[fCurrent];
  if (g && g->Ring()) g->Ring()->Attach(0);
}

void OutputProgramFireWire::OnListComplete(IsochDescriptorRing* ring, uint64_t) {
  if (ring == fRingA) return StartAt();
  for (OutputBufferFireWire* g : fGroups)
    if (g && g->Ring() == ring) return GroupCompleted(g);
}

void OutputProgramFireWire::StartAt() {
  const uint32_t latency = fProvider ? fProvider->GetTransmitLatency() : 2;
  const uint32_t completed = fRingA->LastCycleTime().CL_CycleCount;
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fStartCycle = (completed + latency + kPrimers) % 8000;
  // The groups go out right after the primers, data from the start cycle.
  fSchedule->StartAt(fStartCycle, (completed + 1 + kPrimers) % 8000);
  fGroups[0]->FillHeaders(*fSchedule, 0, 0);
  fGroups[1]->FillHeaders(*fSchedule, 0, 0);
  fCurrent = 1;
  fStarted = true;
  KeReleaseSpinLock(&fLock, old);
  for (OutputBufferFireWire* g : fGroups) g->Ring()->Attach(0);
}

void OutputProgramFireWire::GroupCompleted(OutputBufferFireWire* group) {
  if (!fStarted) return;
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  const uint64_t halfPeriod = static_cast<uint64_t>(fF) * static_cast<uint32_t>(fTicks) / 2 / firewire::kTicksPerCycle;
  const uint32_t skip = fSkip < halfPeriod ? fSkip : static_cast<uint32_t>(halfPeriod);
  fSkip -= skip;
  const int32_t adjust = fAdjust > 0 ? 1 : fAdjust < 0 ? -1 : 0;
  fAdjust -= adjust;
  group->FillHeaders(*fSchedule, skip, adjust);
  fCurrent = group == fGroups[0] ? 0 : 1;
  KeReleaseSpinLock(&fLock, old);
  if (fClient) fClient->OnTransmitPeriod();
}

void OutputProgramFireWire::CopyOutput(const int32_t* clientArea) {
  OutputBufferFireWire* g = fGroups[fCurrent];
  if (g && fFormat) g->CopyOutput(clientArea, *fFormat, fFormat->model);
}

uint32_t OutputProgramFireWire::SendMidiBytes(const uint8_t* bytes, uint32_t count) {
  if (!fStarted || !bytes || !count || !fMidi) return 0;
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  const uint32_t now = BusTimeNow();
  OutputBufferFireWire* onWire = fGroups[1 - fCurrent];
  OutputBufferFireWire* current = fGroups[fCurrent];
  uint32_t used = 0;
  for (OutputBufferFireWire* g : {onWire, current})
    for (uint32_t i = 0; i < g->Used(); ++i) fMidiScratch[used++] = g->Packets()[i];
  const uint32_t placed = fMidi->Place(fMidiScratch, used, fFormat->transmitQuadlets, now, bytes, count);
  KeReleaseSpinLock(&fLock, old);
  return placed;
}

uint32_t OutputProgramFireWire::BusTimeNow() {
  // The provider's cycle time is the value its last query brought back
  // (it never waits); the bus clock's sampler reads the bus time now from
  // the performance counter, which MIDI bytes must never fall behind.
  const uint32_t last = fProvider ? fProvider->GetCycleTime() : 0;
  auto* fw = dynamic_cast<FireWireProvider*>(fProvider);
  CycleTimeSampler* clock = fw ? fw->GetClock() : nullptr;
  if (!clock) return last;
  int64_t raw = clock->CounterToCycleTime(KeQueryPerformanceCounter(nullptr).QuadPart).Raw();
  const int64_t second = int64_t{8000} << 32;
  raw %= second;
  if (raw < 0) raw += second;
  // Rounded up to the next offset tick: never earlier than the bus.
  uint32_t cycle = static_cast<uint32_t>(raw >> 32);
  uint32_t offset =
      static_cast<uint32_t>((static_cast<uint64_t>(static_cast<uint32_t>(raw)) * 3072 + 0xFFFFFFFFull) >> 32);
  if (offset >= 3072) offset -= 3072, cycle = (cycle + 1) % 8000;
  return (cycle << 12) | offset;
}

void OutputProgramFireWire::SetTicksPerFrame(int32_t ticks) {
  fTicks = ClampTicksPerFrame(ticks);
  if (fSchedule) fSchedule->SetTicksPerFrame(static_cast<uint32_t>(fTicks));
}

void OutputProgramFireWire::AddCycleSkip(uint32_t cycles) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fSkip += cycles;
  KeReleaseSpinLock(&fLock, old);
}

void OutputProgramFireWire::SetFrameAdjustment(int32_t frames) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fAdjust = frames;
  KeReleaseSpinLock(&fLock, old);
}
