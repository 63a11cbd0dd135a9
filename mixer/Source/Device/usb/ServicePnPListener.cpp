#include "mixer/Source/Device/usb/ServicePnPListener.h"

#include "mixer/Source/Device/usb/ServiceListManager.h"

ServicePnPListener::~ServicePnPListener() {
  // No record is made for a listener that never joined one.
  if (ServiceListManager* manager = ServiceListManager::Existing()) manager->RemoveListener(this);
}

ServiceListManager& ServicePnPListener::ServiceList() { return ServiceListManager::Get(); }
