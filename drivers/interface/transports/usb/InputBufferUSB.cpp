#include "drivers/interface/transports/usb/InputBufferUSB.h"

#include <cstring>
#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/transports/SMPTEReader.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"
#include "drivers/interface/transports/usb/USBClock.h"

namespace {

// The models whose frames carry their device data at byte 6.
bool DataAtByte6(const Driver* model) {
  if (!model) return false;
  const uint32_t code = model->GetModelDescriptorId();
  return code == 6 || code == 9 || code == 21;
}

// A stamp as the SMPTE reader takes it: the cycle (within the second) in
// bits 12-24 and the offset (ticks of 3072 a cycle, 16.16).
void CycleWordOf(FixedPoint64 time, uint32_t* cycleWord, uint32_t* ticks) {
  const uint64_t raw = static_cast<uint64_t>(time.Raw());
  *cycleWord = static_cast<uint32_t>((raw >> 32) % 8000) << 12;
  *ticks = static_cast<uint32_t>(((raw & 0xFFFFFFFFu) * 3072) >> 16);
}

uint32_t Be32(const uint8_t* b) { return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]; }

}  // namespace

InputBufferUSB::~InputBufferUSB() { delete[] fTable; }

bool InputBufferUSB::Initialize(uint32_t g, uint32_t e, uint32_t multiplier, const StreamFormat* layout,
                                uint8_t* ring, uint32_t ringBytes) {
  if (!layout || g == 0 || e == 0) return false;
  SetFormat(static_cast<int32_t>(g), static_cast<int32_t>(layout->receiveQuadlets), static_cast<int32_t>(e), 0, 0);
  fLayout = layout;
  fG = g;
  fE = e;
  fMultiplier = multiplier ? multiplier : 1;
  fStride = g * layout->receiveQuadlets * 4;
  if (!ring || fStride == 0 || ringBytes < fStride) return false;
  fRing = ring;
  fPackets = ringBytes / fStride;
  if (fPackets > kRingPackets) fPackets = kRingPackets;
  fTableSize = 4 * e;
  fTable = new (std::nothrow) const uint8_t*[fTableSize];
  if (!fTable) return false;
  for (uint32_t i = 0; i < fTableSize; ++i) fTable[i] = fRing;
  fDeviceOffset = DataAtByte6(layout->model) ? 6 : 0;
  return true;
}

void InputBufferUSB::PrepareMidi() {
  fMidiPort = fLayout && fLayout->model ? fLayout->model->GetDeviceId() : 0;
}

void InputBufferUSB::CopyFrames(uint32_t frames, const void* source, void* destination) {
  if (!fLayout) return;
  firewire::CopyFrames(static_cast<const uint8_t*>(source), fLayout->receiveQuadlets, fLayout->receiveSampleOffset,
                       fLayout->receiveChannels, frames, 0, static_cast<uint32_t*>(destination));
}

void InputBufferUSB::Take(uint32_t index) {
  uint8_t* packet = PacketAt(index);
  fTable[fWrite % fTableSize] = packet;
  fWrite = (fWrite + 1) % fTableSize;
  packet[11] = 0;
  if (__atomic_load_n(&fInputOn, __ATOMIC_SEQ_CST)) ExtractMidi(packet);
  if (fTimecodeArmed) FeedTimecode(packet);
}

void InputBufferUSB::Scan() {
  if (!fTable) return;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  if (!fSynchronised) {
    uint32_t i = 0;
    while (i < fPackets && !Marked(fScanAt + i)) ++i;
    if (i == fPackets) {
      fLastTaken = 0;
      KeReleaseSpinLock(&fLock, irql);
      return;
    }
    fScanAt = (fScanAt + i) % fPackets;
    fSynchronised = true;
  }
  uint32_t taken = 0;
  for (uint32_t looked = 0; looked < fPackets; ++looked) {
    const bool here = Marked(fScanAt), next = Marked(fScanAt + 1), after = Marked(fScanAt + 2);
    if (here && (next || after)) {
      Take(fScanAt);
      ++taken;
      fScanAt = (fScanAt + 1) % fPackets;
    } else if (!here && next && after) {
      // An empty microframe: its packet is passed over, the next taken.
      fScanAt = (fScanAt + 1) % fPackets;
      Take(fScanAt);
      ++taken;
      fScanAt = (fScanAt + 1) % fPackets;
    } else {
      break;
    }
  }
  fLastTaken = taken;
  const int32_t drift = static_cast<int32_t>(taken) - static_cast<int32_t>(fE);
  if (static_cast<uint32_t>(drift < 0 ? -drift : drift) > fE / 2) {
    fSynchronised = false;
    fScanAt = (fScanAt + 1) % fPackets;
  }
  const uint32_t ahead = (fWrite + fTableSize - fRead) % fTableSize;
  if (!fReadSinceScan || ahead < fE) fRead = (fWrite + fTableSize - (fE + 8) % fTableSize) % fTableSize;
  fReadSinceScan = false;
  KeReleaseSpinLock(&fLock, irql);
}

