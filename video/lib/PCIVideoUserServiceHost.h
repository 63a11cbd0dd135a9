// The process's one client of the PCI video driver's service host
// "\\.\ZARNPCIVideoServiceHost": it opens the connections of the library's
// PCIVideoServiceClient objects, keeps them listed in opening order, and
// hands each 32-byte connection message the driver sends to the client
// whose connection it names, under the library's global lock and held by
// that client's remove lock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/app/Mutex.h"
#include "mixer/Source/Device/usb/UserServiceHost.h"

class PCIVideoServiceClient;

class PCIVideoUserServiceHost : public UserServiceHost {
 public:
  static constexpr char16_t kDeviceName[] = u"ZARNPCIVideoServiceHost";

  // Built (and opened) on first use; destroyed at process exit.
  static PCIVideoUserServiceHost& Instance();

  ~PCIVideoUserServiceHost() override;

  // Opens a connection of that type on the service (opening the device
  // first when it is closed); on success the client holds the connection
  // id and is listed.
  bool OpenClient(unsigned long service, uint32_t type, PCIVideoServiceClient* client);
  // Unlists the client and closes its connection when it has one.
  void CloseClient(PCIVideoServiceClient* client);
  // Moves the listing of one client object to another (a connection taken
  // over by assignment).
  void ReplaceClient(PCIVideoServiceClient* from, PCIVideoServiceClient* to);
  // The first listed client with that connection whose remove lock grants
  // a hold (the caller unlocks it); null when none.
  PCIVideoServiceClient* FindClient(uint32_t connection);
  void Close() override;
  void NotificationHook(uint32_t kind, uint32_t size, const uint32_t* payload) override;
  virtual void Notify(uint32_t kind, uint32_t size, const void* payload);

  size_t ListedClients();

 private:
  PCIVideoUserServiceHost();

  Orvanta::Mutex fMutex;
  std::vector<PCIVideoServiceClient*> fClients;
};
