#include "mixer/osc/OSCRouter.h"

void OSCRouter::AddRoute(const UString& client, const UString& host) {
  fClientToHost[client] = host;
  fHostToClient[host] = client;
}

UString OSCRouter::ClientToHost(const UString& address) const {
  auto it = fClientToHost.find(address);
  return it == fClientToHost.end() ? address : it->second;
}

UString OSCRouter::HostToClient(const UString& address) const {
  auto it = fHostToClient.find(address);
  return it == fHostToClient.end() ? address : it->second;
}

void OSCRouter::Clear() {
  fClientToHost.clear();
  fHostToClient.clear();
}
