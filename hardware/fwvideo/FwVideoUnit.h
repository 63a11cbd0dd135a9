// One unit directory of a simulated video interface's node as the bus
// enumerates it: a FireWire unit whose ROM carries the node's three unit
// directories (this one's chosen), whose low addresses are the node's
// register file, and which hears the stream packets the node listens to.
#pragma once

#include <memory>
#include <string>

#include "hardware/firewire/FireWireUnit.h"
#include "hardware/fwvideo/FwVideoNode.h"

namespace hardware {

class FwVideoUnit : public FireWireUnit {
 public:
  FwVideoUnit(std::string name, const ConfigRom::Fields& fields, std::shared_ptr<FwVideoNode> node,
              FwVideoNode::Role role);

  FwVideoNode& Node() const { return *fNode; }
  std::shared_ptr<FwVideoNode> NodePtr() const { return fNode; }
  FwVideoNode::Role Role() const { return fRole; }

  void HearAsyncStream(uint32_t channel, const uint8_t* bytes, uint32_t length) override;
  // The isochronous unit's video stream (the node's); the other units do
  // not stream.
  bool IsStreaming() const override;
  uint32_t ListenChannel() const override;
  uint32_t TalkChannel() const override;
  bool TalkPacket(int64_t cycle, uint8_t node, std::vector<uint8_t>* packet) override;
  void HearPacket(int64_t cycle, uint8_t node, const uint8_t* bytes, uint32_t length) override;
  // The node's own reports, asked of it once: through its configuration
  // unit.
  int64_t NextReportCycle() const override;
  void ReportAt(int64_t cycle) override;

 private:
  std::shared_ptr<FwVideoNode> fNode;
  FwVideoNode::Role fRole;
};

}  // namespace hardware
