#include "plugins/premiere/PPixPools.h"

#include "platform/hosts/premiere/PlaybackRecords.h"
#include "platform/hosts/premiere/PremiereHostRecords.h"

namespace zarn {

namespace {

struct PPixSuite {
  premiere_host::HostFunction fFunctions[premiere_host::kPPixFunctionCount];
};

}  // namespace

PPixPools::~PPixPools() { Clear(); }

Orvanta::ThreadSafeList<void*>* PPixPools::PoolOf(int32_t kind) {
  if (kind == SafePPix::kHardwarePool) return &fHardwarePool;
  if (kind == SafePPix::kBGRAPool) return &fBGRAPool;
  return nullptr;
}

void PPixPools::Dispose(void* frame) {
  if (!fPPixSuite) return;
  const auto& suite = *static_cast<const PPixSuite*>(fPPixSuite);
  premiere_host::FunctionAt<premiere_host::PPixDisposeFunction>(suite, premiere_host::kPPixDispose)(frame);
}

bool PPixPools::HasOutputSize(void* frame) {
  if (!fPPixSuite) return false;
  const auto& suite = *static_cast<const PPixSuite*>(fPPixSuite);
  premiere_host::FrameRect bounds{};
  if (premiere_host::FunctionAt<premiere_host::PPixGetBoundsFunction>(suite, premiere_host::kPPixGetBounds)(
          frame, &bounds) != 0)
    return false;
  return bounds.fRight - bounds.fLeft == fOutputWidth && bounds.fBottom - bounds.fTop == fOutputHeight;
}

void PPixPools::DisposePPix(int32_t kind, void* frame) {
  if (!frame) return;
  if (kind == SafePPix::kHostFrame) {
    Dispose(frame);
    return;
  }
  Orvanta::ThreadSafeList<void*>* pool = PoolOf(kind);
  if (!pool) return;
  // A buffer made before the output size changed can never be used again.
  if (HasOutputSize(frame))
    pool->PushBack(frame);
  else
    Dispose(frame);
}

void* PPixPools::TakeFromPool(int32_t kind) {
  Orvanta::ThreadSafeList<void*>* pool = PoolOf(kind);
  void* frame = nullptr;
  if (pool) pool->PopFront(frame);
  return frame;
}

size_t PPixPools::PoolSize(int32_t kind) {
  Orvanta::ThreadSafeList<void*>* pool = PoolOf(kind);
  return pool ? pool->Size() : 0;
}

void PPixPools::Clear() {
  for (int32_t kind : {SafePPix::kHardwarePool, SafePPix::kBGRAPool}) {
    void* frame = nullptr;
    while (PoolOf(kind)->PopFront(frame)) Dispose(frame);
  }
}

}  // namespace zarn
