#include "drivers/wave/common/HostBuffers.h"

#include <cstring>

#include "platform/wdm/mm.h"
#include "platform/wdm/pool.h"

namespace wave {

namespace {
constexpr ULONG kTag = ZARN_POOL_TAG("ZARN");
}

// ---- StreamDmaChannel ----

StreamDmaChannel::~StreamDmaChannel() { FreeBuffer(); }

NTSTATUS StreamDmaChannel::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IDmaChannel) {
    *object = static_cast<IDmaChannel*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS StreamDmaChannel::AllocateBuffer(ULONG bufferSize, PHYSICAL_ADDRESS*) {
  if (fBuffer) return STATUS_UNSUCCESSFUL;
  ULONG size = bufferSize;
  if (fParent == WaveParent::Card && size < 4) size = 4;
  fBuffer = static_cast<uint8_t*>(ExAllocatePoolZero(NonPagedPool, size ? size : 1, kTag));
  if (!fBuffer) return STATUS_INSUFFICIENT_RESOURCES;
  fSize = bufferSize;
  return STATUS_SUCCESS;
}

void StreamDmaChannel::FreeBuffer() {
  if (fBuffer) ExFreePoolWithTag(fBuffer, kTag);
  fBuffer = nullptr;
  fSize = 0;
}

PHYSICAL_ADDRESS StreamDmaChannel::PhysicalAddress() { return MmGetPhysicalAddress(fBuffer); }

void StreamDmaChannel::CopyTo(PVOID destination, PVOID source, ULONG byteCount) {
  std::memcpy(destination, source, byteCount);
}
void StreamDmaChannel::CopyFrom(PVOID destination, PVOID source, ULONG byteCount) {
  std::memcpy(destination, source, byteCount);
}

// ---- CyclicBuffer ----

void* CyclicBuffer::operator new(size_t bytes) noexcept { return ExAllocatePoolZero(NonPagedPool, bytes, kTag); }
void CyclicBuffer::operator delete(void* p) {
  if (p) ExFreePoolWithTag(p, kTag);
}

CyclicBuffer::CyclicBuffer(WaveParent parent, uint32_t firstChannel, uint32_t channels, uint32_t bytesPerSample,
                           bool capture) {
  BuildPeriodLayout(fLayout, parent, firstChannel, channels, bytesPerSample, capture);
  fLengthSamples = fLayout.samplesPerPeriod * 2;
}

CyclicBuffer::CyclicBuffer(const PeriodLayout& layout) : fLayout(layout) {
  fLengthSamples = fLayout.samplesPerPeriod * 2;
}

CyclicBuffer::~CyclicBuffer() {
  if (fDma) {
    fDma->FreeBuffer();
    fDma->Release();
  }
}

NTSTATUS CyclicBuffer::AttachDmaChannel(StreamDmaChannel* dma) {
  if (fDma || !dma) return STATUS_INVALID_PARAMETER;
  fDma = dma;
  fDma->AddRef();
  const NTSTATUS status = fDma->AllocateBuffer(fLengthSamples * fLayout.bytesPerSample, nullptr);
  if (!NT_SUCCESS(status)) return status;
  fHost = static_cast<uint8_t*>(fDma->SystemAddress());
  if (!fHost) return STATUS_DEVICE_CONFIGURATION_ERROR;
  Clear();
  return STATUS_SUCCESS;
}

void CyclicBuffer::Clear() {
  if (fHost) std::memset(fHost, 0, static_cast<size_t>(fLengthSamples) * fLayout.bytesPerSample);
}

void CyclicBuffer::ConvertPeriod(uint8_t* block) {
  if (!fHost || !block || !fLayout.convert || fLengthSamples == 0) return;
  fLayout.convert(fLayout, fHost + static_cast<size_t>(fPosition) * fLayout.bytesPerSample, block);
  fPosition += fLayout.samplesPerPeriod;
  if (fPosition >= fLengthSamples) fPosition = 0;
}

// ---- RTBuffer ----

void* RTBuffer::operator new(size_t bytes) noexcept { return ExAllocatePoolZero(NonPagedPool, bytes, kTag); }
void RTBuffer::operator delete(void* p) {
  if (p) ExFreePoolWithTag(p, kTag);
}

RTBuffer::RTBuffer(WaveParent parent, uint32_t firstChannel, uint32_t channels, uint32_t bytesPerSample, bool capture)
    : fParent(parent) {
  BuildPeriodLayout(fLayout, parent, firstChannel, channels, bytesPerSample, capture);
}

RTBuffer::RTBuffer(const PeriodLayout& layout, WaveParent parent) : fLayout(layout), fParent(parent) {}

RTBuffer::~RTBuffer() {
  if (!fPort || !fMdl) return;
  fPort->UnmapAllocatedPages(fHost, fMdl);
  fPort->FreePagesFromMdl(fMdl);
}

NTSTATUS RTBuffer::Allocate(ULONG requestedBytes, PPORTWAVERTSTREAM port) {
  const uint32_t period = fLayout.bytesPerPeriod;
  if (!port || period == 0 || fMdl) return STATUS_DEVICE_CONFIGURATION_ERROR;
  uint64_t periods = (static_cast<uint64_t>(requestedBytes) + period - 1) / period;
  const uint64_t least = fParent == WaveParent::Card ? 2 : 1;
  if (periods < least) periods = least;
  const uint64_t size = periods * period;
  if (size > 0x10000000ull) return STATUS_INSUFFICIENT_RESOURCES;
  PHYSICAL_ADDRESS high;
  high.QuadPart = -1;
  PMDL mdl = port->AllocatePagesForMdl(high, static_cast<SIZE_T>(size));
  if (!mdl) return STATUS_INSUFFICIENT_RESOURCES;
  if (MmGetMdlByteCount(mdl) < size) {
    port->FreePagesFromMdl(mdl);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  auto* host = static_cast<uint8_t*>(port->MapAllocatedPages(mdl, MmCached));
  if (!host) {
    port->FreePagesFromMdl(mdl);
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  fPort = port;
  fMdl = mdl;
  fHost = host;
  fLengthBytes = static_cast<uint32_t>(size);
  fLengthSamples = fLengthBytes / fLayout.bytesPerSample;
  Clear();
  return STATUS_SUCCESS;
}

void RTBuffer::Clear() {
  if (fHost) std::memset(fHost, 0, fLengthBytes);
}

void RTBuffer::ConvertPeriod(uint8_t* block) {
  if (!fHost || !block || !fLayout.convert || fLengthSamples == 0) return;
  fLayout.convert(fLayout, fHost + static_cast<size_t>(fPosition) * fLayout.bytesPerSample, block);
  fPosition += fLayout.samplesPerPeriod;
  if (fPosition >= fLengthSamples) fPosition = 0;
  fBytes += fLayout.bytesPerPeriod;
}

}  // namespace wave
