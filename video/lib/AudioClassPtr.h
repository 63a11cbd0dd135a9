// A counted handle of a AudioClass: constructing and copying retain the target,
// assigning another target releases the old one first (the same target
// changes nothing), and the handle whose release leaves the target one hold
// or fewer deletes it.
#pragma once

class AudioClass;

class AudioClassPtr {
 public:
  AudioClassPtr();
  AudioClassPtr(AudioClass* target);
  AudioClassPtr(const AudioClassPtr& other);
  virtual ~AudioClassPtr();
  AudioClassPtr& operator=(AudioClass* target);
  AudioClassPtr& operator=(const AudioClassPtr& other);

  AudioClass* operator->();
  const AudioClass* operator->() const;
  AudioClass& operator*();
  const AudioClass& operator*() const;
  AudioClass* get();
  const AudioClass* get() const;
  // Assignment of the pointer.
  void reset(AudioClass* target = nullptr);

 private:
  AudioClass* fTarget;
};
