// The transport of the second-generation USB interface (products 3 and 4):
// big-endian register messages on the 16- or 12-byte bulk pipes of
// configuration 1, status words on the response pipe, the alternate chosen
// from its table of packet sizes, a 49,152,000-count device clock, and the
// second-generation stream engine (made by the model factory's maker).
#pragma once

#include "drivers/interface/transports/usb/USBProviderBase.h"

class PageMdl;

class USBProviderTavrikmk2 final : public USBProviderBase {
 public:
  static constexpr uint32_t kInputRingBytes = 0x200000;
  static constexpr uint32_t kVersionRegister = 0xF0000B20;
  static constexpr uint32_t kUniqueIdRegister = 0xF0000B30;
  static constexpr uint32_t kStopRegister = 0xF0000B1C;
  static constexpr uint32_t kAlternates = 10;
  // The {input, output} packet sizes of the alternates, by index.
  static const uint32_t kAlternateSizes[kAlternates][2];

  USBProviderTavrikmk2(PDEVICE_OBJECT lower, PDEVICE_OBJECT device, RemoveGate* guard);
  ~USBProviderTavrikmk2() override;
  static TransportProvider* Make(const DeviceContext& context);

  NTSTATUS Start() override;
  bool WriteBlock(uint64_t, const void*, uint32_t) override { return false; }
  void StartStreaming(StatusBlock* status, const StreamStart& start) override;
  void StopStreaming(StatusBlock* status, bool final) override;
  void StartEngine(StatusBlock* status) override;
  void ResetDevice() override {}
  // The lead (in bus frames) handed to each new engine at its stream
  // start: 5 at first; it steps 5, 6, 7, 2, 3, ... each time a start
  // transfer comes back with packets in error, and the next stream start
  // takes the new value.
  uint32_t CycleCounter() const { return __atomic_load_n(&fCycleCounter, __ATOMIC_SEQ_CST); }
  void AdvanceCycleCounter();

  // ---- for the engine ----
  static constexpr uint32_t kOutputBufferBytes = 0xC0000;
  static constexpr uint32_t kOutputBuffersPerSet = 3;
  uint8_t* InputRing() const;
  // The three transfer buffers of an output set (0 or 1); null entries
  // where memory was short.
  uint8_t* const* OutputSet(uint32_t set) const { return set < 2 ? fOutputSets[set] : nullptr; }
  RemoveGate* IoGuard() const { return fGuard; }
  bool TickGateOpen() const { return __atomic_load_n(&fTickGate, __ATOMIC_SEQ_CST) != 0; }

 protected:
  ULONG BuildMessage(const USBRegisterRequest& request, uint8_t sequence, uint8_t* bytes) override;
  bool TakeNotification(const uint8_t* bytes, ULONG length) override;
  bool ParseResponse(const uint8_t* bytes, ULONG length, Response* response) override;
  void FixConfiguration(uint8_t* descriptor, ULONG length) override;
  int32_t ChooseAlternate(uint32_t inSize, uint32_t outSize) override;
  void PrepareSelection(USBD_INTERFACE_INFORMATION* info, int32_t alternate, uint32_t inSize,
                        uint32_t outSize) override;
  bool TakePipes(const USBD_INTERFACE_INFORMATION* info, int32_t alternate, uint32_t inSize,
                 uint32_t outSize) override;
  void OnNotification(const uint8_t* bytes, ULONG length) override;

 private:
  PageMdl* fInputRing = nullptr;
  uint8_t* fOutputSets[2][kOutputBuffersPerSet] = {};
  volatile uint32_t fCycleCounter = 5;
  volatile LONG fTickGate = 0;
};
