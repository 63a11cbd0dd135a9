// The object a device controller sets as its Device's owner: it is told
// whether the device's configuration differs from the last saved or restored
// one. Stand-in for the console shell's owner until the shell lands.
#pragma once

class DeviceOwner {
 public:
  virtual ~DeviceOwner() = default;
  virtual void ConfigurationModified(bool modified) = 0;
};
