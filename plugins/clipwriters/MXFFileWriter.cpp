#include "plugins/clipwriters/MXFFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/core/FileSpecification.h"
#include "framework/core/UString.h"
#include "plugins/clipwriters/mxf/MXFClipWriter.h"
#include "platform/win32/clock.h"

namespace Orvanta {

namespace {

constexpr std::align_val_t kBufferAlignment{16};
constexpr DWORD kIdlePollMs = 2;

uint8_t* NewBuffer(size_t bytes) { return static_cast<uint8_t*>(::operator new[](bytes, kBufferAlignment)); }
void FreeBuffer(uint8_t* data) {
  if (data) ::operator delete[](data, kBufferAlignment);
}

// The clip writer of the clip builder itself.
class MXFClip : public MXFFileWriter::Clip {
 public:
  int32_t Open(const WCHAR* fileName, const char* productName, const char* versionString, const uint8_t* productUID,
               const char* clipName, uint32_t videoFourCC, int32_t scanType, int32_t videoRateNum,
               int32_t videoRateDen, int32_t audioChannels, int32_t audioSampleRate, int32_t audioBitsPerSample,
               int32_t timecodeRateNum, int32_t timecodeRateDen) override {
    return fWriter.Open(fileName, productName, versionString, productUID, clipName, videoFourCC, scanType,
                        videoRateNum, videoRateDen, audioChannels, audioSampleRate, audioBitsPerSample,
                        timecodeRateNum, timecodeRateDen);
  }
  bool WriteVideo(const void* bytes, int64_t count) override { return fWriter.WriteVideo(bytes, count); }
  bool WriteAudio(int32_t channel, const void* bytes, int64_t count) override {
    return fWriter.WriteAudio(channel, bytes, count);
  }
  void SetStartTimecode(int64_t frameNumber, bool dropFrame) override {
    fWriter.SetStartTimecode(frameNumber, dropFrame);
  }
  void Close() override { fWriter.Close(); }

