// The clip writer behind a capture: one clip file (or clip folder) per
// capture, fed with whole frames and with each frame's share of audio.
// Construction opens the clip, destruction finishes it; the factory picks
// the writer for the capture's four-character code.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/types.h"
#include "video/lib/AudioClass.h"
#include "video/lib/VideoFormat.h"

namespace Orvanta {

class VideoFileWriter : public AudioReceiver {
 public:
  // The audio channels a capture can carry.
  static constexpr uint32_t kMaxChannels = 6;

  // '2vuy' and 'v210' record an AVI file; the DV family an MXF clip when
  // video is recorded, else an AVI file of the audio alone; any other code
  // no writer. A path of the long form ("\\?\") is used in its plain form.
  static std::unique_ptr<VideoFileWriter> Create(const WCHAR* path, double frameRate, bool captureVideo,
                                                 const VideoFormat& format, bool progressive, bool captureAudio,
                                                 uint32_t sampleRate, uint32_t channelCount, uint32_t bitsPerSample);
  // The plain form of a path: "\\?\" dropped, "\\?\UNC\" turned into "\\".
  static std::u16string PlainPath(const WCHAR* path);

  ~VideoFileWriter() override;

  // One whole frame in the capture format.
  virtual void WriteVideoFrame(const void* data, uint32_t bytes) = 0;
  // The next sampleCount samples of every channel, read from the source.
  virtual void WriteAudio(AudioClassClient* source, int32_t sampleCount) = 0;
  virtual bool IsOpen() = 0;
  // True when frames were or will be lost: the recorder marks the capture
  // as having dropped frames.
  virtual bool IsFlushed() = 0;
  virtual void SetStartTimecode(uint32_t frameNumber, bool dropFrame) = 0;

  // The video library delivers each frame's samples here.
  void ReceiveAudio(AudioClass* source, uint32_t samples) override;

  uint32_t GetSampleRate() const { return fSampleRate; }
  uint32_t GetChannelCount() const { return fChannelCount; }
  uint32_t GetBitsPerSample() const { return fBitsPerSample; }
  const VideoFormat& GetFormat() const { return fFormat; }
  bool CapturesVideo() const { return fCaptureVideo; }
  bool CapturesAudio() const { return fCaptureAudio; }

 protected:
  VideoFileWriter(bool captureVideo, const VideoFormat& format, bool captureAudio, uint32_t sampleRate,
                  uint32_t channelCount, uint32_t bitsPerSample);
  // Keep the system and the display awake while the writer exists.
  static void BeginKeepAwake();
  static void EndKeepAwake();

  const VideoFormat fFormat;
  const uint32_t fSampleRate;
  // Never above kMaxChannels: the library has no more.
  const uint32_t fChannelCount;
  const uint32_t fBitsPerSample;
  const bool fCaptureVideo;
  const bool fCaptureAudio;
};

}  // namespace Orvanta
