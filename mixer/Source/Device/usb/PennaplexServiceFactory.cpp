#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"

#include "mixer/Source/Device/usb/PXUserServiceHost.h"

void PennaplexServiceFactory::EnumerateServices() {
  PXUserServiceHost& host = PXUserServiceHost::Instance();
  if (!host.IsOpen()) host.Open();
  if (!host.IsOpen()) return;
  for (uint32_t id : host.FindServices(kServiceClass)) fServices.emplace_back(id);
}

PennaplexService PennaplexServiceFactory::ServiceAt(uint32_t index) const {
  return index < fServices.size() ? fServices[index] : PennaplexService();
}