void InputBufferUSB::ReadPeriod(uint32_t packets, int32_t* destination) {
  if (!fTable || !fLayout || !destination) return;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const uint32_t s = fLayout->channelsPerBlock * 16;  // quadlets of a client block
  const uint32_t frameBytes = fLayout->receiveQuadlets * 4;
  for (uint32_t k = 0; k < packets; ++k) {
    const uint8_t* packet = fTable[(fRead + k) % fTableSize];
    switch (fMultiplier) {
      case 4:
        CopyFrames(16, packet, destination + (2 * k) * s);
        CopyFrames(16, packet + 16 * frameBytes, destination + (2 * k + 1) * s);
        break;
      case 2:
        CopyFrames(16, packet, destination + k * s);
        break;
      default:
        firewire::CopyFrames(packet, fLayout->receiveQuadlets, fLayout->receiveSampleOffset,
                             fLayout->receiveChannels, 8, (k & 1) * 8,
                             reinterpret_cast<uint32_t*>(destination + (k / 2) * s));
        break;
    }
  }
  fRead = (fRead + packets) % fTableSize;
  fReadSinceScan = true;
  KeReleaseSpinLock(&fLock, irql);
}

void InputBufferUSB::ExtractMidi(const uint8_t* packet) {
  if (!fLayout) return;
  uint8_t bytes[kMaxMidiBytes];
  uint32_t got = 0;
  const uint32_t frameBytes = fLayout->receiveQuadlets * 4;
  for (uint32_t f = 0; f < fG && got < kMaxMidiBytes; ++f) {
    const uint8_t* frame = packet + f * frameBytes;
    if ((frame[10] & 1) && frame[9] != 0xFE) bytes[got++] = frame[9];
  }
  if (got == 0) return;
  if (fHooks.postMidi) {
    fHooks.postMidi(fHooks.context, fMidiPort, bytes, got);
  } else if (DriverHoster* host = DriverHoster::Existing()) {
    host->PostMidiBytes(fMidiPort, bytes, got);
  }
}

void InputBufferUSB::FeedStatus(bool locked) {
  if (!locked || !fLayout || !fLayout->model || !fTable) return;
  if (fHooks.hasListeners) {
    if (!fHooks.hasListeners(fHooks.context)) return;
  } else {
    DriverHoster* host = DriverHoster::Existing();
    if (!host || !host->HasMixerNotifyClients()) return;
  }
  const uint32_t frameBytes = fLayout->receiveQuadlets * 4;
  for (uint32_t k = 0; k < fE; ++k) {
    const uint8_t* packet = fTable[(fRead + k) % fTableSize];
    for (uint32_t f = 0; f < fG; ++f) {
      const uint8_t* frame = packet + f * frameBytes;
      if (fDeviceOffset == 0) {
        fLayout->model->HandleDevicePacket(frame);
      } else if (frame[fDeviceOffset] > 7) {
        fLayout->model->HandleDevicePacket(frame + fDeviceOffset);
      }
    }
  }
}

void InputBufferUSB::FeedTimecode(const uint8_t* packet) {
  TimecodeEngine* tc = fTimecode;
  if (!tc || !fLayout) return;
  const uint32_t frameBytes = fLayout->receiveQuadlets * 4;
  switch (tc->ReaderMode()) {
    case TimecodeEngine::kEdges:
      tc->ApplySettings();
      for (uint32_t f = 0; f < fG; ++f) {
        const uint8_t* frame = packet + f * frameBytes;
        const uint32_t word = frame[6] | uint32_t{frame[7]} << 8;
        if ((word & 0x1000) && fClock) {
          uint32_t cycleWord = 0, ticks = 0;
          CycleWordOf(fClock->DeviceCountToCycleTime(Be32(frame)), &cycleWord, &ticks);
          tc->EdgeInput((word >> 1) & 0x7FF, cycleWord, ticks, fMeasured);
        }
        // Counted at the stream's rate: the engine takes every
        // multiplier-th frame as a base-rate sample.
        tc->CountSample(false);
      }
      break;
    case TimecodeEngine::kAudio: {
      SMPTEReader& reader = tc->Reader();
      const uint32_t offset = fLayout->receiveSampleOffset + 3 * tc->ReaderChannel();
      if (offset + 2 <= frameBytes && fClock) {
        for (uint32_t f = 0; f < fG; f += fMultiplier) {
          const uint8_t* frame = packet + f * frameBytes;
          uint32_t cycleWord = 0, ticks = 0;
          CycleWordOf(fClock->DeviceCountToCycleTime(Be32(frame)), &cycleWord, &ticks);
          reader.PushSample(cycleWord | (ticks >> 16),
                            static_cast<int16_t>(uint16_t{frame[offset]} << 8 | frame[offset + 1]));
        }
      }
      if (++fAudioPackets >= fE) {
        fAudioPackets = 0;
        tc->ApplySettings();
        reader.ProcessSamples(tc, fMultiplier * fMeasured);
      }
      break;
    }
    default:
      for (uint32_t f = 0; f < fG; ++f) tc->CountSample(false);
      break;
  }
}
