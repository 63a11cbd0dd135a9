#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"

#include <vector>

namespace {

// Cuts an ordered map into runs of consecutive addresses inside one block
// of 256 (same upper 24 bits, low bytes one apart), each at most kMaxRun
// long, and hands every run to `emit` (first address, values).
template <class T, class Emit>
void ForEachRun(const std::map<uint32_t, T>& map, Emit emit) {
  std::vector<T> values;
  uint32_t first = 0;
  uint32_t previous = 0;
  for (const auto& [address, value] : map) {
    const bool joins = !values.empty() && (address & 0xFFFFFF00u) == (first & 0xFFFFFF00u) &&
                       (address & 0xFF) == (previous & 0xFF) + 1 &&
                       values.size() < BufferedQuorlaParamTransceiver::kMaxRun;
    if (!joins) {
      if (!values.empty()) emit(first, values);
      values.clear();
      first = address;
    }
    values.push_back(value);
    previous = address;
  }
  if (!values.empty()) emit(first, values);
}

}  // namespace

int32_t BufferedQuorlaParamTransceiver::WriteByte(uint32_t address, uint8_t value) {
  fByteMap[address] = value;
  return 0;
}

int32_t BufferedQuorlaParamTransceiver::WriteFloat(uint32_t address, float value) {
  fFloatMap[address] = value;
  return 0;
}

void BufferedQuorlaParamTransceiver::WriteBytes(uint32_t address, uint8_t count, const uint8_t* values) {
  if (!values) return;
  for (uint32_t i = 0; i < count; ++i) fByteMap[address + i] = values[i];
}

void BufferedQuorlaParamTransceiver::WriteFloats(uint32_t address, uint8_t count, const float* values) {
  if (!values) return;
  for (uint32_t i = 0; i < count; ++i) fFloatMap[address + i] = values[i];
}

void BufferedQuorlaParamTransceiver::BeginBurst() {
  ++fBurstDepth;
  if (fBatchState == kNoBatch) fBatchState = kBatchDue;
}

void BufferedQuorlaParamTransceiver::BeginBurstB() {
  BeginBurst();
  fSecondKind = true;
}

void BufferedQuorlaParamTransceiver::EndBurst() {
  if (fBurstDepth > 0) --fBurstDepth;
}

void BufferedQuorlaParamTransceiver::FlushMaps() {
  ForEachRun(fByteMap, [this](uint32_t address, const std::vector<uint8_t>& values) {
    if (values.size() == 1)
      QueueByte(address, values[0]);
    else
      QueueBytes(address, uint8_t(values.size()), values.data());
  });
  ForEachRun(fFloatMap, [this](uint32_t address, const std::vector<float>& values) {
    if (values.size() == 1)
      QueueFloat(address, values[0]);
    else
      QueueFloats(address, uint8_t(values.size()), values.data());
  });
  fByteMap.clear();
  fFloatMap.clear();
}

bool BufferedQuorlaParamTransceiver::BuildPacket(uint8_t* packet, uint32_t* length) {
  if (fBatchState == kBatchDue) {
    QueueToken(fSecondKind ? kMsgBeginBatchB : kMsgBeginBatch);
    fBatchState = kBatchOpen;
  }
  if (fBatchState == kBatchOpen && fBurstDepth <= 0) {
    FlushMaps();
    QueueToken(kMsgEndBatch);
    fBatchState = kNoBatch;
    fBurstDepth = 0;
    // The second kind belongs to the batch that a configuration load
    // opened; the next burst (an undo, a paste) opens with "b" again.
    fSecondKind = false;
  } else if (QueuedMessageCount() == 0) {
    FlushMaps();
  }
  return FWMsgTransceiver::BuildPacket(packet, length);
}
