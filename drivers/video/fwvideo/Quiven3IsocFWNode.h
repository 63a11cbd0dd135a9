// The isochronous node (software version 19 or 35): it owns the unit's
// one isochronous stream, held by one client at a time, and the
// notification address the unit writes its stream quadlets to (quadlets
// 4/8, written by the stream's setup and cleared by its teardown).
#pragma once

#include "drivers/video/fwvideo/FifoAddressRange.h"
#include "drivers/video/fwvideo/FireWireNode.h"
#include "drivers/video/fwvideo/IsocStream.h"

class Quiven3IsocFWNode final : public FireWireNode {
 public:
  Quiven3IsocFWNode(const FWVideoNodeContext& context, ULONG deviceType);
  ~Quiven3IsocFWNode() override;

  void OnPowerUp() override {}
  ULONG SetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key, ULONG value) override;
  ULONG IsocOwner() const override { return fOwner; }
  IsocStream* OpenIsoc(FWVideoApiStatus* status, ULONG clientId, ULONG mappingMode) override;
  void CloseIsoc(FWVideoApiStatus* status, ULONG clientId) override;

  IsocStream* Stream() const { return fStream; }

 private:
  // The node's stream: its setup arms the node's notification address on
  // the unit, its teardown disarms it.
  class NodeStream final : public IsocStream {
   public:
    explicit NodeStream(Quiven3IsocFWNode* node) : IsocStream(node), fOwnerNode(node) {}
    bool Setup(bool receive, ULONG bytesPerPacket, ULONG bufferSize, ULONG bufferCount) override;
    void Teardown() override;

   private:
    Quiven3IsocFWNode* fOwnerNode;
    bool fArmed = false;
  };

  bool Init() override;
  static void OnNotify(void* owner, ULONG offset, ULONG length, const UCHAR* data);

  FifoAddressRange fRange;
  NodeStream* fStream = nullptr;
  ULONG fOwner = 0;
};
