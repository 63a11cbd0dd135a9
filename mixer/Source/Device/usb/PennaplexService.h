// One service of the USB interface class as the service host publishes it:
// its ID, -1 for none.
#pragma once

#include <cstdint>

class PennaplexService {
 public:
  static constexpr uint32_t kNoService = 0xFFFFFFFF;

  explicit PennaplexService(uint32_t serviceID = kNoService) : fServiceID(serviceID) {}
  virtual ~PennaplexService() = default;
  PennaplexService(const PennaplexService&) = default;
  PennaplexService& operator=(const PennaplexService&) = default;

  uint32_t ServiceID() const { return fServiceID; }

 private:
  uint32_t fServiceID;
};
