// The clip writer for uncompressed captures ('2vuy', 'v210') and for the
// sound alone of any capture: an AVI file recorded through a capture graph
// (DShowCapture) whose source filters' pins take every frame and every
// block of interleaved audio (frames stamped one frame duration apart,
// audio in buffers of 24576 sample frames), and corrected once the graph
// has closed it so that the video stream's rate is an exact ratio and a
// 'FIEL' chunk tells the field order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugins/clipwriters/DShowCapture.h"

#include "plugins/clipwriters/VideoFileWriter.h"

namespace Orvanta {

class AVIFileWriter : public VideoFileWriter {
 public:
  AVIFileWriter(const WCHAR* path, double frameRate, bool captureVideo, const VideoFormat& format, bool progressive,
                bool captureAudio, uint32_t sampleRate, uint32_t channelCount, uint32_t bitsPerSample);
  ~AVIFileWriter() override;

  void WriteVideoFrame(const void* data, uint32_t bytes) override;
  void WriteAudio(AudioClassClient* source, int32_t sampleCount) override;
  bool IsOpen() override;
  bool IsFlushed() override;
  void SetStartTimecode(uint32_t frameNumber, bool dropFrame) override;

  // Interleaves count samples of each channel, starting at sample `first`,
  // into `out`: 16-bit words of the top half, or 32-bit words with the low
  // byte cleared. A channel without samples is silent. The bytes written.
  static uint32_t Interleave(AudioClassClient* source, uint32_t channelCount, uint32_t bitsPerSample,
                             int32_t first, int32_t count, uint8_t* out);
  // The correction pass over a closed AVI file: the video stream's rate as
  // an exact ratio and the field-order chunk carved from the first chunk
  // with room. Nothing happens to a file that is not RIFF.
  static void CorrectFile(const std::u16string& path, bool interlaced, bool bottomFieldFirst);

  bool IsRecording() const { return fCapture.IsRecording(); }

  // The pins' numbers (0 without the pin): a frame's duration (10^7 /
  // rate, truncated), the audio block alignment (channels x 2 or 4 bytes)
  // and buffer size.
  int64_t GetFrameDuration() const;
  uint32_t GetBlockAlign() const;
  uint32_t GetAudioBufferSize() const;
  DShowCapture& GetCapture() { return fCapture; }

 private:
  void PushAudio(const uint8_t* data, uint32_t bytes);

  DShowCapture fCapture;
  // The clip's name, and the name it is written under until it is whole
  // (the clip's name with ".partial"): an old clip of the same name stays
  // until then, and a capture that never finishes (a killed program) leaves
  // its file marked incomplete beside it.
  std::u16string fPath;
  std::u16string fPartialPath;
  bool fProgressive;
  bool fBottomFieldFirst;
  // A frame or a block of audio the graph did not take.
  bool fLost = false;
  std::unique_ptr<uint8_t[]> fInterleaveBuffer;
};

}  // namespace Orvanta
