// The receive side's packet program of a stream engine. The transports
// derive their programs from it.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"

class InputProgram : public PoolObject {
 public:
  InputProgram() = default;
  InputProgram(const InputProgram&) = delete;
  InputProgram& operator=(const InputProgram&) = delete;
  virtual ~InputProgram() = default;

  virtual void StartAllRings() {}
  virtual void StartCurrentRing() {}
  // No transport answers true here.
  virtual bool IsSpecialRing() { return false; }
  virtual bool GetReceiveStatus() { return false; }
  // The frame-period estimate (16.16 ticks per frame).
  virtual int32_t GetPeriodEstimate() { return fPeriodEstimate; }
  virtual void EnableInput(bool on) = 0;
  virtual bool TakeSyncBytes(uint32_t* count, const uint8_t** data) = 0;

 protected:
  int32_t fPeriodEstimate = 0;
};
