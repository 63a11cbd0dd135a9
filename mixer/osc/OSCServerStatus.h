// One interface's OSC server and its clients as the configuration window
// shows them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/FileSpecification.h"
#include "framework/core/UString.h"

namespace Orvanta {
class Item;
}
class DeviceControllerClient;
class OSCServer;

struct OSCClientInfo {
  uint32_t address = 0;
  uint32_t port = 0;
  uint32_t transportKind = 1;
  UString name;
  std::shared_ptr<Orvanta::Item> layout;
  Orvanta::FileSpecification layoutFile;
};

struct OSCServerStatus {
  std::vector<OSCClientInfo> clients;
  uint32_t localAddress = 0xFFFFFFFFu;
  uint32_t udpPort = 0;
  DeviceControllerClient* controller = nullptr;  // filled by the device list manager
  OSCServer* server = nullptr;                   // the server that answered
  UString linkedClientName;
};
