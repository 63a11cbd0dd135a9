// The capture and playback modes of a test-family device over a ring of
// eight frames. Capture hands out the frames the test says the device
// filled (Deliver); playback hands out free frames for the client to fill
// and queues the submitted ones for output. A test can make the mode
// refuse frames handed back.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoMode.h"

class TestVideoFrame : public VideoFrame {
 public:
  // The frame's picture starts five lines into its slot for 480-line
  // formats (the device keeps the caption lines above it), at the slot
  // start otherwise.
  TestVideoFrame(const VideoFormat& format, uint8_t* slot, unsigned index);
  void ReadFromBuffer(const void* source, unsigned long sourceBytes, unsigned long rowBytes) override;
  unsigned GetIndex() const { return fIndex; }

  // The bytes a slot of the format takes.
  static unsigned long SlotBytes(const VideoFormat& format);

 private:
  unsigned fIndex;
};

class TestVideoMode : public VideoMode {
 public:
  static constexpr unsigned kRingFrames = 8;

  TestVideoMode(VideoIsoc& isoc, bool capture);
  ~TestVideoMode() override;

  void SetFormat(const VideoFormat& format, double framesPerSecond) override;
  VideoFormat GetFormat() override;
  double GetFrameRate() override;
  unsigned long GetFrameDelay() override;
  unsigned long GetBufferFrameCount() override;
  bool GetPlaybackStatusFlag() override;
  bool IsActive() override;
  void SetFlags(int flags) override;
  int GetFlags() override;
  unsigned long GetNumFramesReady() override;
  std::unique_ptr<AutoFrame> GetFrame() override;
  bool CanGetFrame() override;
  bool IsCapture() override;
  bool PrepareStart(unsigned flags) override;
  void Stopped() override;

  // Capture: the device filled the next `count` free frames.
  void Deliver(unsigned count);
  // Playback: the device played the oldest `count` queued frames, which
  // are free again. A frame handed out is stamped with the vertical sync
  // it shows at: two fields for each frame played and each queued.
  void Play(unsigned count);
  // Frames handed back so far, and whether the next ones are refused.
  int Releases() const { return fReleases; }
  void RefuseReleases(bool refuse) { fRefuse = refuse; }
  int StoppedCount() const { return fStopped; }
  // The flags of the last start.
  unsigned StartFlags() const { return fStartFlags; }
  bool HasRing() const { return !fRing.empty(); }
  // The device runs only this rate (0: whatever it is asked), as a card
  // whose raster allows no other does.
  void RunOnlyAt(double rate) { fOnlyRate = rate; }
  // Playback: the frames queued for output, oldest first.
  const std::deque<unsigned>& Output() const { return fOutput; }
  // A frame of the ring by its index; null outside the ring.
  const TestVideoFrame* FrameAt(unsigned index) const {
    return index < fFrames.size() ? fFrames[index].get() : nullptr;
  }

 protected:
  bool DoReleaseFrame(VideoFrame& frame, bool enable, uint64_t* vsync) override;

 private:
  bool fCapture;
  VideoFormat fFormat;
  double fRate = 29.97;
  double fOnlyRate = 0;
  int fFlags = kNone;
  std::vector<uint8_t> fRing;
  std::vector<std::unique_ptr<TestVideoFrame>> fFrames;
  std::deque<unsigned> fFree;
  std::deque<unsigned> fReady;
  std::deque<unsigned> fOutput;
  int fReleases = 0;
  bool fRefuse = false;
  int fStopped = 0;
  unsigned fStartFlags = 0;
  uint64_t fStamp = 0;
  uint64_t fPlayed = 0;
};
