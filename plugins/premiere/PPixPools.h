// The player's two pools of frame buffers of the output size, the hardware
// pool and the BGRA pool, and the giving back of every frame a shared
// handle lets go: pooled while it still has the output size, otherwise
// disposed through the editor's PPix suite.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/app/ThreadSafeList.h"
#include "plugins/premiere/SafePPix.h"

namespace zarn {

class PPixPools {
 public:
  PPixPools() = default;
  ~PPixPools();
  PPixPools(const PPixPools&) = delete;
  PPixPools& operator=(const PPixPools&) = delete;

  // The editor's PPix suite table (null until the suites are acquired).
  void SetPPixSuite(const void* suite) { fPPixSuite = suite; }
  const void* GetPPixSuite() const { return fPPixSuite; }
  void SetOutputSize(int32_t width, int32_t height) {
    fOutputWidth = width;
    fOutputHeight = height;
  }

  // What the last handle of a frame calls (kinds of SafePPix).
  void DisposePPix(int32_t kind, void* frame);
  // The oldest pooled frame of a kind (2 or 3), null when none is there.
  void* TakeFromPool(int32_t kind);
  size_t PoolSize(int32_t kind);
  // Disposes every pooled frame.
  void Clear();

 private:
  Orvanta::ThreadSafeList<void*>* PoolOf(int32_t kind);
  void Dispose(void* frame);
  bool HasOutputSize(void* frame);

  const void* fPPixSuite = nullptr;
  std::atomic<int32_t> fOutputWidth{1};
  std::atomic<int32_t> fOutputHeight{1};
  Orvanta::ThreadSafeList<void*> fHardwarePool;
  Orvanta::ThreadSafeList<void*> fBGRAPool;
};

}  // namespace zarn
