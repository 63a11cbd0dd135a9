// The OSC server of one attached interface: its network side, its client
// devices (in the order they were added; several operations stop at the
// first match) and the saved list of client names. Every Value change is
// announced here and passed to every client device except the one that
// caused it. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/FileSpecification.h"
#include "framework/core/UString.h"
#include "mixer/Source/Device/ShellServicesFwd.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/osc/OSCClientNameList.h"
#include "mixer/osc/OSCEndpoint.h"

namespace Orvanta {
class Item;
}
class Device;
class DeviceListManagerClient;
class OSC_NetworkManager;
class OSCDevice;
struct OSCServerStatus;
struct OSCService;

class OSCServer {
 public:
  explicit OSCServer(DeviceControllerClient* owner = nullptr);
  // Saves the client list, deletes the clients last to first, then the
  // network side.
  virtual ~OSCServer();
  OSCServer(const OSCServer&) = delete;
  OSCServer& operator=(const OSCServer&) = delete;

  void SetDevice(Device* device) { fDevice = device; }
  // The device list manager, which the shell gives to every server it makes;
  // it detaches a browsed client from the other interfaces.
  void SetDeviceListManager(DeviceListManagerClient* manager) { fManager = manager; }
  Device* GetDevice() const { return fDevice; }
  // The controller of the server's device (null for a server made alone).
  DeviceControllerClient* GetOwner() const { return fOwner; }
  OSC_NetworkManager* GetNetwork() const { return fNetwork.get(); }
  const std::vector<OSCDevice*>& GetClients() const { return fClients; }
  const OSCClientNameList& GetNames() const { return fNames; }

  // The process-wide token maps of the address space.
  static void BuildNameTables();

  // The first client whose address and port equal the endpoint's.
  OSCDevice* FindDevice(const OSCEndpoint& endpoint) const;
  // Tells every client but `skip` (compared by identity; null skips none).
  void ParameterChanged(ParamID id, const void* skip);
  void BeginTransactions();
  void CompleteTransactions();
  void DeviceReconfigured();

  // Client list.
  void AddClient(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name);
  // As AddClient, with a chosen layout instead of the stored one.
  void AddClientWithLayout(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name,
                           const Orvanta::FileSpecification& file, const std::shared_ptr<Orvanta::Item>& layout);
  void RemoveClient(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name);
  // Gives the matching client another layout; a document that is no layout
  // leaves the client as it was. The name list is not saved.
  void ChangeClientLayout(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name,
                          const Orvanta::FileSpecification& file, const std::shared_ptr<Orvanta::Item>& layout);
  // A new endpoint, name and layout for the matching client.
  void EditClient(const OSCEndpoint& oldEndpoint, uint32_t transportKind, const UString& oldName,
                  const OSCEndpoint& newEndpoint, uint32_t newTransportKind, const UString& newName,
                  const Orvanta::FileSpecification& file, const std::shared_ptr<Orvanta::Item>& layout);
  void ChangeClientEndpoint(const OSCEndpoint& oldEndpoint, uint32_t transportKind, const UString& oldName,
                            const OSCEndpoint& newEndpoint, uint32_t newTransportKind,
                            const UString& newName);
  void SetLinkedClient(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name);
  void SyncWithServices(const std::vector<OSCService>& services);
  void LoadClientList();
  void SaveClientList();
  void GetStatus(OSCServerStatus& out) const;

  // Appends a client device made elsewhere; the server owns it from now on.
  void AdoptClient(OSCDevice* device);
  // Takes a client device out of the list without deleting it; the caller
  // owns it again.
  void ReleaseClient(OSCDevice* device);

 protected:
  // Makes the client device of a new or recognised client.
  virtual OSCDevice* MakeClient(const OSCEndpoint& endpoint, const UString& name);

 private:
  OSCDevice* FindMatch(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name) const;
  UString ClientListGroup() const;

  std::unique_ptr<OSC_NetworkManager> fNetwork;
  std::vector<OSCDevice*> fClients;
  DeviceControllerClient* fOwner;
  DeviceListManagerClient* fManager = nullptr;
  Device* fDevice = nullptr;
  OSCClientNameList fNames;
};
