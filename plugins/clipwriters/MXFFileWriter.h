// The front end of the MXF clip writer for DV-family captures: frames are
// copied into disk buffers of 16 frames, each channel's audio converted to
// little-endian PCM in buffers of just under a second, and full buffers
// written by a disk thread of the writer's own, so the frame thread never
// waits for the disk. The destructor writes what is left and closes the
// clip.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/app/ThreadSafeList.h"
#include "plugins/clipwriters/VideoFileWriter.h"
#include "video/lib/WorkThread.h"

namespace Orvanta {

class MXFFileWriter : public VideoFileWriter {
 public:
  static constexpr int32_t kFramesPerBuffer = 16;
  static constexpr int32_t kVideoBuffers = 8;
  static constexpr int32_t kAudioBuffers = 144;
  static const uint8_t kProductUID[16];

  // What the front end asks of the clip it feeds: the MXF clip writer, or a
  // test's own.
  class Clip {
   public:
    virtual ~Clip();
    virtual int32_t Open(const WCHAR* fileName, const char* productName, const char* versionString,
                         const uint8_t* productUID, const char* clipName, uint32_t videoFourCC, int32_t scanType,
                         int32_t videoRateNum, int32_t videoRateDen, int32_t audioChannels, int32_t audioSampleRate,
                         int32_t audioBitsPerSample, int32_t timecodeRateNum, int32_t timecodeRateDen) = 0;
    virtual bool WriteVideo(const void* bytes, int64_t count) = 0;
    virtual bool WriteAudio(int32_t channel, const void* bytes, int64_t count) = 0;
    virtual void SetStartTimecode(int64_t frameNumber, bool dropFrame) = 0;
    virtual void Close() = 0;
  };

  MXFFileWriter(const WCHAR* path, double frameRate, bool captureVideo, const VideoFormat& format,
                bool progressive, bool captureAudio, uint32_t sampleRate, uint32_t channelCount,
                uint32_t bitsPerSample);
  MXFFileWriter(std::unique_ptr<Clip> clip, const WCHAR* path, double frameRate, bool captureVideo,
                const VideoFormat& format, bool progressive, bool captureAudio, uint32_t sampleRate,
                uint32_t channelCount, uint32_t bitsPerSample);
  ~MXFFileWriter() override;

  void WriteVideoFrame(const void* data, uint32_t bytes) override;
  void WriteAudio(AudioClassClient* source, int32_t sampleCount) override;
  bool IsOpen() override;
  bool IsFlushed() override;
  void SetStartTimecode(uint32_t frameNumber, bool dropFrame) override;

  // One pass of the disk work; true when it moved any buffer.
  bool WriteQueued();

  // The clip's edit rate for a frame rate: x/1001 near the NTSC family's
  // rates, x/1 otherwise.
  static void EditRate(double frameRate, int32_t& numerator, int32_t& denominator);
  // The clip's name from the path's file name, as 8-bit text of at most
  // 255 bytes.
  static std::string ClipName(const WCHAR* path);

  uint32_t GetAudioBufferBytes() const { return fAudioBufferBytes; }
  bool ClipOpened() const { return fIsOpen; }

  struct _DiskBuffer {
    uint8_t* data;
  };
  struct _DiskAudioBuffer {
    int32_t channel;
    int32_t byteCount;
    uint8_t* data;
  };

 private:
  class IOThread : public WorkThread {
   public:
    explicit IOThread(MXFFileWriter& writer) : fWriter(writer) { fPriority = 0; }
    ~IOThread() override;
    void Run() override;

   private:
    MXFFileWriter& fWriter;
  };

  void Construct(const WCHAR* path, double frameRate, bool progressive);
  // The samples of one piece of at most one second.
  void WriteAudioPiece(AudioClassClient* source, int32_t first, int32_t count);
  // Every channel gets a buffer, or none does (false).
  bool TakeChannelBuffers();
  void QueueChannelBuffers();

  std::unique_ptr<Clip> fClip;
  bool fIsOpen = false;
  std::unique_ptr<IOThread> fIOThread;
  _DiskAudioBuffer* fChannelBuffers[kMaxChannels] = {};
  ThreadSafeList<_DiskBuffer*> fVideoQueue;
  ThreadSafeList<_DiskBuffer*> fFreeVideo;
  _DiskBuffer* fCurrentVideo = nullptr;
  int32_t fFramesInBuffer = 0;
  uint32_t fBufferBytes = 0;
  uint32_t fFrameSize = 0;
  ThreadSafeList<_DiskAudioBuffer*> fAudioQueue;
  ThreadSafeList<_DiskAudioBuffer*> fFreeAudio;
  int32_t fAudioFill = 0;
  uint32_t fAudioBufferBytes = 0;
  // Lost audio, and a write the clip refused: the recorder hears of both
  // through IsFlushed.
  bool fAudioDropped = false;
  std::atomic<bool> fWriteFailed{false};
};

}  // namespace Orvanta
