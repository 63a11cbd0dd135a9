// The transport of a first-generation USB interface (products 48, 51, 53,
// 55, 57, 69, 71 and 87): register messages in little-endian words on the
// bulk pipes of configuration 0, interface 0; status words (12 bytes,
// tagged 0x444400) and status blocks (tagged 0x888800) on the response
// pipe; the sample-position word on the notification pipe; the streaming
// alternate whose isochronous endpoints hold the packet sizes, with the
// two page-backed stream buffers and the first-generation stream engine.
#pragma once

#include "drivers/interface/transports/usb/USBIsochReader.h"
#include "drivers/interface/transports/usb/USBIsochWriter.h"
#include "drivers/interface/transports/usb/USBProviderBase.h"

class PageMdl;

class USBProvider final : public USBProviderBase {
 public:
  static constexpr uint32_t kStreamBufferBytes = 0x3C0000;
  static constexpr uint32_t kStreamPackets = 2048;
  static constexpr uint32_t kStatusTag = 0x444400;
  static constexpr uint32_t kBlockTag = 0x888800;
  static constexpr uint32_t kControlRegister = 0xF0000B00;
  static constexpr uint32_t kVersionRegister = 0xF0000000;
  static constexpr uint32_t kUniqueIdRegister = 0xF0000004;

  USBProvider(PDEVICE_OBJECT lower, PDEVICE_OBJECT device, RemoveGate* guard);
  ~USBProvider() override;
  static TransportProvider* Make(const DeviceContext& context);

  // ---- TransportProvider ----
  NTSTATUS Start() override;
  void GetNotifyAddresses(uint32_t* high, uint32_t* low) override {
    *high = 0x222200;
    *low = kStatusTag;
  }
  void GetBlockNotifyAddresses(uint32_t* high, uint32_t* low) override {
    *high = 0x666600;
    *low = kBlockTag;
  }
  // A synchronous block write; answers whether the unit acknowledged it.
  bool WriteBlock(uint64_t address, const void* data, uint32_t length) override;
  void StartStreaming(StatusBlock* status, const StreamStart& start) override;
  void StopStreaming(StatusBlock* status, bool final) override;
  void StartEngine(StatusBlock* status) override;
  uint32_t GetStreamWord() override { return fStreamWord; }
  // Resets the port and reopens the control pipes (not while streaming).
  void ResetDevice() override;
  AsyncRequest* CreateBlockWriteRequest(uint64_t address, uint32_t length) override;

  // ---- the engine's streams (null without the pipe or memory) ----
  USBIsochReader* CreateInputStream(USBIsochReader::Callback completion, void* engine);
  USBIsochWriter* CreateOutputStream(USBIsochWriter::Callback completion, void* engine);
  uint8_t* InputBuffer() const;
  uint8_t* OutputBuffer() const;
  uint32_t InputPacketBytes() const { return fInSize; }
  uint32_t OutputPacketBytes() const { return fOutSize; }
  bool IsEngineRunning() const { return __atomic_load_n(&fRunning, __ATOMIC_SEQ_CST) != 0; }

  // The bytes of one frame of n channel slots: (n & 2) + 3 (n / 4) quadlets.
  static uint32_t FrameBytes(uint32_t slots) { return 4 * ((slots & 2) + 3 * (slots / 4)); }

 protected:
  ULONG BuildMessage(const USBRegisterRequest& request, uint8_t sequence, uint8_t* bytes) override;
  bool TakeNotification(const uint8_t* bytes, ULONG length) override;
  bool ParseResponse(const uint8_t* bytes, ULONG length, Response* response) override;
  void FixConfiguration(uint8_t* descriptor, ULONG length) override;
  int32_t ChooseAlternate(uint32_t inSize, uint32_t outSize) override;
  void PrepareSelection(USBD_INTERFACE_INFORMATION*, int32_t, uint32_t, uint32_t) override {}
  bool TakePipes(const USBD_INTERFACE_INFORMATION* info, int32_t alternate, uint32_t inSize,
                 uint32_t outSize) override;
  void OnNotification(const uint8_t* bytes, ULONG length) override;

 private:
  void ForgetPipes();

  PageMdl* fInput = nullptr;
  PageMdl* fOutput = nullptr;
  uint32_t fStreamWord = 0;
};
