// The asynchronous register and block requests of the PCI Express
// transport. A request carries two argument words (the first is its id),
// and either a completion routine or, for a synchronous request, a wait
// event. While submitted a request holds a reference on itself, released
// when the transport completes it: a caller that stopped waiting (the
// 5-second limit) may drop its own reference, and a late completion still
// finds the request alive. Execute (the AsyncRequest base) runs Submit.
#pragma once

#include <cstdint>

#include "drivers/interface/models/AsyncRequest.h"
#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

class BusRequest;

// What a request is submitted to: the transport answers whether it took
// the request; one it took it completes later with BusRequest::Complete.
class RequestTransport {
 public:
  virtual NTSTATUS SubmitRequest(BusRequest* request) = 0;

 protected:
  ~RequestTransport() = default;
};

class BusRequest : public AsyncRequest {
 public:
  using CompletionRoutine = NTSTATUS (*)(void* context, uint32_t argument, NTSTATUS status, uint32_t extra);
  static constexpr LONGLONG kSyncWait = -5LL * 10000000;  // 5 seconds

  void Prepare(RequestTransport* transport, uint32_t first, uint32_t second, CompletionRoutine routine, void* context);
  // A completion in the driver models' form instead (lower device, context,
  // status): Submit does not wait, and a kept request executed again while
  // in flight is sent again on completion.
  void SetRequestCallback(Callback callback, void* context, PDEVICE_OBJECT device) {
    SetCallback(callback, context);
    fCallbackDevice = device;
  }
  // With a completion routine: the transport's status at once. Otherwise
  // waits up to 5 seconds for the completion when the transport took the
  // request: STATUS_LINK_TIMEOUT on time-out, else the request's result.
  NTSTATUS Submit() override;
  // The transport's completion: the routine's answer, or the status stored
  // and the waiter woken.
  NTSTATUS Complete(NTSTATUS status, uint32_t extra);
  NTSTATUS OnComplete(NTSTATUS status) override;

  uint32_t RequestId() const { return fFirst; }
  uint32_t Argument() const { return fSecond; }
  NTSTATUS Result() const { return fResult; }
  virtual uint32_t Length() const = 0;

  void AddReference() { AddRef(); }

 protected:
  BusRequest();
  ~BusRequest() override = default;

 private:
  RequestTransport* fTransport = nullptr;
  PDEVICE_OBJECT fCallbackDevice = nullptr;
  uint32_t fFirst = 0;
  uint32_t fSecond = 0;
  CompletionRoutine fRoutine = nullptr;
  void* fRoutineContext = nullptr;
  KEVENT fDone;
  NTSTATUS fResult = STATUS_SUCCESS;
  uint32_t fExtra = 0;
};

// One u32 register value.
class RegisterRequest final : public BusRequest {
 public:
  static RegisterRequest* Create() { return new (std::nothrow) RegisterRequest; }
  void SetValue(uint32_t value) override { fValue = value; }
  uint32_t GetValue() const override { return fValue; }
  void SetData(const void*, uint32_t) override {}
  const void* GetData() const override { return &fValue; }
  uint32_t Length() const override { return 4; }

 private:
  RegisterRequest() = default;
  uint32_t fValue = 0;
};

// A block of up to 248 bytes.
class BlockRequest final : public BusRequest {
 public:
  static constexpr uint32_t kMaxPayload = 248;
  static BlockRequest* Create() { return new (std::nothrow) BlockRequest; }
  void SetValue(uint32_t) override {}
  uint32_t GetValue() const override { return 0; }
  // A longer payload is ignored (the request keeps what it had).
  void SetData(const void* bytes, uint32_t length) override;
  const void* GetData() const override { return fPayload; }
  uint32_t Length() const override { return fLength; }

 private:
  BlockRequest() = default;
  uint8_t fPayload[kMaxPayload] = {};
  uint32_t fLength = 0;
};
