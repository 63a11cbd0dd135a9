// Watches the list of USB interface services by polling: while at least one
// listener is registered, a window-less timer on the UI thread counts the
// services every 2 seconds and tells every listener when the count
// changed. One record per process, created on first use with the count of
// one enumeration; cleared at process exit.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/ui_types.h"

class ServicePnPListener;

class ServiceListManager {
 public:
  static constexpr UINT kPollMs = 2000;

  // The record, created on first use (null after Clear until then).
  static ServiceListManager& Get();
  // Stops a running timer and frees the record; the next Get makes a new
  // one (process exit, and tests that start afresh).
  static void Clear();
  // The record when one exists, without making one.
  static ServiceListManager* Existing();

  // Nothing when the listener is listed; otherwise appends it and starts
  // the timer when none runs.
  void AddListener(ServicePnPListener* listener);
  // Nothing when it is not listed; otherwise removes it (the others keep
  // their order) and stops the timer when the list is empty.
  void RemoveListener(ServicePnPListener* listener);
  void StartTimer();
  void PollServices();

  const std::vector<ServicePnPListener*>& Listeners() const { return fListeners; }
  UINT_PTR TimerID() const { return fTimerID; }
  uint32_t LastCount() const { return fLastCount; }

 private:
  ServiceListManager();
  ~ServiceListManager();
  void StopTimer();

  std::vector<ServicePnPListener*> fListeners;
  UINT_PTR fTimerID = 0;
  uint32_t fLastCount = 0;
};
