#include "video/lib/PCIVideoUserServiceHost.h"

#include <algorithm>
#include <cstring>

#include "video/lib/GlobalMutex.h"
#include "video/lib/PCIVideoServiceClient.h"

PCIVideoUserServiceHost& PCIVideoUserServiceHost::Instance() {
  static PCIVideoUserServiceHost host;
  return host;
}

PCIVideoUserServiceHost::PCIVideoUserServiceHost() : UserServiceHost(kDeviceName) {
  AddPort();
  Open();
}

PCIVideoUserServiceHost::~PCIVideoUserServiceHost() { PCIVideoUserServiceHost::Close(); }

bool PCIVideoUserServiceHost::OpenClient(unsigned long service, uint32_t type, PCIVideoServiceClient* client) {
  if (!client) return false;
  if (!IsOpen() && !Open()) return false;
  uint32_t connection = 0;
  if (!OpenUserClient(static_cast<uint32_t>(service), client, &connection, nullptr, type)) return false;
  client->SetHandle(connection);
  Orvanta::Mutex::WithLock lock(fMutex);
  fClients.push_back(client);
  return true;
}

void PCIVideoUserServiceHost::CloseClient(PCIVideoServiceClient* client) {
  {
    Orvanta::Mutex::WithLock lock(fMutex);
    fClients.erase(std::remove(fClients.begin(), fClients.end(), client), fClients.end());
  }
  if (client && client->GetHandle() != 0) CloseUserClient(static_cast<uint32_t>(client->GetHandle()));
}

void PCIVideoUserServiceHost::ReplaceClient(PCIVideoServiceClient* from, PCIVideoServiceClient* to) {
  Orvanta::Mutex::WithLock lock(fMutex);
  std::replace(fClients.begin(), fClients.end(), from, to);
}

PCIVideoServiceClient* PCIVideoUserServiceHost::FindClient(uint32_t connection) {
  Orvanta::Mutex::WithLock lock(fMutex);
  for (PCIVideoServiceClient* client : fClients)
    if (client->GetHandle() == connection) return client->Lock() ? client : nullptr;
  return nullptr;
}

void PCIVideoUserServiceHost::Close() {
  UserServiceHost::Close();
  Orvanta::Mutex::WithLock lock(fMutex);
  fClients.clear();
}

void PCIVideoUserServiceHost::NotificationHook(uint32_t kind, uint32_t size, const uint32_t* payload) {
  Notify(kind, size, payload);
}

void PCIVideoUserServiceHost::Notify(uint32_t kind, uint32_t size, const void* payload) {
  if (kind != kPCIVideoConnectionMessageKind || size != kPCIVideoConnectionMessageSize || !payload) return;
  PCIVideoUserClientNotificationMessage message;
  std::memcpy(&message, payload, sizeof message);
  // The library's lock comes before the client's hold, as everywhere else
  // in the library: a connection is torn down under the library's lock
  // (the last user of a device drops its configuration there), and its
  // TearDown waits for every hold; a hold taken first and the library's
  // lock wanted second would wait on that thread for ever.
  Orvanta::GlobalMutex::WithLock library;
  PCIVideoServiceClient* client = FindClient(message.connection);
  if (!client) return;
  try {
    client->HandleNotification(message);
  } catch (...) {
  }
  client->Unlock();
}

size_t PCIVideoUserServiceHost::ListedClients() {
  Orvanta::Mutex::WithLock lock(fMutex);
  return fClients.size();
}
