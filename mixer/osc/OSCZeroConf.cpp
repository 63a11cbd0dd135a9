#include "mixer/osc/OSCZeroConf.h"

#include <arpa/inet.h>

#include <exception>

#include "mixer/osc/DNSSDServiceRegistrar.h"
#include "mixer/osc/ZeroConfEngine.h"

OSCZeroConf* OSCZeroConf::Instance() {
  // Kept to the end of the process: its timer and worker must not be torn
  // down by static destruction after the UI thread's machinery is gone.
  static OSCZeroConf* instance = new OSCZeroConf(DNSSDServiceRegistrar::Instance());
  return instance;
}

OSCZeroConf::OSCZeroConf(DNSSDServiceRegistrar& dnssd) {
  auto* engine = new ZeroConfEngine(dnssd);
  try {
    if (engine->StartBrowse(UString(u"_osc._udp")) == 0) {
      fEngine = engine;
      engine = nullptr;
    }
  } catch (const std::exception&) {
  }
  delete engine;
  SetInterval(kIntervalSeconds);
  Start(false);
}

OSCZeroConf::~OSCZeroConf() {
  Stop();
  delete fEngine;
}

void OSCZeroConf::TimerFired() {
  if (!fEngine || !fEngine->TakeChanged()) return;
  fServices.clear();
  for (size_t i = 0;; ++i) {
    uint32_t id = 0;
    if (!fEngine->EntryIDAt(i, id)) break;
    OSCService service;
    UString text;
    if (fEngine->GetName(id, text) == ZeroConfEngine::kResolved) service.name = text;
    text = UString();
    if (fEngine->GetHost(id, text) == ZeroConfEngine::kResolved) service.host = text;
    uint16_t port = 0;
    fEngine->GetPort(id, port);
    service.port = ntohs(port);
    uint8_t address[4] = {};
    fEngine->GetAddress(id, address);
    service.address = uint32_t(address[0]) << 24 | uint32_t(address[1]) << 16 | uint32_t(address[2]) << 8 | address[3];
    service.entryID = id;
    fServices.push_back(service);
  }
  if (fClient) fClient->ServicesChanged(fServices);
}
