// The services of the USB interface class that the process-wide service
// host finds ("com_zarn_driver_PennaplexAudio_Device"), in its order.
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/Source/Device/usb/PennaplexService.h"

class PennaplexServiceFactory {
 public:
  static constexpr const char* kServiceClass = "com_zarn_driver_PennaplexAudio_Device";

  PennaplexServiceFactory() = default;
  virtual ~PennaplexServiceFactory() = default;

  // Opens the process-wide host when it is closed, then appends one
  // service per ID the host finds; a host that cannot be opened adds none.
  void EnumerateServices();
  uint32_t Count() const { return static_cast<uint32_t>(fServices.size()); }
  // The service of an entry, or one with ID -1 past the end.
  PennaplexService ServiceAt(uint32_t index) const;

 private:
  std::vector<PennaplexService> fServices;
};
