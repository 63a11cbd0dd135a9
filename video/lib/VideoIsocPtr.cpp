#include "video/lib/VideoIsocPtr.h"

#include "video/lib/VideoIsoc.h"

using zarnvideo::CountedObject;

VideoIsocPtr::VideoIsocPtr() : fTarget(nullptr) {}

VideoIsocPtr::VideoIsocPtr(VideoIsoc* target) : fTarget(target) { CountedObject::RetainTarget(fTarget); }

VideoIsocPtr::VideoIsocPtr(const VideoIsocPtr& other) : fTarget(other.fTarget) { CountedObject::RetainTarget(fTarget); }

VideoIsocPtr::~VideoIsocPtr() { CountedObject::ReleaseTarget(fTarget); }

VideoIsocPtr& VideoIsocPtr::operator=(VideoIsoc* target) {
  if (target == fTarget) return *this;
  VideoIsoc* old = fTarget;
  fTarget = target;
  CountedObject::RetainTarget(fTarget);
  CountedObject::ReleaseTarget(old);
  return *this;
}

VideoIsocPtr& VideoIsocPtr::operator=(const VideoIsocPtr& other) { return *this = other.fTarget; }

VideoIsoc* VideoIsocPtr::operator->() { return fTarget; }
const VideoIsoc* VideoIsocPtr::operator->() const { return fTarget; }
VideoIsoc& VideoIsocPtr::operator*() { return *fTarget; }
const VideoIsoc& VideoIsocPtr::operator*() const { return *fTarget; }
VideoIsoc* VideoIsocPtr::get() { return fTarget; }
const VideoIsoc* VideoIsocPtr::get() const { return fTarget; }

void VideoIsocPtr::reset(VideoIsoc* target) { *this = target; }
