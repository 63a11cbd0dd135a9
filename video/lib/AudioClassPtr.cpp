#include "video/lib/AudioClassPtr.h"

#include "video/lib/AudioClass.h"

using zarnvideo::CountedObject;

AudioClassPtr::AudioClassPtr() : fTarget(nullptr) {}

AudioClassPtr::AudioClassPtr(AudioClass* target) : fTarget(target) { CountedObject::RetainTarget(fTarget); }

AudioClassPtr::AudioClassPtr(const AudioClassPtr& other) : fTarget(other.fTarget) { CountedObject::RetainTarget(fTarget); }

AudioClassPtr::~AudioClassPtr() { CountedObject::ReleaseTarget(fTarget); }

AudioClassPtr& AudioClassPtr::operator=(AudioClass* target) {
  if (target == fTarget) return *this;
  AudioClass* old = fTarget;
  fTarget = target;
  CountedObject::RetainTarget(fTarget);
  CountedObject::ReleaseTarget(old);
  return *this;
}

AudioClassPtr& AudioClassPtr::operator=(const AudioClassPtr& other) { return *this = other.fTarget; }

AudioClass* AudioClassPtr::operator->() { return fTarget; }
const AudioClass* AudioClassPtr::operator->() const { return fTarget; }
AudioClass& AudioClassPtr::operator*() { return *fTarget; }
const AudioClass& AudioClassPtr::operator*() const { return *fTarget; }
AudioClass* AudioClassPtr::get() { return fTarget; }
const AudioClass* AudioClassPtr::get() const { return fTarget; }

void AudioClassPtr::reset(AudioClass* target) { *this = target; }
