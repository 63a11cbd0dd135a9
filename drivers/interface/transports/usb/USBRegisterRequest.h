// The register request of a USB interface: a read or write of one register
// or a block write, queued on its provider's control pipe. A request with
// a callback completes through it; one without waits for its completion
// under the provider's mutex, at most 200 ms, and answers the completion's
// own status (STATUS_IO_TIMEOUT when none came in time, the request then
// taken off the provider's queue so a late answer finds nothing).
#pragma once

#include <cstdint>

#include "drivers/interface/models/AsyncRequest.h"

class USBProviderBase;

class USBRegisterRequest final : public AsyncRequest {
 public:
  enum Kind : uint32_t { kRead = 0, kWrite = 1, kBlock = 2 };
  static constexpr LONG kWaitMs = 200;

  USBRegisterRequest(PDEVICE_OBJECT lower, USBProviderBase* provider);
  ~USBRegisterRequest() override;

  // Stores the kind, address, length, callback and context; a block
  // request gets its zeroed buffer (at least 4 bytes). False when it
  // cannot be had.
  bool Prepare(Kind kind, uint32_t address, uint32_t length, Callback callback, void* context);

  void SetValue(uint32_t value) override { fValue = value; }
  uint32_t GetValue() const override { return fValue; }
  // Copies into the block buffer only when there is one and the length is
  // the request's.
  void SetData(const void* bytes, uint32_t length) override;
  const void* GetData() const override { return fBlock; }
  NTSTATUS OnComplete(NTSTATUS status) override;
  NTSTATUS Submit() override;

  Kind GetKind() const { return fKind; }
  uint32_t GetAddress() const { return fAddress; }
  uint32_t GetLength() const { return fLength; }
  const uint8_t* Block() const { return fBlock; }
  PDEVICE_OBJECT Lower() const { return fLower; }

 private:
  PDEVICE_OBJECT fLower;
  KEVENT fEvent;
  USBProviderBase* fProvider;
  Kind fKind = kRead;
  uint32_t fAddress = 0;
  uint32_t fLength = 4;
  uint32_t fValue = 0;
  uint8_t* fBlock = nullptr;
};
