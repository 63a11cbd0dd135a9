// A service published in the service host: one per started card. The card
// adapter owns it and forwards the reference operations to its own count.
#pragma once

#include <cstdint>

#include "platform/wdm/wdm.h"

namespace pcivideo {

class ServiceHostDevice;
class UserClient;

class HostedService {
 public:
  static constexpr uint32_t kClassNameBytes = 128;

  explicit HostedService(const char* className);
  virtual ~HostedService() = default;
  HostedService(const HostedService&) = delete;
  HostedService& operator=(const HostedService&) = delete;

  // A new connection of the type for the file; its creation reference goes
  // to the caller.
  virtual NTSTATUS OpenUserClient(uint32_t type, PFILE_OBJECT file, UserClient** connection) = 0;
  virtual NTSTATUS CloseUserClient(UserClient* connection) = 0;
  virtual void Retain() = 0;
  virtual void Release() = 0;

  const char* ClassName() const { return fClassName; }
  uint32_t Id() const { return fId; }
  ServiceHostDevice* Host() const { return fHost; }
  void SetHost(ServiceHostDevice* host) { fHost = host; }

 private:
  char fClassName[kClassNameBytes + 1] = {};
  uint32_t fId;
  ServiceHostDevice* fHost = nullptr;
};

}  // namespace pcivideo
