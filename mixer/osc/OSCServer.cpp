#include "mixer/osc/OSCServer.h"

#include "framework/items/Preference.h"

#include <algorithm>

#include "mixer/model/device/Device.h"
#include "mixer/osc/DeviceListManagerClient.h"
#include "mixer/osc/OSCAddressSpace.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCDevice_XML.h"
#include "mixer/osc/OSCEndpointText.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServerStatus.h"
#include "mixer/osc/OSCService.h"
#include "mixer/osc/OSCUdpSocket.h"
#include "mixer/osc/OSC_CS_UDP.h"
#include "mixer/osc/OSC_NetworkManager.h"

OSCServer::OSCServer(DeviceControllerClient* owner) : fNetwork(new OSC_NetworkManager), fOwner(owner) {
  BuildNameTables();
}

OSCServer::~OSCServer() {
  try {
    SaveClientList();
  } catch (...) {
    // a preference tree that cannot be written keeps its old list
  }
  while (!fClients.empty()) {
    delete fClients.back();
    fClients.pop_back();
  }
  fNames.Clear();
  fNetwork.reset();
}

void OSCServer::BuildNameTables() { BuildOSCNameTables(); }

OSCDevice* OSCServer::FindDevice(const OSCEndpoint& endpoint) const {
  for (OSCDevice* device : fClients)
    if (device->GetEndpoint() == endpoint) return device;
  return nullptr;
}

void OSCServer::ParameterChanged(ParamID id, const void* skip) {
  // A copy: a client may be told while the list changes underneath.
  const std::vector<OSCDevice*> clients = fClients;
  for (OSCDevice* device : clients)
    if (static_cast<const void*>(device) != skip) device->ParameterChanged(id);
}

void OSCServer::BeginTransactions() {
  for (OSCDevice* device : fClients) device->BeginTransaction();
}

void OSCServer::CompleteTransactions() {
  for (OSCDevice* device : fClients) device->CompleteTransaction();
}

void OSCServer::DeviceReconfigured() {
  // Each page's blanks go out from its old tables before the pages are
  // rebuilt for the new strips and the current page is sent again.
  for (OSCDevice* device : fClients) {
    device->SendBlankMessages();
    device->DeviceRefresh();
  }
}

OSCDevice* OSCServer::MakeClient(const OSCEndpoint& endpoint, const UString& name) {
  return new OSCDevice_XML(this, fNetwork.get(), endpoint, name);
}

void OSCServer::AdoptClient(OSCDevice* device) {
  if (device && std::find(fClients.begin(), fClients.end(), device) == fClients.end())
    fClients.push_back(device);
}

void OSCServer::ReleaseClient(OSCDevice* device) {
  fClients.erase(std::remove(fClients.begin(), fClients.end(), device), fClients.end());
}

OSCDevice* OSCServer::FindMatch(const OSCEndpoint& endpoint, uint32_t transportKind,
                                const UString& name) const {
  OSCDevice* device = FindDevice(endpoint);
  if (device && device->GetTransportKind() == transportKind && device->GetName() == name) return device;
  return nullptr;
}

UString OSCServer::ClientListGroup() const {
  return (fDevice ? fDevice->GetUID() : UString()) + UString(u"_OSCClients");
}

void OSCServer::AddClient(const OSCEndpoint& endpoint, uint32_t /*transportKind*/, const UString& name) {
  fClients.push_back(MakeClient(endpoint, name));
  fNames.Add(name);
  SaveClientList();
}

void OSCServer::AddClientWithLayout(const OSCEndpoint& endpoint, uint32_t /*transportKind*/, const UString& name,
                                     const Orvanta::FileSpecification& file,
                                     const std::shared_ptr<Orvanta::Item>& layout) {
  fClients.push_back(new OSCDevice_XML(this, fNetwork.get(), endpoint, name, file, layout));
  fNames.Add(name);
  SaveClientList();
}

void OSCServer::ChangeClientLayout(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name,
                                   const Orvanta::FileSpecification& file,
                                   const std::shared_ptr<Orvanta::Item>& layout) {
  if (auto* client = dynamic_cast<OSCDevice_XML*>(FindMatch(endpoint, transportKind, name)))
    client->ChangeLayout(file, layout);
}

