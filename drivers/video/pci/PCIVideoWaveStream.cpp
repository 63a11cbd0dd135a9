#include "drivers/video/pci/PCIVideoWaveStream.h"

#include <algorithm>
#include <cstring>

#include "drivers/video/pci/PCIVideoWaveMiniport.h"
#include "platform/ks/ks.h"
#include "platform/wdm/mm.h"
#include "platform/wdm/pool.h"

namespace pcivideo {

namespace {

constexpr ULONG kWaveTag = ZarnPoolTag("ZARN");

int32_t Read24(const uint8_t* p) {
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8)) >> 8;
}
void Write24(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v);
}

}  // namespace

// ---- DMA channel ----

NTSTATUS PCIVideoDmaChannel::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IDmaChannel) {
    *object = static_cast<IDmaChannel*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS PCIVideoDmaChannel::AllocateBuffer(ULONG bufferSize, PHYSICAL_ADDRESS*) {
  if (fBuffer) return STATUS_UNSUCCESSFUL;
  fBuffer = static_cast<uint8_t*>(ExAllocatePoolZero(NonPagedPoolNx, bufferSize ? bufferSize : 1, kWaveTag));
  if (!fBuffer) return STATUS_INSUFFICIENT_RESOURCES;
  fSize = bufferSize;
  return STATUS_SUCCESS;
}

void PCIVideoDmaChannel::FreeBuffer() {
  if (fBuffer) ExFreePool(fBuffer);
  fBuffer = nullptr;
  fSize = 0;
}

PHYSICAL_ADDRESS PCIVideoDmaChannel::PhysicalAddress() {
  if (fBuffer) return MmGetPhysicalAddress(fBuffer);
  PHYSICAL_ADDRESS none{};
  return none;
}

void PCIVideoDmaChannel::CopyTo(PVOID destination, PVOID source, ULONG byteCount) {
  std::memcpy(destination, source, byteCount);
}
void PCIVideoDmaChannel::CopyFrom(PVOID destination, PVOID source, ULONG byteCount) {
  std::memcpy(destination, source, byteCount);
}

// ---- stream ----

PCIVideoWaveStream::PCIVideoWaveStream(PUNKNOWN outer, PCIVideoWaveMiniport* miniport, AudioEngine* engine,
                                       bool capture)
    : CUnknown(outer), fMiniport(miniport), fEngine(engine), fCapture(capture) {
  fMiniport->AddRef();
  if (fEngine) fEngine->Retain();
}

PCIVideoWaveStream::~PCIVideoWaveStream() {
  if (fJoined && fEngine) fEngine->RemoveClient(this);
  if (fGroup) fGroup->Release();
  if (fDma) fDma->Release();
  if (fEngine) fEngine->Release();
  fMiniport->Release();
}

NTSTATUS PCIVideoWaveStream::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IMiniportWaveCyclicStream) {
    *object = static_cast<IMiniportWaveCyclicStream*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

void PCIVideoWaveStream::Attach(PCIVideoDmaChannel* dma, PSERVICEGROUP group, PPORTWAVECYCLIC port) {
  fDma = dma;
  fDma->AddRef();
  fGroup = group;
  if (fGroup) fGroup->AddRef();
  fPort = port;
}

NTSTATUS PCIVideoWaveStream::SetFormat(PKSDATAFORMAT format) {
  if (fState == KSSTATE_RUN) return STATUS_UNSUCCESSFUL;
  if (!format || format->FormatSize <= 81 || format->MajorFormat != KSDATAFORMAT_TYPE_AUDIO ||
      format->SubFormat != KSDATAFORMAT_SUBTYPE_PCM || format->Specifier != KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)
    return STATUS_INVALID_PARAMETER;
  auto* wave = reinterpret_cast<WAVEFORMATEX*>(reinterpret_cast<uint8_t*>(format) + sizeof(KSDATAFORMAT));
  if (wave->wBitsPerSample < 16 || wave->wBitsPerSample > 32) return STATUS_INVALID_PARAMETER;
  // A format the stream cannot take is rewritten to the nearest it can,
  // and refused, so the caller may offer the rewritten one.
  bool rewritten = false;
  if (wave->nChannels != fChannels) {
    wave->nChannels = static_cast<USHORT>(fChannels);
    return STATUS_INVALID_PARAMETER;
  }
  const ULONG perChannel = wave->nBlockAlign / fChannels;
  if (perChannel == 2) {
    if (wave->wBitsPerSample != 16) wave->wBitsPerSample = 16, rewritten = true;
  } else if (perChannel == 4) {
    if (wave->wBitsPerSample < 24) wave->wBitsPerSample = 32, rewritten = true;
  } else {
    wave->nBlockAlign = static_cast<USHORT>(4 * fChannels);
    rewritten = true;
  }
  if (rewritten) return STATUS_INVALID_PARAMETER;
  if (fEngine && fEngine->SetSampleRate(wave->nSamplesPerSec) != wave->nSamplesPerSec) return STATUS_INVALID_PARAMETER;
  fBits = wave->wBitsPerSample;
  fBlockAlign = fBits * fChannels / 8;
  fNotificationSize = fBlockAlign * 512;
  return STATUS_SUCCESS;
}

ULONG PCIVideoWaveStream::SetNotificationFreq(ULONG interval, PULONG framingSize) {
  if (fEngine && framingSize) *framingSize = fNotificationSize;
  return interval;
}

NTSTATUS PCIVideoWaveStream::SetState(KSSTATE state) {
  KIRQL old;
  switch (state) {
    case KSSTATE_STOP:
      if (fJoined && fEngine) fEngine->RemoveClient(this);
      fJoined = false;
      KeAcquireSpinLock(&fLock, &old);
      fState = KSSTATE_STOP;
      fPosition = fSinceNotify = 0;
      KeReleaseSpinLock(&fLock, old);
      break;
    case KSSTATE_PAUSE:
      if (fEngine) fEngine->WaitForClock(true);
      KeAcquireSpinLock(&fLock, &old);
      fState = KSSTATE_PAUSE;
      fPosition = fSinceNotify = 0;
      KeReleaseSpinLock(&fLock, old);
      break;
    case KSSTATE_RUN:
      KeAcquireSpinLock(&fLock, &old);
      fState = KSSTATE_RUN;
      fPosition = fSinceNotify = 0;
      KeReleaseSpinLock(&fLock, old);
      if (fEngine && !fJoined) {
        fJoined = true;
        fEngine->AddClient(this);
      }
      break;
    default:
      break;
  }
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoWaveStream::GetPosition(PULONG position) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  *position = fPosition;
  KeReleaseSpinLock(&fLock, old);
  return STATUS_SUCCESS;
}

uint32_t PCIVideoWaveStream::Advance(uint32_t count) {
  const ULONG size = fDma->AllocatedBufferSize();
  fPosition = (fPosition + count * fBlockAlign) % size;
  fSinceNotify += count * fBlockAlign;
  uint32_t notifications = 0;
  while (fSinceNotify >= fNotificationSize) {
    fSinceNotify -= fNotificationSize;
    ++notifications;
  }
  return notifications;
}

// The port is told with the lock let go: serving the group reads the
// stream's position, which takes the lock.
void PCIVideoWaveStream::Notify(uint32_t notifications) {
  for (uint32_t i = 0; i < notifications; ++i)
    if (fPort) fPort->Notify(fGroup);
}

void PCIVideoWaveStream::InputCallback(uint32_t frame, uint32_t count) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  if (fState != KSSTATE_RUN || !fDma || !fDma->SystemAddress() || !fCapture) {
    KeReleaseSpinLock(&fLock, old);
    return;
  }
  uint32_t offsets[2] = {fMiniport->Entry().offset, fMiniport->Entry().offset + 3};
  const uint32_t swap = fMiniport->SwapCode();
  if (swap && fMiniport->PinPair() == swap + 2) std::swap(offsets[0], offsets[1]);
  auto* buffer = static_cast<uint8_t*>(fDma->SystemAddress());
  const ULONG size = fDma->AllocatedBufferSize();
  const uint8_t* ring = fEngine->InputRing();
  const uint32_t bytes = fBits == 16 ? 2 : 4;
  const uint32_t frameBytes = 2 * bytes;
  ULONG at = size ? fPosition % size : 0;
  // The frames that lie whole before the buffer's end are written in
  // place, a run at a time; a frame across the end byte by byte.
  for (uint32_t k = 0; k < count && size;) {
    uint32_t run = std::min<uint32_t>((size - at) / frameBytes, count - k);
    if (run == 0) {
      const uint8_t* f = ring + (frame + k) * AudioEngine::kInputFrameBytes;
      for (uint32_t ch = 0; ch < 2; ++ch) {
        const uint8_t* p = f + offsets[ch];
        const uint8_t s16[2] = {p[1], p[0]}, s32[4] = {0, p[2], p[1], p[0]};
        for (uint32_t b = 0; b < bytes; ++b) buffer[(at + b) % size] = bytes == 2 ? s16[b] : s32[b];
        at = (at + bytes) % size;
      }
      ++k;
      continue;
    }
    uint8_t* out = buffer + at;
    for (uint32_t j = 0; j < run; ++j, out += frameBytes) {
      const uint8_t* f = ring + (frame + k + j) * AudioEngine::kInputFrameBytes;
      for (uint32_t ch = 0; ch < 2; ++ch) {
        const uint8_t* p = f + offsets[ch];
        uint8_t* o = out + ch * bytes;
        if (bytes == 2) {
          o[0] = p[1], o[1] = p[0];
        } else {
          o[0] = 0, o[1] = p[2], o[2] = p[1], o[3] = p[0];
        }
      }
    }
    k += run;
    at = (at + run * frameBytes) % size;
  }
  const uint32_t notifications = Advance(count);
  KeReleaseSpinLock(&fLock, old);
  Notify(notifications);
}

