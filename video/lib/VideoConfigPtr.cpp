#include "video/lib/VideoConfigPtr.h"

#include "video/lib/VideoConfig.h"

using zarnvideo::CountedObject;

VideoConfigPtr::VideoConfigPtr() : fTarget(nullptr) {}

VideoConfigPtr::VideoConfigPtr(VideoConfig* target) : fTarget(target) { CountedObject::RetainTarget(fTarget); }

VideoConfigPtr::VideoConfigPtr(const VideoConfigPtr& other) : fTarget(other.fTarget) { CountedObject::RetainTarget(fTarget); }

VideoConfigPtr::~VideoConfigPtr() { CountedObject::ReleaseTarget(fTarget); }

VideoConfigPtr& VideoConfigPtr::operator=(VideoConfig* target) {
  if (target == fTarget) return *this;
  VideoConfig* old = fTarget;
  fTarget = target;
  CountedObject::RetainTarget(fTarget);
  CountedObject::ReleaseTarget(old);
  return *this;
}

VideoConfigPtr& VideoConfigPtr::operator=(const VideoConfigPtr& other) { return *this = other.fTarget; }

VideoConfig* VideoConfigPtr::operator->() { return fTarget; }
const VideoConfig* VideoConfigPtr::operator->() const { return fTarget; }
VideoConfig& VideoConfigPtr::operator*() { return *fTarget; }
const VideoConfig& VideoConfigPtr::operator*() const { return *fTarget; }
VideoConfig* VideoConfigPtr::get() { return fTarget; }
const VideoConfig* VideoConfigPtr::get() const { return fTarget; }

void VideoConfigPtr::reset(VideoConfig* target) { *this = target; }