void OSCServer::EditClient(const OSCEndpoint& oldEndpoint, uint32_t transportKind, const UString& oldName,
                           const OSCEndpoint& newEndpoint, uint32_t newTransportKind, const UString& newName,
                           const Orvanta::FileSpecification& file, const std::shared_ptr<Orvanta::Item>& layout) {
  OSCDevice* device = FindMatch(oldEndpoint, transportKind, oldName);
  if (!device) return;
  device->SendBlankMessages();
  device->SetEndpoint(newEndpoint, newTransportKind, newName);
  auto* client = dynamic_cast<OSCDevice_XML*>(device);
  if (client && client->ReadLayout(file, layout)) {
    client->SelectInitialPage();
    client->RebuildURLMap();
  }
  if (device->GetCurrentPage()) device->RefreshPage(device->GetCurrentPage());
  fNames.Remove(oldName);
  fNames.Add(newName);
  SaveClientList();
}

void OSCServer::RemoveClient(const OSCEndpoint& endpoint, uint32_t /*transportKind*/, const UString& name) {
  for (auto it = fClients.begin(); it != fClients.end(); ++it) {
    if ((*it)->GetEndpoint() == endpoint) {
      OSCDevice* device = *it;
      fClients.erase(it);
      delete device;
      break;
    }
  }
  fNames.Remove(name);
  SaveClientList();
}

void OSCServer::ChangeClientEndpoint(const OSCEndpoint& oldEndpoint, uint32_t transportKind,
                                     const UString& oldName, const OSCEndpoint& newEndpoint,
                                     uint32_t newTransportKind, const UString& newName) {
  OSCDevice* device = FindMatch(oldEndpoint, transportKind, oldName);
  if (!device) return;
  device->SendBlankMessages();
  device->SetEndpoint(newEndpoint, newTransportKind, newName);
  if (device->GetCurrentPage()) device->RefreshPage(device->GetCurrentPage());
  fNames.Remove(oldName);
  fNames.Add(newName);
  SaveClientList();
}

void OSCServer::SetLinkedClient(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name) {
  OSCDevice* linked = FindMatch(endpoint, transportKind, name);
  for (OSCDevice* device : fClients) device->SetLinked(device == linked);
  // With no client linked the followed name goes too, or the next start
  // would link the old client again.
  if (!linked && fDevice) {
    Orvanta::Preference deviceGroup(fDevice->GetUID());
    deviceGroup.SetUString(UString(u"OSCApplicationFollowsDevName"), UString());
  }
}

void OSCServer::SyncWithServices(const std::vector<OSCService>& services) {
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (auto it = fClients.begin(); it != fClients.end(); ++it) {
      OSCDevice* device = *it;
      if (HasManualAddressPrefix(device->GetName())) continue;
      const bool browsed = std::any_of(services.begin(), services.end(), [&](const OSCService& service) {
        return service.address == device->GetEndpoint().address && service.port == device->GetEndpoint().port;
      });
      if (browsed) continue;
      fClients.erase(it);
      delete device;  // its name stays saved
      dropped = true;
      break;
    }
  }
  const std::vector<UString> names = fNames.Names();
  for (const UString& name : names) {
    for (const OSCService& service : services) {
      const OSCEndpoint endpoint{service.address, service.port};
      if (!(service.name == name) || FindDevice(endpoint)) continue;
      if (fManager) fManager->DetachOSCClient(endpoint, OSCDevice::kUDPTransport, service.name, fOwner);
      fClients.push_back(MakeClient(endpoint, service.name));
      fNames.Add(service.name);
      SaveClientList();
    }
  }
}

void OSCServer::LoadClientList() {
  fNames.Load(ClientListGroup());
  const std::vector<UString> names = fNames.Names();
  for (const UString& name : names) {
    OSCEndpoint endpoint;
    if (!ParseEndpoint(name, "IP=", endpoint)) continue;
    fClients.push_back(MakeClient(endpoint, name));
    SaveClientList();
  }
}

void OSCServer::SaveClientList() {
  // Without a device the list has no group of its own and is not stored.
  if (!fDevice) return;
  fNames.Save(ClientListGroup());
}

void OSCServer::GetStatus(OSCServerStatus& out) const {
  out = OSCServerStatus();
  for (OSCDevice* device : fClients) {
    OSCClientInfo info;
    info.address = device->GetEndpoint().address;
    info.port = device->GetEndpoint().port;
    info.transportKind = device->GetTransportKind();
    info.name = device->GetName();
    info.layout = device->GetLayout();
    info.layoutFile = device->GetLayoutFile();
    out.clients.push_back(info);
    if (device->IsLinked()) out.linkedClientName = device->GetName();
  }
  OSCEndpoint local;
  out.localAddress = QRFX_GetHostByName(GetLocalHostName(), local) ? local.address : OSCEndpoint::kNone;
  out.udpPort = fNetwork->BoundPort();
  out.server = const_cast<OSCServer*>(this);
}
