#include "plugins/clipwriters/VideoFileWriter.h"

#include <algorithm>

#include "platform/win32/power.h"
#include "plugins/clipwriters/AVIFileWriter.h"
#include "plugins/clipwriters/MXFFileWriter.h"

namespace Orvanta {

namespace {

constexpr EXECUTION_STATE kKeepAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED;

bool IsUncompressed(unsigned long code) { return code == FourCC("2vuy") || code == FourCC("v210"); }

bool IsDVFamily(unsigned long code) {
  for (unsigned long dv : {FourCC("dv5n"), FourCC("dv5p"), FourCC("dvc "), FourCC("dvh5"), FourCC("dvh6"),
                           FourCC("dvhp"), FourCC("dvhq"), FourCC("dvpp")})
    if (code == dv) return true;
  return false;
}

}  // namespace

std::u16string VideoFileWriter::PlainPath(const WCHAR* path) {
  if (!path) return {};
  std::u16string text(path);
  if (text.rfind(u"\\\\?\\UNC\\", 0) == 0) return u"\\\\" + text.substr(8);
  if (text.rfind(u"\\\\?\\", 0) == 0) return text.substr(4);
  return text;
}

std::unique_ptr<VideoFileWriter> VideoFileWriter::Create(const WCHAR* path, double frameRate, bool captureVideo,
                                                         const VideoFormat& format, bool progressive,
                                                         bool captureAudio, uint32_t sampleRate,
                                                         uint32_t channelCount, uint32_t bitsPerSample) {
  std::u16string plain = PlainPath(path);
  unsigned long code = format.QTFormat();
  if (IsUncompressed(code))
    return std::make_unique<AVIFileWriter>(plain.c_str(), frameRate, captureVideo, format, progressive, captureAudio,
                                           sampleRate, channelCount, bitsPerSample);
  if (!IsDVFamily(code)) return nullptr;
  if (captureVideo)
    return std::make_unique<MXFFileWriter>(plain.c_str(), frameRate, captureVideo, format, progressive, captureAudio,
                                           sampleRate, channelCount, bitsPerSample);
  // The DV family's picture goes only into MXF clips: without it the
  // capture is the sound alone.
  return std::make_unique<AVIFileWriter>(plain.c_str(), frameRate, false, format, progressive, captureAudio,
                                         sampleRate, channelCount, bitsPerSample);
}

VideoFileWriter::VideoFileWriter(bool captureVideo, const VideoFormat& format, bool captureAudio, uint32_t sampleRate,
                                 uint32_t channelCount, uint32_t bitsPerSample)
    : fFormat(format),
      fSampleRate(sampleRate),
      fChannelCount(std::min(channelCount, kMaxChannels)),
      fBitsPerSample(bitsPerSample),
      fCaptureVideo(captureVideo),
      fCaptureAudio(captureAudio) {}

VideoFileWriter::~VideoFileWriter() = default;

void VideoFileWriter::ReceiveAudio(AudioClass* source, uint32_t samples) { WriteAudio(source, int32_t(samples)); }

void VideoFileWriter::BeginKeepAwake() { SetThreadExecutionState(kKeepAwake); }

void VideoFileWriter::EndKeepAwake() { SetThreadExecutionState(ES_CONTINUOUS); }

}  // namespace Orvanta
