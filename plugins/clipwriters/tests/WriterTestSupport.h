// What the clip writers' tests feed them: a format of any code and size,
// a source of per-channel samples, and a clip that records what the MXF
// front end hands it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/clipwriters/MXFFileWriter.h"
#include "video/lib/VideoFormat.h"

namespace clipwriters_test {

// The folder at a Windows path, made unless a test before made it.
bool MakeFolder(const char16_t* path);

VideoFormat MakeFormat(const char (&code)[5], long width, long height, unsigned long bytesPerFrame,
                       bool bottomFieldFirst = false, bool ntsc = true);

// Channels of 32-bit samples; a channel left empty has no samples.
class SampleSource : public AudioClassClient {
 public:
  std::vector<std::vector<int32_t>> channels;
  size_t position = 0;
  const int32_t* GetInputSamples(uint32_t slot) override {
    if (slot >= channels.size() || channels[slot].empty()) return nullptr;
    return channels[slot].data() + position;
  }
};

struct ClipRecord {
  struct Write {
    int32_t channel;  // -1 for video
    std::vector<uint8_t> bytes;
    bool onCallingThread;
  };
  std::mutex mutex;
  int32_t openStatus = 0;
  std::vector<std::string> openArgs;  // the texts and numbers Open was given, as text
  std::vector<uint8_t> productUID;
  std::vector<Write> writes;
  int closes = 0;
  std::vector<std::pair<int64_t, bool>> timecodes;
  bool failWrites = false;
  // While held, writes wait (the disk far behind).
  bool gate = false;
  std::condition_variable gateChanged;
  std::thread::id callingThread = std::this_thread::get_id();

  void Hold();
  void Release();
  // Bytes written for a channel (-1 video), in order.
  std::vector<uint8_t> Bytes(int32_t channel);
};

class RecordingClip : public Orvanta::MXFFileWriter::Clip {
 public:
  explicit RecordingClip(ClipRecord& record) : fRecord(record) {}
  int32_t Open(const WCHAR* fileName, const char* productName, const char* versionString, const uint8_t* productUID,
               const char* clipName, uint32_t videoFourCC, int32_t scanType, int32_t videoRateNum,
               int32_t videoRateDen, int32_t audioChannels, int32_t audioSampleRate, int32_t audioBitsPerSample,
               int32_t timecodeRateNum, int32_t timecodeRateDen) override;
  bool WriteVideo(const void* bytes, int64_t count) override;
  bool WriteAudio(int32_t channel, const void* bytes, int64_t count) override;
  void SetStartTimecode(int64_t frameNumber, bool dropFrame) override;
  void Close() override;

 private:
  bool Record(int32_t channel, const void* bytes, int64_t count);
  ClipRecord& fRecord;
};

}  // namespace clipwriters_test
