// The register request of one device address, as the driver models use it.
// The bus transports (FireWire quadlet requests, USB register messages,
// PCI Express register requests) implement it; a model keeps some requests
// for the registers it writes again and again and makes one-shot requests
// for the rest.
#pragma once

#include <cstdint>

#include "platform/wdm/wdm.h"

class BusRequest;

class AsyncRequest {
 public:
  // A kept request's completion: answers STATUS_MORE_PROCESSING_REQUIRED so
  // that the request's IRP can be used again.
  using Callback = NTSTATUS (*)(AsyncRequest* request, void* context, NTSTATUS status);

  virtual void SetValue(uint32_t value) = 0;
  virtual uint32_t GetValue() const = 0;
  virtual void SetData(const void* bytes, uint32_t length) = 0;
  virtual const void* GetData() const = 0;
  // Sends the request. A request made without a callback waits for its
  // completion and answers the bus's status; one with a callback answers
  // the submission's status and completes through the callback.
  virtual NTSTATUS Execute() = 0;
  // Drops the caller's reference.
  virtual void Release() = 0;

  // The PCI Express transport's circular request lists (BusRequest.cpp):
  // Insert takes a reference and appends at the tail; Unlink removes the
  // request (the head moves on, or is cleared with the last one) and drops
  // the list's reference; IsLinked is true while a link is set.
  static void Insert(BusRequest* request, BusRequest** head);
  static void Unlink(BusRequest* request, BusRequest** head);
  static bool IsLinked(const BusRequest* request);

 protected:
  virtual ~AsyncRequest() = default;
};
