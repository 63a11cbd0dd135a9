#include "plugins/clipwriters/tests/WriterTestSupport.h"

#include <memory>

#include "framework/core/UString.h"
#include "platform/win32/files.h"

namespace clipwriters_test {

namespace {

class TestFormat : public VideoFormatImpl {
 public:
  TestFormat(unsigned long code, long width, long height, unsigned long bytes, bool bottom, bool ntsc)
      : fCode(code), fWidth(width), fHeight(height), fBytes(bytes), fBottom(bottom), fNTSC(ntsc) {}
  std::unique_ptr<VideoFormatImpl> Copy() const override { return std::make_unique<TestFormat>(*this); }
  std::unique_ptr<VideoFormatImpl> CopyHardwareFormat(const VideoConfigPtr&) const override { return Copy(); }
  bool IsValid() const override { return true; }
  unsigned long QTFormat() const override { return fCode; }
  bool IsNTSC() const override { return fNTSC; }
  bool Equals(const VideoFormatImpl& other) const override { return other.QTFormat() == fCode; }
  unsigned long BytesPerFrame() const override { return fBytes; }
  unsigned long GetMaxBytesPerFrame(unsigned long) const override { return fBytes; }
  long Width() const override { return fWidth; }
  long Height() const override { return fHeight; }
  UString Name() const override { return UString(u"test"); }
  bool IsBottomFieldFirst() const override { return fBottom; }
  unsigned long GetNumPossibleFrameRates() const override { return 0; }
  double GetNthPossibleFrameRate(unsigned long) const override { return 0; }

 private:
  unsigned long fCode;
  long fWidth, fHeight;
  unsigned long fBytes;
  bool fBottom, fNTSC;
};

}  // namespace

VideoFormat MakeFormat(const char (&code)[5], long width, long height, unsigned long bytesPerFrame,
                       bool bottomFieldFirst, bool ntsc) {
  return VideoFormat(std::make_unique<TestFormat>(FourCC(code), width, height, bytesPerFrame, bottomFieldFirst, ntsc));
}

bool MakeFolder(const char16_t* path) {
  return CreateDirectoryW(path, nullptr) || GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

void ClipRecord::Hold() {
  std::lock_guard<std::mutex> lock(mutex);
  gate = true;
}

void ClipRecord::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    gate = false;
  }
  gateChanged.notify_all();
}

std::vector<uint8_t> ClipRecord::Bytes(int32_t channel) {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<uint8_t> all;
  for (auto& w : writes)
    if (w.channel == channel) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
  return all;
}

int32_t RecordingClip::Open(const WCHAR* fileName, const char* productName, const char* versionString,
                            const uint8_t* productUID, const char* clipName, uint32_t videoFourCC, int32_t scanType,
                            int32_t videoRateNum, int32_t videoRateDen, int32_t audioChannels,
                            int32_t audioSampleRate, int32_t audioBitsPerSample, int32_t timecodeRateNum,
                            int32_t timecodeRateDen) {
  std::lock_guard<std::mutex> lock(fRecord.mutex);
  fRecord.openArgs = {UString(fileName).ToUTF8(),
                      productName,
                      versionString,
                      clipName,
                      std::to_string(videoFourCC),
                      std::to_string(scanType),
                      std::to_string(videoRateNum) + "/" + std::to_string(videoRateDen),
                      std::to_string(audioChannels),
                      std::to_string(audioSampleRate),
                      std::to_string(audioBitsPerSample),
                      std::to_string(timecodeRateNum) + "/" + std::to_string(timecodeRateDen)};
  fRecord.productUID.assign(productUID, productUID + 16);
  return fRecord.openStatus;
}

bool RecordingClip::Record(int32_t channel, const void* bytes, int64_t count) {
  std::unique_lock<std::mutex> lock(fRecord.mutex);
  fRecord.gateChanged.wait(lock, [&] { return !fRecord.gate; });
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  fRecord.writes.push_back({channel, std::vector<uint8_t>(p, p + count),
                            std::this_thread::get_id() == fRecord.callingThread});
  return !fRecord.failWrites;
}

bool RecordingClip::WriteVideo(const void* bytes, int64_t count) { return Record(-1, bytes, count); }

bool RecordingClip::WriteAudio(int32_t channel, const void* bytes, int64_t count) {
  return Record(channel, bytes, count);
}

void RecordingClip::SetStartTimecode(int64_t frameNumber, bool dropFrame) {
  std::lock_guard<std::mutex> lock(fRecord.mutex);
  fRecord.timecodes.emplace_back(frameNumber, dropFrame);
}

void RecordingClip::Close() {
  std::lock_guard<std::mutex> lock(fRecord.mutex);
  ++fRecord.closes;
}

}  // namespace clipwriters_test
