// An object that wants the number of USB interface services: the console's
// device list is one. It is told on the UI thread when a poll of the
// service list finds another count than the last. Its destructor takes it
// out of the process-wide list.
#pragma once

#include <cstdint>

class ServiceListManager;

class ServicePnPListener {
 public:
  ServicePnPListener() = default;
  virtual ~ServicePnPListener();
  ServicePnPListener(const ServicePnPListener&) = delete;
  ServicePnPListener& operator=(const ServicePnPListener&) = delete;

  virtual void OnServiceCountChanged(uint32_t count) = 0;

  // The process-wide service list (created on first use).
  static ServiceListManager& ServiceList();
};
