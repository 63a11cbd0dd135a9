#include "hardware/fwvideo/FwVideoUnit.h"

namespace hardware {

FwVideoUnit::FwVideoUnit(std::string name, const ConfigRom::Fields& fields, std::shared_ptr<FwVideoNode> node,
                         FwVideoNode::Role role)
    : FireWireUnit(std::move(name), fields), fNode(std::move(node)), fRole(role) {
  // The node's low addresses are its register file, shared by its units.
  FwVideoNode* n = fNode.get();
  SetReadHandler([n](uint64_t address, uint8_t* bytes, uint32_t length) { return n->Read(address, bytes, length); });
  SetBlockHandler(
      [n](uint64_t address, const uint8_t* bytes, uint32_t length) { return n->Write(address, bytes, length); });
}

void FwVideoUnit::HearAsyncStream(uint32_t channel, const uint8_t* bytes, uint32_t length) {
  // One node hears a stream packet once, whichever of its units the bus
  // reports it to.
  if (fRole == FwVideoNode::Role::kConfig) fNode->HearStream(channel, bytes, length);
}

bool FwVideoUnit::IsStreaming() const { return fRole == FwVideoNode::Role::kIsoc && fNode->StreamRunning(); }

uint32_t FwVideoUnit::ListenChannel() const {
  return fRole == FwVideoNode::Role::kIsoc && fNode->Playing() ? fNode->StreamChannel() : 64;
}

uint32_t FwVideoUnit::TalkChannel() const {
  return fRole == FwVideoNode::Role::kIsoc && fNode->Capturing() ? fNode->StreamChannel() : 64;
}

bool FwVideoUnit::TalkPacket(int64_t, uint8_t, std::vector<uint8_t>* packet) {
  return fRole == FwVideoNode::Role::kIsoc && fNode->TalkVideo(packet);
}

void FwVideoUnit::HearPacket(int64_t cycle, uint8_t, const uint8_t* bytes, uint32_t length) {
  if (fRole == FwVideoNode::Role::kIsoc) fNode->HearVideo(bytes, length, cycle);
}

int64_t FwVideoUnit::NextReportCycle() const {
  return fRole == FwVideoNode::Role::kConfig ? fNode->NextReportCycle() : -1;
}

void FwVideoUnit::ReportAt(int64_t cycle) {
  if (fRole == FwVideoNode::Role::kConfig) fNode->ReportAt(cycle);
}

}  // namespace hardware
