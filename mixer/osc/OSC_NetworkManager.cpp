#include "mixer/osc/OSC_NetworkManager.h"

#include <unistd.h>

#include "framework/items/Preference.h"
#include "mixer/model/device/Device.h"
#include "mixer/osc/OSCText.h"
#include "mixer/osc/OSCUdpSocket.h"
#include "mixer/osc/OSC_CS_UDP.h"
#include "mixer/osc/ZarnReadWriteLock.h"

namespace {
const char16_t kPortKey[] = u"OSCUDPPort";
}

UString GetLocalHostName() {
  char name[128] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return UString();
  return OSCFromBytes(name, std::char_traits<char>::length(name));
}

OSC_NetworkManager::OSC_NetworkManager() : fLock(new ZarnReadWriteLock) {}

OSC_NetworkManager::~OSC_NetworkManager() {
  if (fUDP && fDevice) {
    try {
      Orvanta::Preference group(fDevice->GetUID());
      group.SetSInt32(UString(kPortKey), int32_t(BoundPort()));
    } catch (...) {
      // a preference tree that cannot be written loses only the port
    }
  }
  Stop();
}

void OSC_NetworkManager::Start(OSCServer* server, Device* device) {
  ZarnReadWriteLock::Lock<&ZarnReadWriteLock::lockForWrite> hold(*fLock);
  fServer = server;
  fDevice = device;
  if (!fStarted) {
    fStarted = true;
    fServiceName = OSCTo7Bit(device ? device->GetName() : UString()) + " Quorla FX OSC on " +
                   OSCTo7Bit(GetLocalHostName());
  }
  int32_t port = 0;
  if (device) {
    Orvanta::Preference group(device->GetUID());
    if (!group.GetSInt32(UString(kPortKey), port) || port < 0 || port > 65535) port = 0;
  }
  if (!fUDP) fUDP.reset(new OSC_CS_UDP(this, uint16_t(port), fServiceName));
}

void OSC_NetworkManager::Stop() {
  ZarnReadWriteLock::Lock<&ZarnReadWriteLock::lockForWrite> hold(*fLock);
  fTCP = nullptr;
  fUDP.reset();
}

uint32_t OSC_NetworkManager::BoundPort() const {
  if (!fUDP) return 0;
  return fUDP->GetSocket()->BoundPort();
}