 private:
  MXFClipWriter fWriter;
};

}  // namespace

const uint8_t MXFFileWriter::kProductUID[16] = {0x3D, 0xBF, 0x75, 0xA8, 0xBC, 0xA1, 0x47, 0xD0,
                                                0x93, 0x61, 0xD9, 0x2C, 0xF0, 0xFC, 0xF5, 0xC8};

MXFFileWriter::Clip::~Clip() = default;

MXFFileWriter::IOThread::~IOThread() { Stop(); }

void MXFFileWriter::IOThread::Run() {
  while (GetState() == kRunning)
    if (!fWriter.WriteQueued()) Sleep(kIdlePollMs);
}

MXFFileWriter::MXFFileWriter(const WCHAR* path, double frameRate, bool captureVideo, const VideoFormat& format,
                             bool progressive, bool captureAudio, uint32_t sampleRate, uint32_t channelCount,
                             uint32_t bitsPerSample)
    : MXFFileWriter(std::make_unique<MXFClip>(), path, frameRate, captureVideo, format, progressive, captureAudio,
                    sampleRate, channelCount, bitsPerSample) {}

MXFFileWriter::MXFFileWriter(std::unique_ptr<Clip> clip, const WCHAR* path, double frameRate, bool captureVideo,
                             const VideoFormat& format, bool progressive, bool captureAudio, uint32_t sampleRate,
                             uint32_t channelCount, uint32_t bitsPerSample)
    : VideoFileWriter(captureVideo, format, captureAudio, sampleRate, channelCount, bitsPerSample),
      fClip(std::move(clip)) {
  try {
    Construct(path, frameRate, progressive);
  } catch (...) {
    // The disk thread is the last thing started, so only buffers can be
    // left behind by a failed allocation.
    _DiskBuffer* video;
    while (fFreeVideo.PopFront(video)) {
      FreeBuffer(video->data);
      delete video;
    }
    _DiskAudioBuffer* audio;
    while (fFreeAudio.PopFront(audio)) {
      FreeBuffer(audio->data);
      delete audio;
    }
    throw;
  }
  BeginKeepAwake();
}

void MXFFileWriter::EditRate(double frameRate, int32_t& numerator, int32_t& denominator) {
  denominator = 1;
  for (double ntsc : {23.976, 29.97, 59.94})
    if (std::fabs(frameRate - ntsc) < 0.02) denominator = 1001;
  numerator = int32_t(std::ceil(denominator * frameRate));
}

std::string MXFFileWriter::ClipName(const WCHAR* path) {
  UString name = FileSpecification(UString(path ? path : u"")).GetName();
  std::string text = name.ToUTF8();
  // The clip builder takes at most 255 bytes; a cut never splits a
  // character.
  constexpr size_t kMaxBytes = 255;
  if (text.size() > kMaxBytes) {
    size_t end = kMaxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
  }
  return text;
}

void MXFFileWriter::Construct(const WCHAR* path, double frameRate, bool progressive) {
  int32_t numerator, denominator;
  EditRate(frameRate, numerator, denominator);
  std::string clipName = ClipName(path);
  int32_t status = fClip->Open(path, "ZARNVideo", "1.0", kProductUID, clipName.c_str(), uint32_t(fFormat.QTFormat()),
                               progressive ? 1 : 0, numerator, denominator,
                               int32_t(fCaptureAudio ? fChannelCount : 0), int32_t(fSampleRate),
                               int32_t(fBitsPerSample), numerator, denominator);
  fIsOpen = (status == 0);

  fFrameSize = uint32_t(fFormat.BytesPerFrame());
  fBufferBytes = fFrameSize * kFramesPerBuffer;
  for (int32_t i = 0; i < kVideoBuffers; ++i) {
    auto buffer = std::make_unique<_DiskBuffer>();
    buffer->data = NewBuffer(std::max<size_t>(fBufferBytes, 1));
    fFreeVideo.PushBack(buffer.release());
  }
  fAudioBufferBytes = (fBitsPerSample / 8) * fSampleRate;
  for (int32_t i = 0; i < kAudioBuffers; ++i) {
    auto buffer = std::make_unique<_DiskAudioBuffer>();
    buffer->channel = 0;
    buffer->byteCount = 0;
    buffer->data = NewBuffer(std::max<size_t>(fAudioBufferBytes, 1));
    fFreeAudio.PushBack(buffer.release());
  }
  fIOThread = std::make_unique<IOThread>(*this);
  fIOThread->Start();
}

MXFFileWriter::~MXFFileWriter() {
  fIOThread.reset();

  while (WriteQueued()) {
  }
  if (fCurrentVideo) {
    if (fIsOpen && fFramesInBuffer > 0) fClip->WriteVideo(fCurrentVideo->data, int64_t(fFramesInBuffer) * fFrameSize);
    fFreeVideo.PushBack(fCurrentVideo);
    fCurrentVideo = nullptr;
  }
  int32_t fill = fAudioFill;
  fAudioFill = 0;
  for (uint32_t c = 0; c < fChannelCount; ++c) {
    _DiskAudioBuffer* buffer = fChannelBuffers[c];
    if (!buffer) continue;
    if (fIsOpen && fCaptureAudio && fill != 0) fClip->WriteAudio(int32_t(c), buffer->data, fill);
    fFreeAudio.PushBack(buffer);
    fChannelBuffers[c] = nullptr;
  }

  for (ThreadSafeList<_DiskBuffer*>* list : {&fVideoQueue, &fFreeVideo}) {
    _DiskBuffer* buffer;
    while (list->PopFront(buffer)) {
      FreeBuffer(buffer->data);
      delete buffer;
    }
  }
  for (ThreadSafeList<_DiskAudioBuffer*>* list : {&fAudioQueue, &fFreeAudio}) {
    _DiskAudioBuffer* buffer;
    while (list->PopFront(buffer)) {
      FreeBuffer(buffer->data);
      delete buffer;
    }
  }
  if (fIsOpen) fClip->Close();
  EndKeepAwake();
}

void MXFFileWriter::WriteVideoFrame(const void* data, uint32_t bytes) {
  if (!data || bytes == 0) return;
  if (!fCurrentVideo) {
    // With every buffer queued or on the disk the frame is lost; IsFlushed
    // has said so already.
    if (!fFreeVideo.PopFront(fCurrentVideo)) return;
    fFramesInBuffer = 0;
  }
  std::memcpy(fCurrentVideo->data + size_t(fFrameSize) * size_t(fFramesInBuffer), data, std::min(bytes, fFrameSize));
  if (++fFramesInBuffer == kFramesPerBuffer) {
    fVideoQueue.PushBack(fCurrentVideo);
    fCurrentVideo = nullptr;
  }
}

bool MXFFileWriter::TakeChannelBuffers() {
  uint32_t missing = 0;
  for (uint32_t c = 0; c < fChannelCount; ++c)
    if (!fChannelBuffers[c]) ++missing;
  if (missing == 0) return true;
  // All at once, so that every channel's buffer starts at the same sample.
  Mutex::WithLock lock(fFreeAudio.GetMutex());
  if (fFreeAudio.GetList().size() < missing) return false;
  for (uint32_t c = 0; c < fChannelCount; ++c) {
    if (fChannelBuffers[c]) continue;
    _DiskAudioBuffer* buffer = fFreeAudio.GetList().front();
    fFreeAudio.GetList().pop_front();
    buffer->channel = int32_t(c);
    buffer->byteCount = 0;
    fChannelBuffers[c] = buffer;
  }
  return true;
}

void MXFFileWriter::QueueChannelBuffers() {
  for (uint32_t c = 0; c < fChannelCount; ++c) {
    if (!fChannelBuffers[c]) continue;
    fChannelBuffers[c]->byteCount = fAudioFill;
    fAudioQueue.PushBack(fChannelBuffers[c]);
    fChannelBuffers[c] = nullptr;
  }
  fAudioFill = 0;
}

void MXFFileWriter::WriteAudio(AudioClassClient* source, int32_t sampleCount) {
  if (!fCaptureAudio || !source || sampleCount <= 0 || !fIsOpen || fChannelCount == 0) return;
  // A buffer holds one second: a longer call goes in pieces that fit.
  int32_t piece = int32_t(std::max<uint32_t>(fAudioBufferBytes / (fBitsPerSample == 16 ? 2 : 3), 1));
  for (int32_t first = 0; first < sampleCount; first += piece)
    WriteAudioPiece(source, first, std::min(piece, sampleCount - first));
}

void MXFFileWriter::WriteAudioPiece(AudioClassClient* source, int32_t first, int32_t count) {
  const bool sixteen = (fBitsPerSample == 16);
  const int32_t bytes = count * (sixteen ? 2 : 3);
  if (fAudioFill > 0 && uint32_t(fAudioFill) + uint32_t(bytes) >= fAudioBufferBytes) QueueChannelBuffers();
  if (uint32_t(bytes) > fAudioBufferBytes || !TakeChannelBuffers()) {
    // The disk is far behind: this call's samples are lost for every
    // channel alike, and what the buffers hold stays.
    fAudioDropped = true;
    return;
  }
  for (uint32_t c = 0; c < fChannelCount; ++c) {
    uint8_t* out = fChannelBuffers[c]->data + fAudioFill;
    const int32_t* in = source->GetInputSamples(c);
    if (!in) {
      // A channel the library has no samples for is silent, in step with
      // the others.
      std::memset(out, 0, size_t(bytes));
      continue;
    }
    in += first;
    if (sixteen) {
      for (int32_t i = 0; i < count; ++i) {
        uint32_t s = uint32_t(in[i]);
        *out++ = uint8_t(s >> 16);
        *out++ = uint8_t(s >> 24);
      }
    } else {
      for (int32_t i = 0; i < count; ++i) {
        uint32_t s = uint32_t(in[i]);
        *out++ = uint8_t(s >> 8);
        *out++ = uint8_t(s >> 16);
        *out++ = uint8_t(s >> 24);
      }
    }
  }
  fAudioFill += bytes;
}

bool MXFFileWriter::IsOpen() { return false; }

bool MXFFileWriter::IsFlushed() {
  // A clip that never opened loses everything, a refused write loses a
  // block, and lost audio is reported once.
  bool dropped = fAudioDropped;
  fAudioDropped = false;
  return fFreeVideo.IsEmpty() || !fIsOpen || fWriteFailed.load() || dropped;
}

void MXFFileWriter::SetStartTimecode(uint32_t frameNumber, bool dropFrame) {
  fClip->SetStartTimecode(frameNumber, dropFrame);
}

bool MXFFileWriter::WriteQueued() {
  bool moved = false;
  _DiskBuffer* video;
  while (fVideoQueue.PopFront(video)) {
    if (fIsOpen && !fClip->WriteVideo(video->data, fBufferBytes)) fWriteFailed = true;
    fFreeVideo.PushBack(video);
    moved = true;
  }
  if (fCaptureAudio) {
    _DiskAudioBuffer* audio;
    while (fAudioQueue.PopFront(audio)) {
      if (fIsOpen && !fClip->WriteAudio(audio->channel, audio->data, audio->byteCount)) fWriteFailed = true;
      fFreeAudio.PushBack(audio);
      moved = true;
    }
  }
  return moved;
}

}  // namespace Orvanta
