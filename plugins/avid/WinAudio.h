// The engine on the device's stream driver: the PCI video driver for the
// PCI cards, the FireWire units' audio driver object for those, created in
// process by class. The driver's callbacks reach the one engine of the
// process through a process-wide pointer.
#pragma once

#include <memory>

#include "plugins/avid/Audio.h"
#include "platform/asio/asio.h"

namespace ZARNAsio {
struct ASIOExtensions;
}

namespace AvidPlugIn {

class AudioAPI;

class WinAudio final : public Audio {
 public:
  explicit WinAudio(ZARNDevice& adaptor);
  ~WinAudio() override;

  bool Initialize() override;
  uint32_t GetBufferSize() override;
  double GetSampleRate() override;
  ACFRESULT SetSampleRate(double rate) override;
  ACFRESULT SetExtensionFlag(int32_t first, int32_t second, int32_t third) override;
  bool IsCallbackThread() override;
  uint32_t GetDriverInputCount() override;
  uint32_t GetDriverOutputCount() override;
  ACFRESULT StartDriver() override;
  void StopDriver() override;
  ACFRESULT SendMixMatrix(uint32_t rows, uint32_t columns, const float* gains) override;

  // The records handed to the driver's buffer creation at the last start.
  const ASIOBufferInfo* Records() const { return fRecords; }
  int32_t RecordCount() const { return fRecordCount; }
  // The driver's audio interface, when its object has one; the adaptor
  // configures the routing with it.
  AudioAPI* GetAudioAPI() const { return fAPI.get(); }
  // The answer to the driver's time-info question.
  static int32_t Message(int32_t selector, int32_t value, void* message, double* opt);

 private:
  static void BufferSwitch(int32_t, ASIOBool) {}
  static void RateChanged(ASIOSampleRate) {}
  static ASIOTime* BufferSwitchTimeInfo(ASIOTime* time, int32_t half, ASIOBool direct);
  void OnBuffer(const ASIOTime* time, int32_t half);
  void Release();

  IASIO* fDriver = nullptr;
  ZARNAsio::ASIOExtensions* fExtensions = nullptr;
  std::unique_ptr<AudioAPI> fAPI;
  ASIOCallbacks fCallbacks{};
  uint64_t fLatency = 0;
  ASIOBufferInfo fRecords[32] = {};
  int32_t fRecordCount = 0;
  int32_t fDriverInputs = 0, fDriverOutputs = 0;
  bool fResetRequested = false;
  DWORD fSlot;
  DWORD fCallbackThread = 0;
  int32_t* fOutputPointers[2][16] = {};
  const int32_t* fInputPointers[2][16] = {};
};

}  // namespace AvidPlugIn
