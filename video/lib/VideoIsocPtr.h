// A counted handle of a VideoIsoc: constructing and copying retain the target,
// assigning another target releases the old one first (the same target
// changes nothing), and the handle whose release leaves the target one hold
// or fewer deletes it.
#pragma once

class VideoIsoc;

class VideoIsocPtr {
 public:
  VideoIsocPtr();
  VideoIsocPtr(VideoIsoc* target);
  VideoIsocPtr(const VideoIsocPtr& other);
  virtual ~VideoIsocPtr();
  VideoIsocPtr& operator=(VideoIsoc* target);
  VideoIsocPtr& operator=(const VideoIsocPtr& other);

  VideoIsoc* operator->();
  const VideoIsoc* operator->() const;
  VideoIsoc& operator*();
  const VideoIsoc& operator*() const;
  VideoIsoc* get();
  const VideoIsoc* get() const;
  // Assignment of the pointer.
  void reset(VideoIsoc* target = nullptr);

 private:
  VideoIsoc* fTarget;
};
