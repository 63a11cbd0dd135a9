// The network side of one OSC server: the service name it announces and its
// UDP transport, started once by the device controller and stopped with the
// server. The write lock keeps the receive thread out while it changes.
#pragma once

#include <memory>
#include <string>

#include "framework/core/UString.h"

class Device;
class OSC_CS_TCP;
class OSC_CS_UDP;
class OSCServer;
class ZarnReadWriteLock;

class OSC_NetworkManager {
 public:
  OSC_NetworkManager();
  // Saves the bound port (0 when binding failed) as "OSCUDPPort", then stops.
  virtual ~OSC_NetworkManager();
  OSC_NetworkManager(const OSC_NetworkManager&) = delete;
  OSC_NetworkManager& operator=(const OSC_NetworkManager&) = delete;

  // Stores server and device; the first call builds the service name and
  // creates the UDP transport on the saved port.
  void Start(OSCServer* server, Device* device);
  void Stop();

  ZarnReadWriteLock* GetLock() const { return fLock.get(); }
  OSCServer* GetServer() const { return fServer; }
  Device* GetDevice() const { return fDevice; }
  OSC_CS_UDP* GetUDP() const { return fUDP.get(); }
  const std::string& GetServiceName() const { return fServiceName; }
  // The transport's bound port; 0 without transport or when binding failed.
  uint32_t BoundPort() const;

 private:
  std::unique_ptr<ZarnReadWriteLock> fLock;
  bool fStarted = false;
  std::string fServiceName;
  OSCServer* fServer = nullptr;
  Device* fDevice = nullptr;
  OSC_CS_TCP* fTCP = nullptr;  // no TCP transport is made
  std::unique_ptr<OSC_CS_UDP> fUDP;
};

// The local host name; empty when it cannot be read.
UString GetLocalHostName();
