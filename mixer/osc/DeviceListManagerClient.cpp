#include "mixer/osc/DeviceListManagerClient.h"

#include "mixer/osc/OSCServerStatus.h"

void DeviceListManagerClient::GetOSCServerStatuses(std::vector<OSCServerStatus>& statuses) { statuses.clear(); }
