// The process's browser of "_osc._udp" services: a timer on the UI thread
// that looks once a second whether the engine saw a change and, when it
// did, hands the whole service list to its client. Without an engine (the
// daemon could not be reached when browsing began) it stays idle with an
// empty list.
#pragma once

#include <vector>

#include "framework/app/Timer.h"
#include "mixer/osc/OSCService.h"

class DNSSDServiceRegistrar;
class ZeroConfEngine;

class OSCZeroConf : public Orvanta::Timer {
 public:
  class Client {
   public:
    virtual ~Client() = default;
    virtual void ServicesChanged(const std::vector<OSCService>& services) = 0;
  };

  static constexpr double kIntervalSeconds = 1.0;

  // The process-wide browser, created on first use.
  static OSCZeroConf* Instance();

  // Browses through the given DNS-SD seam.
  explicit OSCZeroConf(DNSSDServiceRegistrar& dnssd);
  ~OSCZeroConf() override;

  void TimerFired() override;
  std::vector<OSCService> GetServices() const { return fServices; }
  // Not owned.
  void SetClient(Client* client) { fClient = client; }
  // Null when browsing failed to start.
  ZeroConfEngine* GetEngine() const { return fEngine; }

 private:
  ZeroConfEngine* fEngine = nullptr;
  Client* fClient = nullptr;
  std::vector<OSCService> fServices;
};
