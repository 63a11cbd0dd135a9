// One connection a user program opened on a service: its owner file, its
// service, its id (from 1001) and the card's device object.
#pragma once

#include <cstdint>

#include "drivers/video/pci/RefCountedObject.h"

namespace pcivideo {

class HostedService;
class PCIVideoDevice;

// The kinds of the 64-byte notifications.
enum : uint32_t { kServicePublished = 0, kServiceTerminated = 1, kConnectionMessage = 2 };

class UserClient : public RefCountedObject {
 public:
  UserClient(PFILE_OBJECT owner, HostedService* service, PCIVideoDevice* device);

  virtual void Close() {}
  // The 12-byte connection message {id, value 1, value 2} to the owner.
  virtual void SendMessage(uint32_t value1, uint32_t value2);
  virtual NTSTATUS ExternalMethod(uint32_t selector, uint64_t input, uint32_t inputSize, uint64_t output,
                                  uint32_t outputSize) = 0;
  virtual NTSTATUS SetProperty(uint32_t key, uint32_t value) = 0;
  virtual NTSTATUS GetProperty(uint32_t key, uint32_t* value) = 0;
  // The 32-byte device event {id, code, u64 1, u64 2, u32 3, u32 4} to the
  // owner.
  void PostDeviceEvent(uint32_t code, uint64_t argument1, uint64_t argument2, uint32_t argument3, uint32_t argument4);

  PFILE_OBJECT Owner() const { return fOwner; }
  HostedService* Service() const { return fService; }
  uint32_t ConnectionId() const { return fId; }
  PCIVideoDevice* Device() const { return fDevice; }
  // The card forgets its connections' device when it goes.
  void ForgetDevice() { fDevice = nullptr; }
  bool MeterWatcher() const { return fMeterWatcher; }
  void SetMeterWatcher() { fMeterWatcher = true; }

 protected:
  bool fMeterWatcher = false;

 private:
  PFILE_OBJECT fOwner;
  HostedService* fService;
  uint32_t fId;
  PCIVideoDevice* fDevice;
};

}  // namespace pcivideo
