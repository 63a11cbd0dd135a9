// The RS-422 node (software version 18 or 34): the deck port's packets
// arrive in its notification address (quadlets 36/40) and are queued as
// records the client reads with ReadBlock; property 128 enables the port.
#pragma once

#include "drivers/video/fwvideo/ByteQueue.h"
#include "drivers/video/fwvideo/FifoAddressRange.h"
#include "drivers/video/fwvideo/FireWireNode.h"

class RS422FWNode final : public FireWireNode {
 public:
  static constexpr ULONG kPortEnabled = 128;
  static constexpr ULONG kQueueLimit = 1024;

  RS422FWNode(const FWVideoNodeContext& context, ULONG deviceType);
  ~RS422FWNode() override { fRange.Free(); }

  void OnPowerUp() override;
  ULONG GetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key) override;
  ULONG SetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key, ULONG value) override;
  ULONG ReadBlock(FWVideoApiStatus* status, UCHAR* buffer, ULONG length) override;
  void OnBusReset() override;
  void RefreshNotifyAddress() override { Rearm(); }

  ULONG Queued() { return fQueue.Count(); }

 private:
  bool Init() override;
  void Rearm();
  static void OnNotify(void* owner, ULONG offset, ULONG length, const UCHAR* data);
  void OnPacket(const UCHAR* packet, ULONG length);

  FifoAddressRange fRange;
  ByteQueue fQueue;
  volatile LONG fEnabled = 0;
};