uint32_t PCIVideoWaveStream::OutputCallback(uint32_t frame, uint32_t count, uint32_t m) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  if (fState != KSSTATE_RUN || !fDma || !fDma->SystemAddress() || fCapture) {
    KeReleaseSpinLock(&fLock, old);
    return m;
  }
  const uint32_t g = 3u << (fMiniport->PinPair() - 1);
  const bool add = (m & g) != 0;
  const uint32_t offsets[2] = {fMiniport->Entry().offset, fMiniport->Entry().offset + 3};
  auto* buffer = static_cast<uint8_t*>(fDma->SystemAddress());
  const ULONG size = fDma->AllocatedBufferSize();
  uint8_t* ring = fEngine->OutputRing();
  const uint32_t bytes = fBits == 16 ? 2 : 4;
  const uint32_t frameBytes = 2 * bytes;
  auto place = [&](uint8_t* f, uint32_t ch, const uint8_t* s) {
    int32_t v;
    if (bytes == 2) {
      v = static_cast<int16_t>(s[0] | (s[1] << 8)) * 256;
    } else {
      int32_t w;
      std::memcpy(&w, s, 4);
      v = w >> 8;
    }
    uint8_t* p = f + offsets[ch];
    if (add) v = static_cast<int32_t>(std::clamp<int64_t>(int64_t{Read24(p)} + v, -0x800000, 0x7FFFFF));
    Write24(p, v);
  };
  ULONG at = size ? fPosition % size : 0;
  // The played bytes are cleared behind the copy. The frames that lie
  // whole before the buffer's end are read in place, a run at a time; a
  // frame across the end byte by byte.
  for (uint32_t k = 0; k < count && size;) {
    uint32_t run = std::min<uint32_t>((size - at) / frameBytes, count - k);
    if (run == 0) {
      uint8_t* f = ring + (frame + k) * AudioEngine::kOutputFrameBytes;
      for (uint32_t ch = 0; ch < 2; ++ch) {
        uint8_t s[4] = {};
        for (uint32_t b = 0; b < bytes; ++b) {
          s[b] = buffer[(at + b) % size];
          buffer[(at + b) % size] = 0;
        }
        at = (at + bytes) % size;
        place(f, ch, s);
      }
      ++k;
      continue;
    }
    const uint8_t* in = buffer + at;
    for (uint32_t j = 0; j < run; ++j, in += frameBytes) {
      uint8_t* f = ring + (frame + k + j) * AudioEngine::kOutputFrameBytes;
      place(f, 0, in);
      place(f, 1, in + bytes);
    }
    std::memset(buffer + at, 0, static_cast<size_t>(run) * frameBytes);
    k += run;
    at = (at + run * frameBytes) % size;
  }
  const uint32_t notifications = Advance(count);
  KeReleaseSpinLock(&fLock, old);
  Notify(notifications);
  return m | g;
}

}  // namespace pcivideo
