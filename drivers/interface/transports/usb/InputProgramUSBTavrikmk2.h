// The receive program of the second-generation USB engine: it owns the
// input buffer the model factory makes and starts and stops its
// transfers.
#pragma once

#include <cstdint>

#include "drivers/interface/transports/InputProgram.h"
#include "drivers/interface/transports/usb/InputBufferUSBTavrikmk2.h"

class ModelFactory;

class InputProgramUSBTavrikmk2 final : public InputProgram {
 public:
  InputProgramUSBTavrikmk2() = default;
  ~InputProgramUSBTavrikmk2() override;

  // ---- InputProgram ----
  void EnableInput(bool on) override {
    if (fBuffer) fBuffer->EnableInput(on);
  }
  // The bytes of the sync word's byte stream.
  bool TakeSyncBytes(uint32_t* count, const uint8_t** data) override {
    return fBuffer && fBuffer->TakeSyncBytes(count, data);
  }

  // The factory's input buffer, initialised; false without one.
  bool Initialize(ModelFactory* factory, uint32_t framesPerPacket, uint32_t packetsPerPeriod, uint32_t multiplier,
                  const StreamFormat* layout, uint8_t* ring, PDEVICE_OBJECT lower, USBClock* clock, Driver* model);
  NTSTATUS Start(USBD_PIPE_HANDLE pipe, RemoveGate* guard, uint64_t frame) {
    return fBuffer ? fBuffer->StartTransfers(pipe, guard, frame) : STATUS_INSUFFICIENT_RESOURCES;
  }
  void Stop() {
    if (fBuffer) fBuffer->StopTransfers();
  }
  InputBufferUSBTavrikmk2* Buffer() const { return fBuffer; }

 private:
  InputBufferUSBTavrikmk2* fBuffer = nullptr;
};
