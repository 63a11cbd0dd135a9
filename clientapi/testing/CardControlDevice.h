// The least stand-in for the PCI card driver's control device
// ("\\.\ZarnSL") that the client library's tests need: a driver on the
// machine that serves the same control protocol (attach with a ring, call,
// detach, per handle), answers operation 0 with its own API version, and
// passes every other operation to a method switch, skipping it while the
// caller's StatusBlock code is non-zero as the card driver does.
#pragma once

#include <cstdint>

class ApiMethodHost;

namespace clientapi_testing {

class CardControlDevice {
 public:
  // Registers and loads the stand-in driver on the current machine.
  explicit CardControlDevice(ApiMethodHost* methodSwitch);
  // Detaches what is still attached and unloads the driver.
  ~CardControlDevice();
  CardControlDevice(const CardControlDevice&) = delete;
  CardControlDevice& operator=(const CardControlDevice&) = delete;

  bool Loaded() const { return fLoaded; }
  // The version the stand-in reports itself as (26 by default).
  static void SetDriverVersion(uint32_t version);
  // Operations performed (that passed the StatusBlock check).
  static uint32_t PerformedCount();
  // Attaches from now on get a ring whose region size word is wrong.
  static void SetSpoilRings(bool spoil);
  // Version checks (operation 0) answered.
  static uint32_t VersionChecks();

 private:
  bool fLoaded = false;
};

}  // namespace clientapi_testing
