// The transceiver the effects-mixer core device owns: parameter writes are
// collected in two ordered maps (the last write of an address wins) and go
// out as merged runs when the queue has room, and bursts of changes are
// marked as batches ("b" or "B" ... "e") around their values.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "mixer/Source/Device/QuorlaParamTransceiver.h"

class BufferedQuorlaParamTransceiver : public QuorlaParamTransceiver {
 public:
  enum BatchState : uint32_t { kNoBatch = 0, kBatchDue = 1, kBatchOpen = 2 };
  // A run holds at most this many entries (its count is one byte).
  static constexpr uint32_t kMaxRun = 255;

  explicit BufferedQuorlaParamTransceiver(std::unique_ptr<MsgParser> parser)
      : QuorlaParamTransceiver(std::move(parser)) {}

  bool BuildPacket(uint8_t* packet, uint32_t* length) override;

  int32_t WriteByte(uint32_t address, uint8_t value) override;
  int32_t WriteFloat(uint32_t address, float value) override;
  void WriteBytes(uint32_t address, uint8_t count, const uint8_t* values) override;
  void WriteFloats(uint32_t address, uint8_t count, const float* values) override;
  void BeginBurst() override;
  void BeginBurstB() override;
  void EndBurst() override;

  int32_t BurstDepth() const { return fBurstDepth; }
  uint32_t GetBatchState() const { return fBatchState; }
  bool IsSecondKind() const { return fSecondKind; }
  size_t PendingByteWrites() const { return fByteMap.size(); }
  size_t PendingFloatWrites() const { return fFloatMap.size(); }

 private:
  void FlushMaps();

  std::map<uint32_t, uint8_t> fByteMap;
  std::map<uint32_t, float> fFloatMap;
  int32_t fBurstDepth = 0;
  uint32_t fBatchState = kNoBatch;
  bool fSecondKind = false;
};
