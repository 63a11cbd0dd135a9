#include "video/lib/CountedObject.h"

#include "framework/app/RemoveLock.h"

namespace zarnvideo {

CountedObject::CountedObject() : fRemoveLock(std::make_unique<Orvanta::RemoveLock>()) {}

CountedObject::~CountedObject() = default;

long CountedObject::Retain() { return fRemoveLock->Retain(); }

long CountedObject::Release() { return fRemoveLock->Release(); }

void CountedObject::RetainTarget(CountedObject* target) {
  if (target) target->Retain();
}

void CountedObject::ReleaseTarget(CountedObject* target) {
  if (target && target->Release() <= 1) delete target;
}

}  // namespace zarnvideo
