// What a node tells the driver-wide API object: it joined or left the node
// list, its bus was reset (at DISPATCH_LEVEL), and notifications for the
// clients (a = the node's handle).
#pragma once

#include "platform/wdm/wdm.h"

class FireWireNode;

class FWVideoNodeEvents {
 public:
  virtual void NodeJoined(FireWireNode* node) = 0;
  virtual void NodeLeft(FireWireNode* node) = 0;
  virtual void BusReset() = 0;
  // To every client but `exceptClient` (0: none).
  virtual void PostToAll(ULONG key, ULONG a, ULONG b, ULONG c, ULONG exceptClient) = 0;
  // To one client.
  virtual void PostTo(ULONG clientId, ULONG key, ULONG a, ULONG b, ULONG c) = 0;

 protected:
  ~FWVideoNodeEvents() = default;
};

// Four-character constants: the first character is the most significant
// byte.
constexpr ULONG FourCC(const char (&s)[5]) {
  return (static_cast<ULONG>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<ULONG>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<ULONG>(static_cast<unsigned char>(s[2])) << 8) | static_cast<ULONG>(static_cast<unsigned char>(s[3]));
}
