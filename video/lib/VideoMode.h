// VideoMode: hands frames of its isoc's ring to the client (capture) or
// takes them from it (playback). Each family derives its modes; the base
// holds the protocol between a mode and its isoc: at most one mode of an
// isoc is active, from a successful Start to Stop, the engine stopping or
// the mode's destruction. The operations are in a fixed slot order that
// clients call by slot (the destructor stands among them): new operations
// go at the end.
#pragma once

#include <cstdint>
#include <memory>

class VideoFormat;
class VideoFrame;
class VideoIsoc;

class VideoMode {
 public:
  // The mode's flags word.
  static constexpr int kNone = 0;
  static constexpr int kDoLowLatency = 1;
  static constexpr int kMute = 2;
  static constexpr int kRecord = 4;
  static constexpr int kClientDoesAudio = 8;
  static constexpr int kFlush = 0x10;

  // The scoped hand-over of one frame: submitted (given back to the mode)
  // once, by Submit or at the latest by the destructor.
  class AutoFrame {
   public:
    AutoFrame(VideoMode* mode, VideoFrame* frame, unsigned long framesReady);
    ~AutoFrame();
    AutoFrame& operator=(const AutoFrame& other);

    VideoFrame* Get() const { return fFrame; }
    unsigned long NumFramesReady() const { return fFramesReady; }
    void SetFrameEnable(bool enable) { fFrameEnable = enable; }
    // Hands the frame back; true once it was taken. A frame the mode
    // refuses is forgotten, never offered again.
    bool Submit(uint64_t* vsync = nullptr);

   private:
    VideoMode* fMode;
    VideoFrame* fFrame;
    bool fSubmitted = false;
    bool fFrameEnable = true;
    uint32_t fFramesReady;
  };

  VideoMode(const VideoMode& other);
  VideoMode& operator=(const VideoMode&) = delete;

  // ---- the virtual operations, in slot order ----
  virtual void SetFormat(const VideoFormat& format, double framesPerSecond) = 0;
  virtual VideoFormat GetFormat() = 0;
  virtual double GetFrameRate() = 0;
  virtual unsigned long GetFrameDelay() = 0;
  virtual unsigned long GetBufferFrameCount() = 0;
  // Under the global mutex: false while the other mode of the isoc is
  // active or the isoc is not claimed; else this mode becomes the active
  // one, the isoc prepares its hardware and starts its engine, and the
  // answer is IsActive.
  virtual bool Start(unsigned flags);
  // Stops the engine when this mode is the active one, then Stopped.
  virtual void Stop();
  virtual bool GetPlaybackStatusFlag() = 0;
  virtual bool IsActive() = 0;
  virtual void SetFlags(int flags) = 0;
  virtual int GetFlags() = 0;
  virtual unsigned long GetNumFramesReady() = 0;
  virtual std::unique_ptr<AutoFrame> GetFrame() = 0;
  virtual bool CanGetFrame();
  virtual bool WasFrameDropped();
  virtual bool IsCapture() = 0;
  // Called by the isoc's StartEngine.
  virtual bool PrepareStart(unsigned flags) = 0;
  // Frees the ring after the engine stopped.
  virtual void Stopped() = 0;
  virtual bool InsertingPulldown();

 protected:
  // A mode still active stops its engine first.
  virtual ~VideoMode();
  virtual bool DoReleaseFrame(VideoFrame& frame, bool enable, uint64_t* vsync) = 0;
  // The frame's vertical-sync stamp into the output (when given), then
  // DoReleaseFrame.
  virtual bool ReleaseFrame(VideoFrame& frame, bool enable, uint64_t* vsync);

 public:
  // After every operation of the library's object model: whether the
  // running mode takes its vertical-sync timing from the host rather than
  // from the device's own syncs; none does unless its family says so.
  virtual bool UsesHostTiming();

 protected:
  explicit VideoMode(VideoIsoc& isoc);
  VideoIsoc& GetIsoc() const { return fIsoc; }

 private:
  friend class AutoFrame;
  friend struct std::default_delete<VideoMode>;

  VideoIsoc& fIsoc;
};
