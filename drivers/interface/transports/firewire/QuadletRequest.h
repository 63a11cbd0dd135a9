// The IEEE 1394 register requests: one quadlet read from or written to a
// unit's address space with an asynchronous request of the bus driver. The
// request owns its IRP, its request block and the MDL of its quadlet, and
// takes the current bus generation before every submission.
#pragma once

#include <cstdint>

#include "drivers/interface/models/AsyncRequest.h"
#include "platform/bus/1394.h"

class FireWireProvider;

class QuadletRequest : public AsyncRequest {
 public:
  QuadletRequest(PDEVICE_OBJECT lower, FireWireProvider* provider, RemoveGate* guard, ULONG function);

  // Stores the value for the next write; the quadlet on the wire is taken
  // from it when the request is sent, so a value set while a write is in
  // flight goes with the next one.
  void SetValue(uint32_t value) override;
  uint32_t GetValue() const override;
  void SetData(const void*, uint32_t) override {}
  const void* GetData() const override { return nullptr; }
  NTSTATUS OnComplete(NTSTATUS status) override;
  NTSTATUS Submit() override;

  // False without an IRP or MDL; otherwise fills the request block for the
  // register address (bits 32-47 and 0-31) and the current generation.
  bool Prepare(uint64_t address, Callback callback, void* context);
  void RefreshGeneration();
  const IRB& Block() const { return fIrb; }

 protected:
  ~QuadletRequest() override;

 private:
  static NTSTATUS IrpCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID context);
  bool IsWrite() const { return fIrb.FunctionNumber == REQUEST_ASYNC_WRITE; }

  PDEVICE_OBJECT fLower;
  PIRP fIrp = nullptr;
  IRB fIrb{};
  uint32_t fQuadlet = 0;   // bus order, described by the MDL
  uint32_t fOutgoing = 0;  // bus order, the value SetValue stored last
  KEVENT fEvent;
  FireWireProvider* fProvider;
  PMDL fMdl = nullptr;
};

class QuadletReadRequest final : public QuadletRequest {
 public:
  QuadletReadRequest(PDEVICE_OBJECT lower, FireWireProvider* provider, RemoveGate* guard)
      : QuadletRequest(lower, provider, guard, REQUEST_ASYNC_READ) {}

 private:
  ~QuadletReadRequest() override = default;
};

class QuadletWriteRequest final : public QuadletRequest {
 public:
  QuadletWriteRequest(PDEVICE_OBJECT lower, FireWireProvider* provider, RemoveGate* guard)
      : QuadletRequest(lower, provider, guard, REQUEST_ASYNC_WRITE) {}

 private:
  ~QuadletWriteRequest() override = default;
};
