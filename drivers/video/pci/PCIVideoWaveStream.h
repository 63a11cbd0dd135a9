// One wave-cyclic stream of a card endpoint: an engine client that every
// period copies between its cyclic buffer (its own DMA channel object, in
// system memory) and the engine's rings, and notifies the port each time
// a notification's worth of bytes has moved.
#pragma once

#include <cstdint>

#include "drivers/video/pci/AudioEngine.h"
#include "platform/ks/portcls.h"

namespace pcivideo {

class PCIVideoWaveMiniport;

// The stream's cyclic buffer.
class PCIVideoDmaChannel : public IDmaChannel, public CUnknown {
 public:
  explicit PCIVideoDmaChannel(PUNKNOWN outer) : CUnknown(outer) {}
  ~PCIVideoDmaChannel() override { FreeBuffer(); }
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
  uint8_t* fBuffer = nullptr;
  ULONG fSize = 0;
};

class PCIVideoWaveStream : public IMiniportWaveCyclicStream, public CUnknown, public AudioEngineClient {
 public:
  PCIVideoWaveStream(PUNKNOWN outer, PCIVideoWaveMiniport* miniport, AudioEngine* engine, bool capture);
  ~PCIVideoWaveStream() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS SetFormat(PKSDATAFORMAT format) override;
  ULONG SetNotificationFreq(ULONG interval, PULONG framingSize) override;
  NTSTATUS SetState(KSSTATE state) override;
  NTSTATUS GetPosition(PULONG position) override;
  NTSTATUS NormalizePhysicalPosition(PLONGLONG) override { return STATUS_NOT_SUPPORTED; }
  void Silence(PVOID, ULONG) override {}

  // Given by the miniport at creation.
  void Attach(PCIVideoDmaChannel* dma, PSERVICEGROUP group, PPORTWAVECYCLIC port);

  // Engine client.
  bool MayChangeRate() override { return false; }
  void SetTimeInfo(uint32_t, uint64_t) override {}
  void InputCallback(uint32_t frame, uint32_t count) override;
  uint32_t OutputCallback(uint32_t frame, uint32_t count, uint32_t written) override;

  ULONG BitsPerSample() const { return fBits; }
  ULONG BlockAlign() const { return fBlockAlign; }
  ULONG NotificationSize() const { return fNotificationSize; }

 private:
  uint32_t Advance(uint32_t count);
  void Notify(uint32_t notifications);

  PCIVideoWaveMiniport* fMiniport;
  AudioEngine* fEngine;
  bool fCapture;
  ULONG fChannels = 2;
  ULONG fBits = 16;
  ULONG fBlockAlign = 4;
  ULONG fNotificationSize = 2048;
  PCIVideoDmaChannel* fDma = nullptr;
  PSERVICEGROUP fGroup = nullptr;
  PPORTWAVECYCLIC fPort = nullptr;
  KSPIN_LOCK fLock = 0;
  KSSTATE fState = KSSTATE_STOP;
  bool fJoined = false;
  ULONG fPosition = 0;
  ULONG fSinceNotify = 0;
};

}  // namespace pcivideo
