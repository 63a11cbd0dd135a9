// The AVI multiplexer's file side: streams of time-stamped samples written
// as an OpenDML AVI file. Samples of all streams are interleaved by their
// start times; past 1 GB the file goes on in 'AVIX' parts, each movi list
// closed by a standard index per stream that the stream's super index
// ('indx') lists; the first part may carry the compatibility index
// ('idx1'). The headers are written again with the final counts on Close.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace platform::dshow {

struct AviVideoFormat {
  uint32_t compression;  // biCompression: 'UYVY', 'v210'... as in memory order
  int32_t width;
  int32_t height;
  uint16_t bitCount;
  uint32_t sizeImage;
  int64_t avgTimePerFrame;  // 100-ns units
};

class AviFileWriter {
 public:
  // One part's size before the next part begins.
  static constexpr uint64_t kPartLimit = 1ull << 30;
  static constexpr uint32_t kSuperIndexEntries = 256;

  AviFileWriter();
  ~AviFileWriter();
  AviFileWriter(const AviFileWriter&) = delete;
  AviFileWriter& operator=(const AviFileWriter&) = delete;

  // Streams are numbered in the order they are added.
  int AddVideoStream(const AviVideoFormat& format);
  // The format block as the media type carries it (WAVEFORMATEX and what
  // follows it).
  int AddAudioStream(const std::vector<uint8_t>& waveFormat);
  void SetMasterStream(int stream) { fMaster = stream; }
  int GetMasterStream() const { return fMaster; }
  void SetCompatibilityIndex(bool on) { fCompatibilityIndex = on; }
  bool GetCompatibilityIndex() const { return fCompatibilityIndex; }
  void SetPartLimit(uint64_t bytes) { fPartLimit = bytes; }

  // Creates (or empties) the file at a Windows path and writes the
  // headers; false when it cannot be created.
  bool Open(const std::u16string& path);
  // A sample of a stream beginning at `start`; kept until every stream's
  // next sample is known, so that the file runs in time order.
  bool Write(int stream, const void* data, uint32_t bytes, int64_t start);
  // The stream has no more samples.
  void EndOfStream(int stream);
  // Writes what is held, the indexes and the final headers, and closes.
  bool Close();
  bool IsOpen() const { return fFile != nullptr; }
  // False once any write failed.
  bool Succeeded() const { return !fFailed; }

 private:
  struct Pending {
    std::vector<uint8_t> data;
    int64_t start;
  };
  struct IndexEntry {
    uint64_t offset;  // of the chunk's data in the file
    uint32_t size;
  };
  struct SuperEntry {
    uint64_t offset;
    uint32_t size;
    uint32_t duration;
  };
  struct Stream {
    bool video;
    AviVideoFormat videoFormat{};
    std::vector<uint8_t> waveFormat;
    uint32_t blockAlign = 1;
    uint32_t avgBytesPerSec = 0;
    std::deque<Pending> pending;
    bool ended = false;
    std::vector<IndexEntry> partIndex;  // chunks of the current part
    std::vector<SuperEntry> superIndex;
    uint64_t chunks = 0;
    uint64_t bytes = 0;
    uint32_t largest = 0;
    uint64_t firstPartChunks = 0;
    uint64_t superIndexOffset = 0;  // of the 'indx' chunk
    uint64_t strhOffset = 0;
  };
  struct Idx1Entry {
    uint32_t id;
    uint32_t offset;
    uint32_t size;
  };

  uint32_t ChunkId(int stream) const;
  uint32_t IndexId(int stream) const;
  void WriteHeaders();
  void Drain(bool all);
  void WriteChunk(int stream, const Pending& sample);
  void BeginPart();
  void EndPart();
  void Put(const void* data, size_t bytes);
  void PutLE16(uint32_t v);
  void PutLE32(uint32_t v);
  void PutLE64(uint64_t v);
  void PutId(const char* id);
  uint64_t Tell();
  void Seek(uint64_t offset);
  // Writes a size field at `at` as the distance from after it to here.
  void PatchSize(uint64_t at);

  FILE* fFile = nullptr;
  bool fFailed = false;
  std::vector<Stream> fStreams;
  int fMaster = 0;
  bool fCompatibilityIndex = false;
  uint64_t fPartLimit = kPartLimit;
  int fPart = 0;
  uint64_t fRiffSizeAt = 0;  // of the current part's RIFF size field
  uint64_t fMoviSizeAt = 0;
  uint64_t fMoviStart = 0;  // of the current movi list's 'movi' form type
  uint64_t fFirstPartBytes = 0;
  uint64_t fAvihOffset = 0;
  uint64_t fDmlhOffset = 0;
  std::vector<Idx1Entry> fIdx1;
};

}  // namespace platform::dshow
