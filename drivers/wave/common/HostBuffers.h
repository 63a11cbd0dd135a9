// The host buffers of the wave streams: a CyclicBuffer (two periods in pool
// owned by the stream's StreamDmaChannel, which the WaveCyclic port reads
// and writes) and an RTBuffer (a whole number of periods in pages from the
// WaveRT port, mapped into the audio engine). Both convert one period at a
// time at the position of the next period.
#pragma once

#include <cstdint>

#include "drivers/wave/common/PeriodCopy.h"
#include "platform/ks/portcls.h"

namespace wave {

// IDmaChannel over a pool buffer.
class StreamDmaChannel : public IDmaChannel, public CUnknown {
 public:
  explicit StreamDmaChannel(WaveParent parent) : CUnknown(nullptr), fParent(parent) {}
  ~StreamDmaChannel() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS AllocateBuffer(ULONG bufferSize, PHYSICAL_ADDRESS* constraint) override;
  void FreeBuffer() override;
  ULONG TransferCount() override { return fSize; }
  ULONG MaximumBufferSize() override { return fSize; }
  ULONG AllocatedBufferSize() override { return fSize; }
  ULONG BufferSize() override { return fSize; }
  void SetBufferSize(ULONG) override {}
  PVOID SystemAddress() override { return fBuffer; }
  PHYSICAL_ADDRESS PhysicalAddress() override;
  void* GetAdapterObject() override { return nullptr; }
  void CopyTo(PVOID destination, PVOID source, ULONG byteCount) override;
  void CopyFrom(PVOID destination, PVOID source, ULONG byteCount) override;

 private:
  WaveParent fParent;
  uint8_t* fBuffer = nullptr;
  ULONG fSize = 0;
};

class CyclicBuffer {
 public:
  // Reads the parent's figures; the storage comes with AttachDmaChannel.
  CyclicBuffer(WaveParent parent, uint32_t firstChannel, uint32_t channels, uint32_t bytesPerSample, bool capture);
  // A layout given directly (tests).
  explicit CyclicBuffer(const PeriodLayout& layout);
  ~CyclicBuffer();
  // Allocates two periods through `dma` (referenced) and zeroes them.
  NTSTATUS AttachDmaChannel(StreamDmaChannel* dma);

  void Clear();
  // Capture from or playback into the parent block; then the next period.
  void ConvertPeriod(uint8_t* block);
  uint32_t PositionSamples() const { return fPosition; }
  uint32_t LengthSamples() const { return fLengthSamples; }
  const PeriodLayout& Layout() const { return fLayout; }
  uint8_t* Host() const { return fHost; }
  StreamDmaChannel* Dma() const { return fDma; }

  static void* operator new(size_t bytes) noexcept;
  static void operator delete(void* p);

 private:
  PeriodLayout fLayout;
  StreamDmaChannel* fDma = nullptr;
  uint8_t* fHost = nullptr;
  uint32_t fLengthSamples = 0;
  uint32_t fPosition = 0;
};

class RTBuffer {
 public:
  RTBuffer(WaveParent parent, uint32_t firstChannel, uint32_t channels, uint32_t bytesPerSample, bool capture);
  explicit RTBuffer(const PeriodLayout& layout, WaveParent parent);
  ~RTBuffer();
  // The requested bytes rounded up to whole periods, at least one period
  // (interface) or two (card), in pages from `port` mapped cached.
  NTSTATUS Allocate(ULONG requestedBytes, PPORTWAVERTSTREAM port);

  void Clear();
  void ConvertPeriod(uint8_t* block);
  PMDL Mdl() const { return fMdl; }
  uint8_t* Host() const { return fHost; }
  uint32_t LengthBytes() const { return fLengthBytes; }
  uint32_t LengthSamples() const { return fLengthSamples; }
  uint32_t PositionSamples() const { return fPosition; }
  // Bytes moved since the buffer was built. 64-bit: a 32-bit count wraps
  // after 2^31 bytes (23 minutes of 16 channels at 192 kHz), which breaks
  // positions derived from it.
  uint64_t BytesTransferred() const { return fBytes; }
  void SetBytesTransferred(uint64_t bytes) { fBytes = bytes; }
  const PeriodLayout& Layout() const { return fLayout; }

  static void* operator new(size_t bytes) noexcept;
  static void operator delete(void* p);

 private:
  PeriodLayout fLayout;
  WaveParent fParent;
  PPORTWAVERTSTREAM fPort = nullptr;
  PMDL fMdl = nullptr;
  uint8_t* fHost = nullptr;
  uint32_t fLengthBytes = 0;
  uint32_t fLengthSamples = 0;
  uint32_t fPosition = 0;
  uint64_t fBytes = 0;
};

}  // namespace wave
