#include "plugins/clipwriters/AVIFileWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/files.h"

namespace Orvanta {

AVIFileWriter::AVIFileWriter(const WCHAR* path, double frameRate, bool captureVideo, const VideoFormat& format,
                             bool progressive, bool captureAudio, uint32_t sampleRate, uint32_t channelCount,
                             uint32_t bitsPerSample)
    : VideoFileWriter(captureVideo, format, captureAudio, sampleRate, channelCount, bitsPerSample),
      fPath(path ? path : u""),
      fPartialPath(fPath.empty() ? u"" : fPath + u".partial"),
      fProgressive(progressive),
      fBottomFieldFirst(!progressive && format.IsBottomFieldFirst()) {
  // A graph that was not built never records; IsFlushed tells.
  fCapture.Build(fPartialPath.empty() ? nullptr : fPartialPath.c_str(), frameRate, fCaptureVideo, fFormat, fCaptureAudio,
                 fSampleRate, fChannelCount, fBitsPerSample);
  // One second of every channel, and never less than the one sample frame
  // WriteAudio takes at a time when the rate is 0.
  if (fCaptureAudio)
    fInterleaveBuffer = std::make_unique<uint8_t[]>(size_t(std::max<uint32_t>(fSampleRate, 1)) * fChannelCount * 4 + 4);
  BeginKeepAwake();
}

AVIFileWriter::~AVIFileWriter() {
  fCapture.ReleaseAll();
  fInterleaveBuffer.reset();
  if (!fPartialPath.empty()) {
    if (fCaptureVideo) CorrectFile(fPartialPath, !fProgressive, fBottomFieldFirst);
    // The whole clip takes the place of any old one of its name.
    if (GetFileAttributesW(fPartialPath.c_str()) != INVALID_FILE_ATTRIBUTES)
      MoveFileExW(fPartialPath.c_str(), fPath.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  EndKeepAwake();
}

int64_t AVIFileWriter::GetFrameDuration() const {
  const VideoCapturePin* pin = fCapture.GetVideoPin();
  return pin ? pin->GetFrameDuration() : 0;
}

uint32_t AVIFileWriter::GetBlockAlign() const {
  const AudioCapturePin* pin = fCapture.GetAudioPin();
  return pin ? pin->GetBlockAlign() : 0;
}

uint32_t AVIFileWriter::GetAudioBufferSize() const {
  const AudioCapturePin* pin = fCapture.GetAudioPin();
  return pin ? pin->GetBufferSize() : 0;
}

void AVIFileWriter::WriteVideoFrame(const void* data, uint32_t bytes) {
  if (!fCaptureVideo || !fCapture.GetVideoPin() || !data || bytes == 0 || !fCapture.IsRecording()) return;
  if (!fCapture.WriteVideo(data, bytes)) fLost = true;
}

uint32_t AVIFileWriter::Interleave(AudioClassClient* source, uint32_t channelCount, uint32_t bitsPerSample,
                                   int32_t first, int32_t count, uint8_t* out) {
  const int32_t* in[kMaxChannels] = {};
  channelCount = std::min(channelCount, kMaxChannels);
  for (uint32_t c = 0; c < channelCount; ++c) {
    in[c] = source->GetInputSamples(c);
    if (in[c]) in[c] += first;
  }
  uint8_t* start = out;
  const bool sixteen = (bitsPerSample == 16);
  for (int32_t i = 0; i < count; ++i)
    for (uint32_t c = 0; c < channelCount; ++c) {
      uint32_t s = in[c] ? uint32_t(in[c][i]) : 0;
      if (sixteen) {
        *out++ = uint8_t(s >> 16);
        *out++ = uint8_t(s >> 24);
      } else {
        *out++ = 0;
        *out++ = uint8_t(s >> 8);
        *out++ = uint8_t(s >> 16);
        *out++ = uint8_t(s >> 24);
      }
    }
  return uint32_t(out - start);
}

void AVIFileWriter::WriteAudio(AudioClassClient* source, int32_t sampleCount) {
  if (!fCaptureAudio || !fInterleaveBuffer || !source || sampleCount <= 0 || fChannelCount == 0) return;
  // The buffer holds one second: a longer call goes a second at a time.
  int32_t piece = int32_t(std::max<uint32_t>(fSampleRate, 1));
  for (int32_t first = 0; first < sampleCount; first += piece) {
    uint32_t bytes = Interleave(source, fChannelCount, fBitsPerSample, first, std::min(piece, sampleCount - first),
                                fInterleaveBuffer.get());
    PushAudio(fInterleaveBuffer.get(), bytes);
  }
}

void AVIFileWriter::PushAudio(const uint8_t* data, uint32_t bytes) {
  if (!data || bytes == 0 || !fCapture.GetAudioPin() || !fCapture.IsRecording()) return;
  if (!fCapture.WriteAudio(data, bytes)) fLost = true;
}

bool AVIFileWriter::IsOpen() { return true; }

// A writer whose graph does not record, whose pins could not deliver, or
// whose file refused a write loses what it is given.
bool AVIFileWriter::IsFlushed() { return !fCapture.IsRecording() || fLost || fCapture.HasFailed(); }

void AVIFileWriter::SetStartTimecode(uint32_t, bool) {}

}  // namespace Orvanta
