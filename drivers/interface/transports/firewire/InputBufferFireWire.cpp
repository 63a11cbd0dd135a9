#include "drivers/interface/transports/firewire/InputBufferFireWire.h"

#include <cstring>
#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/BufferPool.h"
#include "drivers/interface/shell/TimerThread.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"

namespace {

constexpr uint32_t kCipOnlyLength = 8;

uint32_t GetBe32(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

}  // namespace

InputBufferFireWire::InputBufferFireWire(const Variant& variant) : fVariant(variant) {
  if (fVariant.number < 1 || fVariant.number > 7) fVariant.number = 4;
}

InputBufferFireWire::~InputBufferFireWire() {
  if (fWatchdog) fWatchdog->Stop();
  if (fOwnsRing) delete fRing;
  delete fWatchdog;
}

NTSTATUS InputBufferFireWire::Initialize(CallbackQueue* queue, PDEVICE_OBJECT lower, BufferPool* pool, uint32_t n,
                                         const StreamFormat* layout, uint32_t multiplier, uint32_t packets,
                                         bool separate, RingClient* listClient, RingFaultClient* faultClient,
                                         TransportProvider* provider, bool watchdog) {
  if (!pool || !layout || packets == 0 || n == 0) return STATUS_INVALID_PARAMETER;
  SetFormat(static_cast<int32_t>(n), static_cast<int32_t>(layout->receiveQuadlets), 0, 0, 0);
  fLayout = layout;
  fProvider = provider;
  fMultiplier = multiplier ? multiplier : 1;
  fCount = packets;
  fPacketWords = n * layout->receiveQuadlets + 2;
  fRing = new (std::nothrow) IsochDescriptorRing(queue, lower, packets, listClient, faultClient);
  if (!fRing) return STATUS_INSUFFICIENT_RESOURCES;
  fOwnsRing = true;
  fPackets = static_cast<uint8_t**>(pool->Allocate(packets * sizeof(uint8_t*), 16, 0));
  if (!fPackets) return STATUS_INSUFFICIENT_RESOURCES;
  fFirstAttach = fFirstData = 0;
  const uint32_t bytes = (fPacketWords + 2) * 4;
  uint8_t* shared = nullptr;
  for (uint32_t i = 0; i < packets; ++i) {
    uint8_t* buffer = separate || !shared ? static_cast<uint8_t*>(pool->Allocate(bytes, 16, 4096)) : shared;
    if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
    if (!shared) shared = buffer;
    std::memset(buffer, 0, bytes);
    fPackets[i] = buffer;
    const NTSTATUS added = fRing->AddDescriptor(buffer, fPacketWords + 2, false);
    if (!NT_SUCCESS(added)) return added;
  }
  PrepareMidi();
  if (watchdog) {
    InterlockedExchange(&fDataSeen, 0);
    fWatchdog = new (std::nothrow) TimerThread(&InputBufferFireWire::Watchdog, this);
    if (!fWatchdog) return STATUS_INSUFFICIENT_RESOURCES;
    fWatchdog->Start(kWatchdogMs, true);
  }
  return STATUS_SUCCESS;
}

void InputBufferFireWire::Watchdog(void* context) {
  auto* self = static_cast<InputBufferFireWire*>(context);
  if (InterlockedCompareExchange(&self->fDataSeen, 0, 1) == 1) return;
  if (self->fLayout && self->fLayout->model) self->fLayout->model->RequestEngineReset(kStalledReset);
}

void InputBufferFireWire::SetResource(HANDLE handle) {
  if (fRing) fRing->SetResource(handle);
}

void InputBufferFireWire::Start() {
  if (!fRing) return;
  fRing->SetDescriptorCount(fCount);
  fRing->Attach(fFirstAttach);
}

uint32_t InputBufferFireWire::SetPacketCount(int32_t k) {
  if (k < 0) k = 0;
  const int64_t first = static_cast<int64_t>(fCount) - k;
  fFirstAttach = first > 0 ? static_cast<uint32_t>(first) : 0;
  return fCount - fFirstAttach;
}

uint32_t InputBufferFireWire::DataLengthAt(uint32_t i) const { return firewire::DataLength(fPackets[i]); }

const uint8_t* InputBufferFireWire::Payload(uint32_t packet, uint32_t frame) const {
  return fPackets[packet] + 16 + frame * fQuadletsPerFrame * 4 + 4;
}

uint64_t InputBufferFireWire::FrameTime(uint32_t packet, uint32_t frame) const {
  return firewire::FrameTime(fPackets[packet], static_cast<uint32_t>(fQuadletsPerFrame), frame);
}

bool InputBufferFireWire::FrameFlag(uint32_t packet) const {
  if (fVariant.number != 1 || packet >= fCount) return false;
  return (fPackets[packet][fFlagOffset] & 0x02) != 0;
}

uint32_t InputBufferFireWire::FrameFlags() const {
  if (fVariant.number != 1 || fFirstData >= fCount) return 0;
  return fPackets[fFirstData][fFlagOffset] >> 3;
}

// ---- the variants' hooks ----

void InputBufferFireWire::EnableInput(bool on) {
  if (fVariant.number < 3 || !fVariant.midiOn || !fRing) return;
  fMidiClientOn = on;
  fRing->SetDescriptorClient(on ? this : nullptr);
}

void InputBufferFireWire::PrepareMidi() {
  if (fVariant.number == 1) {
    fStampOffset = static_cast<uint32_t>(fQuadletsPerFrame) * 4 + 10;
    fFlagOffset = fStampOffset + 4;
  } else if (fVariant.number >= 3) {
    fMidiPort = fLayout && fLayout->model ? fLayout->model->GetDeviceId() : 0;
  }
}

void InputBufferFireWire::FeedStatus(bool locked) {
  InterlockedExchange(&fDataSeen, 1);
  if (fVariant.number < 3 || !locked || !fLayout || !fLayout->model) return;
  DriverHoster* host = DriverHoster::Existing();
  if (!host || !host->HasMixerNotifyClients()) return;
  const uint32_t n = static_cast<uint32_t>(fFramesPerPacket);
  for (uint32_t p = fFirstData; p < fCount; ++p) {
    if (DataLengthAt(p) == kCipOnlyLength) continue;
    for (uint32_t f = 0; f < n; ++f) {
      const uint8_t* payload = Payload(p, f);
      if (fVariant.number == 7 || payload[0] > 7) fLayout->model->HandleDevicePacket(payload);
    }
  }
}

void InputBufferFireWire::OnDescriptors(uint32_t first, uint32_t count, uint64_t) {
  if (!fVariant.midiOn || !fMidiClientOn || first >= fCount) return;
  if (count > fCount - first) count = fCount - first;
  uint8_t bytes[firewire::kMaxMidiBytesPerCall];
  const uint16_t offsets = static_cast<uint16_t>(fVariant.midiData | (uint32_t{fVariant.midiFlag} << 8));
  const uint32_t got = firewire::CollectMidi(fPackets, first, count, static_cast<uint32_t>(fFramesPerPacket),
                                             static_cast<uint32_t>(fQuadletsPerFrame), offsets, bytes);
  if (got == 0) return;
  if (DriverHoster* host = DriverHoster::Existing()) host->PostMidiBytes(fMidiPort, bytes, got);
}

// ---- measuring and copying ----

bool InputBufferFireWire::MeasurePeriod(firewire::PeriodMeasurement* out, bool* flag) {
  firewire::PeriodMeasurement m;
  if (!firewire::MeasurePeriod(fPackets, fCount, fFirstAttach, static_cast<uint32_t>(fFramesPerPacket),
                               static_cast<uint32_t>(fQuadletsPerFrame), static_cast<uint32_t>(fMinTicksPerFrame),
                               static_cast<uint32_t>(fMaxTicksPerFrame), &m))
    return false;
  bool anyFlag = false;
  for (uint32_t p = m.firstDataPacket; p < fCount; ++p)
    if (DataLengthAt(p) != kCipOnlyLength && FrameFlag(p)) anyFlag = true;
  fFirstData = m.firstDataPacket;
  fFirstWord = m.firstWord;
  fMeasured = m.clamped;
  if (flag) *flag = anyFlag;
  if (out) *out = m;
  return true;
}

void InputBufferFireWire::CopyFrames(uint32_t frames, const void* source, void* destination) {
  if (!fLayout) return;
  firewire::CopyFrames(static_cast<const uint8_t*>(source), static_cast<uint32_t>(fQuadletsPerFrame),
                       fLayout->receiveSampleOffset, fLayout->receiveChannels, frames, 0,
                       static_cast<uint32_t*>(destination));
}

uint32_t InputBufferFireWire::CopyPackets(uint32_t from, uint32_t count, int32_t* area, int32_t c, uint32_t mult) {
  const uint32_t n = static_cast<uint32_t>(fFramesPerPacket);
  const uint32_t s = fLayout->channelsPerBlock * 16;  // quadlets a client block
  // The client holds F frames: packet positions beyond it are not written
  // (a ring longer than the period while the stream finds its lock).
  const int64_t positions = fPeriodFrames ? fPeriodFrames / (mult == 4 ? 32 : mult == 2 ? 16 : 8) : INT64_MAX;
  int64_t position = c;
  uint32_t p = from;
  for (uint32_t done = 0; done < count && p < fCount; ++p) {
    if (DataLengthAt(p) == kCipOnlyLength) continue;
    ++done;
    const int64_t at = position++;
    if (!area || at < 0 || at >= positions) continue;
    const uint8_t* payload = Payload(p, 0);
    if (mult == 4) {
      int32_t* block = area + at * 2 * s;
      CopyFrames(16, payload, block);
      CopyFrames(16, payload + 16 * fQuadletsPerFrame * 4, block + s);
    } else if (mult == 2) {
      CopyFrames(16, payload, area + at * s);
    } else {
      CopyFrames(n < 8 ? n : 8, payload, area + (at / 2) * s + (at % 2) * 8);
    }
  }
  return p;
}

void InputBufferFireWire::ReadPeriod(uint32_t a, int32_t* areaB, int32_t c, uint32_t m, int32_t* areaD,
                                     int32_t clockSource, SerialDecoderState* decoder, uint64_t* position,
                                     uint64_t* position2, uint32_t* firstTime) {
  if (fVariant.number == 5 || !fLayout) return;
  if (firstTime) *firstTime = fFirstWord;
  const uint32_t form = fVariant.number == 1 ? 1 : fVariant.number == 2 ? 2 : 3;
  const uint32_t n = static_cast<uint32_t>(fFramesPerPacket);
  uint64_t pos = 0;
  if (clockSource == 5) {
    if (form == 1) {
      if (c == 0) PacketTimestamp(fFirstData, &pos);
    } else if (decoder) {
      pos = form == 2 ? DecoderA(decoder) : SerialPosition(decoder);
    }
  } else if (clockSource == 6) {
    pos = SoftwareTimecode();
  }
  if (c == 0 && position) *position = pos;
  const uint32_t mult = form == 1 ? 1 : form == 2 ? (n == 8 ? 1 : 2) : fMultiplier;
  uint32_t next = CopyPackets(fFirstData, a, areaB, c, mult);
  if (m > 0) {
    if (form != 1 && (clockSource == 5 || clockSource == 6)) {
      if (position2) *position2 = pos ? pos + uint64_t{a} * n : 0;
    } else if (form == 1 && clockSource == 5) {
      uint64_t p2 = 0;
      next = PacketTimestamp(next, &p2);
      if (position2) *position2 = p2;
    }
    CopyPackets(next, m, areaD, 0, mult);
  }
}

uint32_t InputBufferFireWire::PacketTimestamp(uint32_t start, uint64_t* position) {
  uint32_t p = start;
  while (p < fCount && DataLengthAt(p) == kCipOnlyLength) ++p;
  if (p >= fCount) return fCount;
  if (fVariant.number == 1 && position) {
    const uint8_t* packet = fPackets[p];
    *position = (packet[fFlagOffset] & 0x04) ? 0 : uint64_t{GetBe32(packet + fStampOffset) - kPositionBias};
  }
  return p;
}

uint32_t InputBufferFireWire::DecoderA(SerialDecoderState* state) {
  const uint32_t n = static_cast<uint32_t>(fFramesPerPacket);
  const uint32_t q = static_cast<uint32_t>(fQuadletsPerFrame);
  uint32_t result = 0, examined = 0;
  for (uint32_t p = fFirstData; p < fCount; ++p) {
    if (DataLengthAt(p) == kCipOnlyLength) continue;
    for (uint32_t f = 0; f < n; ++f) {
      const uint32_t bit = fPackets[p][16 + (f + 1) * 4 * q - 1] & 1;
      ++examined;
      if (state->counter < 0) {
        state->counter = bit ? -33 : state->counter + 1;
      } else if (state->counter == 0) {
        if (bit) state->counter = 1, state->bits = 0;
      } else {
        state->bits = (state->bits << 1) | bit;
        if (++state->counter == 33) {
          result = state->bits - examined - kPositionBias;
          state->counter = -33;
          state->bits = 0;
        }
      }
    }
  }
  return result;
}

uint32_t InputBufferFireWire::SerialPosition(SerialDecoderState* state) {
  const uint32_t n = static_cast<uint32_t>(fFramesPerPacket);
  const uint32_t q = static_cast<uint32_t>(fQuadletsPerFrame);
  firewire::SerialDecoder d{state->counter, state->bits};
  const uint32_t result = firewire::SerialPosition(fPackets, fCount, fFirstData, n, q, &d);
  state->counter = d.counter;
  state->bits = d.bits;
  // The byte stream of bit 5 of payload byte 5, every frame.
  if (q * 4 >= 4 + 6) {
    for (uint32_t p = fFirstData; p < fCount; ++p) {
      if (DataLengthAt(p) == kCipOnlyLength) continue;
      for (uint32_t f = 0; f < n; ++f) {
        const uint32_t bit = (Payload(p, f)[5] >> 5) & 1;
        if (state->assembler & 0x80) {
          const uint32_t byte = ((state->assembler << 1) | bit) & 0xFF;
          if (state->length < SerialDecoderState::kByteCapacity) state->bytes[state->length++] = static_cast<uint8_t>(byte);
          state->assembler = 0;
        } else {
          state->assembler = (state->assembler << 1) | bit;
        }
      }
    }
  }
  return result;
}

// ---- timecode ----

uint64_t InputBufferFireWire::SoftwareTimecode() {
  TimecodeEngine* tc = Timecode();
  if (!tc || !fLayout) return 0;
  tc->ApplySettings();
  const uint32_t n = static_cast<uint32_t>(fFramesPerPacket);
  if (tc->ReaderMode() == TimecodeEngine::kNone) {
    for (uint32_t p = fFirstData; p < fCount; ++p)
      for (uint32_t f = 0; f < n; ++f) tc->CountSample(false);
    return 0;
  }
  if (tc->ReaderMode() == TimecodeEngine::kEdges) return HardwareTimecode();
  SMPTEReader& reader = tc->Reader();
  reader.SetCapacity(fCount * n);
  reader.KeepLastSamples();
  const bool formB = fVariant.number >= 6;
  uint32_t offset = tc->ReaderChannel() * 3;
  if (formB || fMultiplier < 4) offset += fLayout->receiveSampleOffset;
  if (offset + 2 > static_cast<uint32_t>(fQuadletsPerFrame - 1) * 4) return 0;
  const uint32_t step = fMeasured * fMultiplier;
  for (uint32_t p = fFirstData; p < fCount; ++p) {
    if (DataLengthAt(p) == kCipOnlyLength) continue;
    const uint64_t t = FrameTime(p, 0);
    uint32_t cycleWord = firewire::CycleWordOf(t);
    uint64_t ticks = firewire::OffsetOf(t);
    for (uint32_t f = 0; f < n; f += fMultiplier) {
      const uint8_t* s = Payload(p, f) + offset;
      reader.PushSample(cycleWord | static_cast<uint32_t>(ticks >> 16), static_cast<int16_t>((s[0] << 8) | s[1]));
      ticks += step;
      while (ticks >= firewire::kTicksPerCycle) {
        ticks -= firewire::kTicksPerCycle;
        cycleWord = cycleWord + 4096 >= firewire::kCycleWordWrap ? 0 : cycleWord + 4096;
      }
    }
  }
  reader.ProcessSamples(tc, step);
  return static_cast<uint64_t>(tc->SamplePosition());
}

uint64_t InputBufferFireWire::HardwareTimecode() {
  TimecodeEngine* tc = Timecode();
  if (!tc || (fVariant.number != 3 && fVariant.number < 6)) return 0;
  const uint64_t position = static_cast<uint64_t>(tc->SamplePosition());
  tc->ApplySettings();
  const uint32_t n = static_cast<uint32_t>(fFramesPerPacket);
  const bool formB = fVariant.number >= 6;
  for (uint32_t p = fFirstData; p < fCount; ++p) {
    if (DataLengthAt(p) == kCipOnlyLength) continue;
    for (uint32_t f = 0; f < n; ++f) {
      const uint8_t* payload = Payload(p, f);
      const uint32_t word = formB ? (payload[0] | (uint32_t{payload[1]} << 8)) : (payload[4] | (uint32_t{payload[5]} << 8));
      const bool edge = formB ? (word & 0x1000) != 0 : (word & 0x8000) != 0;
      if (edge) {
        const uint64_t t = FrameTime(p, f);
        tc->EdgeInput(formB ? (word >> 1) & 0x7FF : word & 0xFFF, firewire::CycleWordOf(t), firewire::OffsetOf(t),
                      fMeasured);
      }
      tc->CountSample(false);
    }
  }
  return position;
}
