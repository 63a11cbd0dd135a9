// The two address maps of a page: the client's own addresses to host
// addresses and back.
#pragma once

#include <map>

#include "framework/core/UString.h"

class OSCRouter {
 public:
  virtual ~OSCRouter() = default;

  void AddRoute(const UString& client, const UString& host);
  // One direction only.
  void SetClientToHost(const UString& client, const UString& host) { fClientToHost[client] = host; }
  void SetHostToClient(const UString& host, const UString& client) { fHostToClient[host] = client; }
  // The mapped address, or the address itself when it has no entry.
  UString ClientToHost(const UString& address) const;
  UString HostToClient(const UString& address) const;
  void Clear();

 private:
  std::map<UString, UString> fClientToHost;
  std::map<UString, UString> fHostToClient;
};
