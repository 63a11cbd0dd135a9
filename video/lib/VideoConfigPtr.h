// A counted handle of a VideoConfig: constructing and copying retain the target,
// assigning another target releases the old one first (the same target
// changes nothing), and the handle whose release leaves the target one hold
// or fewer deletes it.
#pragma once

class VideoConfig;

class VideoConfigPtr {
 public:
  VideoConfigPtr();
  VideoConfigPtr(VideoConfig* target);
  VideoConfigPtr(const VideoConfigPtr& other);
  virtual ~VideoConfigPtr();
  VideoConfigPtr& operator=(VideoConfig* target);
  VideoConfigPtr& operator=(const VideoConfigPtr& other);

  VideoConfig* operator->();
  const VideoConfig* operator->() const;
  VideoConfig& operator*();
  const VideoConfig& operator*() const;
  VideoConfig* get();
  const VideoConfig* get() const;
  // Assignment of the pointer.
  void reset(VideoConfig* target = nullptr);

 private:
  VideoConfig* fTarget;
};
