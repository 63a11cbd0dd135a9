#include "plugins/premiere/SafePPix.h"

#include "framework/app/Mutex.h"

namespace zarn {

namespace {

// One mutex for every handle in the process: a copy made on one thread
// and a drop on another must see each other's count.
Orvanta::Mutex& FrameHandleMutex() {
  static Orvanta::Mutex* mutex = new Orvanta::Mutex();
  return *mutex;
}

}  // namespace

SafePPix::SafePPixData::~SafePPixData() {
  if (fDisposer && fFrame) fDisposer->DisposePPix(fKind, fFrame);
}

SafePPix::SafePPix(PPixDisposer* disposer, int32_t kind, void* frame)
    : fData(new SafePPixData(disposer, kind, frame)) {}

SafePPix::SafePPix(const SafePPix& other) {
  Orvanta::Mutex::WithLock lock(FrameHandleMutex());
  fData = other.fData;
  if (fData) ++fData->fShares;
}

SafePPix& SafePPix::operator=(const SafePPix& other) {
  SafePPixData* last = nullptr;
  {
    Orvanta::Mutex::WithLock lock(FrameHandleMutex());
    if (other.fData == fData) return *this;
    if (other.fData) ++other.fData->fShares;
    last = DropShare();
    fData = other.fData;
  }
  // The disposer hands the frame back to the editor, which must not happen
  // while every other handle in the process waits on the mutex.
  delete last;
  return *this;
}

SafePPix::~SafePPix() { Reset(); }

void* SafePPix::Get() const {
  Orvanta::Mutex::WithLock lock(FrameHandleMutex());
  return fData ? fData->fFrame : nullptr;
}

int32_t SafePPix::GetKind() const {
  Orvanta::Mutex::WithLock lock(FrameHandleMutex());
  return fData ? fData->fKind : 0;
}

void SafePPix::Reset() {
  SafePPixData* last = nullptr;
  {
    Orvanta::Mutex::WithLock lock(FrameHandleMutex());
    last = DropShare();
  }
  delete last;
}

SafePPix::SafePPixData* SafePPix::DropShare() {
  SafePPixData* data = fData;
  fData = nullptr;
  if (data && --data->fShares == 0) return data;
  return nullptr;
}

}  // namespace zarn
