#include "platform/dshow/aviwriter.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/crtio.h"

namespace platform::dshow {

namespace {

constexpr uint32_t kAvihBytes = 56;
constexpr uint32_t kStrhBytes = 56;
constexpr uint32_t kDmlhBytes = 248;
constexpr uint32_t kAVIF_HASINDEX = 0x10;
constexpr uint32_t kAVIF_ISINTERLEAVED = 0x100;
constexpr uint32_t kAVIF_TRUSTCKTYPE = 0x800;
constexpr uint32_t kAVIIF_KEYFRAME = 0x10;
constexpr uint8_t kIndexOfIndexes = 0x00;
constexpr uint8_t kIndexOfChunks = 0x01;
// The movi list's first chunk starts at a multiple of this.
constexpr uint64_t kMoviAlignment = 2048;

uint32_t Id(const char* text) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
         uint32_t(uint8_t(text[3])) << 24;
}

uint32_t LE32At(const std::vector<uint8_t>& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

}  // namespace

AviFileWriter::AviFileWriter() = default;

AviFileWriter::~AviFileWriter() {
  if (fFile) Close();
}

int AviFileWriter::AddVideoStream(const AviVideoFormat& format) {
  Stream stream;
  stream.video = true;
  stream.videoFormat = format;
  fStreams.push_back(std::move(stream));
  return int(fStreams.size()) - 1;
}

int AviFileWriter::AddAudioStream(const std::vector<uint8_t>& waveFormat) {
  Stream stream;
  stream.video = false;
  stream.waveFormat = waveFormat;
  stream.avgBytesPerSec = LE32At(waveFormat, 8);
  // The pin's format block goes into the file as it is: 24 valid bits in
  // 32-bit containers stay named so.
  stream.blockAlign = waveFormat.size() >= 14 ? std::max(1u, uint32_t(waveFormat[12] | waveFormat[13] << 8)) : 1;
  fStreams.push_back(std::move(stream));
  return int(fStreams.size()) - 1;
}

uint32_t AviFileWriter::ChunkId(int stream) const {
  char text[5] = {char('0' + stream / 10), char('0' + stream % 10), 0, 0, 0};
  std::memcpy(text + 2, fStreams[size_t(stream)].video ? "dc" : "wb", 2);
  return Id(text);
}

uint32_t AviFileWriter::IndexId(int stream) const {
  char text[5] = {'i', 'x', char('0' + stream / 10), char('0' + stream % 10), 0};
  return Id(text);
}

void AviFileWriter::Put(const void* data, size_t bytes) {
  if (fFailed || bytes == 0) return;
  if (std::fwrite(data, 1, bytes, fFile) != bytes) fFailed = true;
}
void AviFileWriter::PutLE16(uint32_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  Put(b, 2);
}
void AviFileWriter::PutLE32(uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Put(b, 4);
}
void AviFileWriter::PutLE64(uint64_t v) {
  PutLE32(uint32_t(v));
  PutLE32(uint32_t(v >> 32));
}
void AviFileWriter::PutId(const char* id) { Put(id, 4); }
uint64_t AviFileWriter::Tell() { return uint64_t(ftello(fFile)); }
void AviFileWriter::Seek(uint64_t offset) {
  if (fseeko(fFile, off_t(offset), SEEK_SET) != 0) fFailed = true;
}
void AviFileWriter::PatchSize(uint64_t at) {
  uint64_t end = Tell();
  Seek(at);
  PutLE32(uint32_t(end - at - 4));
  Seek(end);
}

bool AviFileWriter::Open(const std::u16string& path) {
  if (fFile) return false;
  fFile = _wfopen(path.c_str(), u"w+b");
  if (!fFile) return false;
  // Large sequential writes: a buffer of a few frames' size.
  std::setvbuf(fFile, nullptr, _IOFBF, 1 << 20);
  fFailed = false;
  fPart = 0;
  WriteHeaders();
  BeginPart();
  return !fFailed;
}

// The first part's headers, at their final size; Close writes them again
// with the counts.
void AviFileWriter::WriteHeaders() {
  Seek(0);
  PutId("RIFF");
  PutLE32(0);
  PutId("AVI ");
  PutId("LIST");
  uint64_t hdrlSize = Tell();
  PutLE32(0);
  PutId("hdrl");

  uint64_t totalFrames = 0, firstFrames = 0;
  int32_t width = 0, height = 0;
  int64_t frameTime = 0;
  uint32_t maxBytesPerSec = 0, suggested = 0;
  for (const Stream& s : fStreams) {
    if (s.video && frameTime == 0) {
      totalFrames = s.chunks;
      firstFrames = s.firstPartChunks;
      width = s.videoFormat.width;
      height = s.videoFormat.height;
      frameTime = s.videoFormat.avgTimePerFrame;
      if (frameTime > 0) maxBytesPerSec += uint32_t(uint64_t(s.videoFormat.sizeImage) * 10000000 / uint64_t(frameTime));
    }
    if (!s.video) maxBytesPerSec += s.avgBytesPerSec;
    suggested = std::max(suggested, s.largest + 8);
  }
  (void)totalFrames;
  PutId("avih");
  PutLE32(kAvihBytes);
  fAvihOffset = Tell();
  PutLE32(uint32_t(frameTime / 10));
  PutLE32(maxBytesPerSec);
  PutLE32(0);
  PutLE32(kAVIF_TRUSTCKTYPE | kAVIF_ISINTERLEAVED | (fCompatibilityIndex ? kAVIF_HASINDEX : 0));
  PutLE32(uint32_t(firstFrames));
  PutLE32(0);
  PutLE32(uint32_t(fStreams.size()));
  PutLE32(suggested);
  PutLE32(uint32_t(width));
  PutLE32(uint32_t(height));
  for (int i = 0; i < 4; ++i) PutLE32(0);

  for (size_t n = 0; n < fStreams.size(); ++n) {
    Stream& s = fStreams[n];
    PutId("LIST");
    uint64_t strlSize = Tell();
    PutLE32(0);
    PutId("strl");
    PutId("strh");
    PutLE32(kStrhBytes);
    s.strhOffset = Tell();
    if (s.video) {
      PutId("vids");
      PutLE32(s.videoFormat.compression);
      PutLE32(0);  // flags
      PutLE16(0);  // priority
      PutLE16(0);  // language
      PutLE32(0);  // initial frames
      PutLE32(uint32_t(s.videoFormat.avgTimePerFrame));
      PutLE32(10000000);
      PutLE32(0);  // start
      PutLE32(uint32_t(s.chunks));
      PutLE32(s.largest ? s.largest : s.videoFormat.sizeImage);
      PutLE32(0xFFFFFFFF);  // quality
      PutLE32(0);           // sample size: frames vary in principle
      PutLE16(0);
      PutLE16(0);
      PutLE16(uint32_t(s.videoFormat.width));
      PutLE16(uint32_t(s.videoFormat.height));
    } else {
      PutId("auds");
      PutLE32(0);
      PutLE32(0);
      PutLE16(0);
      PutLE16(0);
      PutLE32(0);
      PutLE32(s.blockAlign);
      PutLE32(s.avgBytesPerSec);
      PutLE32(0);
      PutLE32(uint32_t(s.bytes / s.blockAlign));
      PutLE32(s.largest ? s.largest : s.avgBytesPerSec);
      PutLE32(0xFFFFFFFF);
      PutLE32(s.blockAlign);
      for (int i = 0; i < 4; ++i) PutLE16(0);
    }
    PutId("strf");
    if (s.video) {
      PutLE32(40);
      PutLE32(40);
      PutLE32(uint32_t(s.videoFormat.width));
      PutLE32(uint32_t(s.videoFormat.height));
      PutLE16(1);
      PutLE16(s.videoFormat.bitCount);
      PutLE32(s.videoFormat.compression);
      PutLE32(s.videoFormat.sizeImage);
      for (int i = 0; i < 4; ++i) PutLE32(0);
    } else {
      PutLE32(uint32_t(s.waveFormat.size()));
      Put(s.waveFormat.data(), s.waveFormat.size());
      if (s.waveFormat.size() % 2) Put("", 1);
    }
    // The super index with room for every part's entry.
    PutId("indx");
    s.superIndexOffset = Tell() - 4;
    PutLE32(24 + kSuperIndexEntries * 16);
    PutLE16(4);
    Put(&kIndexOfIndexes, 1);  // sub type 0
    Put(&kIndexOfIndexes, 1);
    PutLE32(uint32_t(s.superIndex.size()));
    PutLE32(ChunkId(int(n)));
    for (int i = 0; i < 3; ++i) PutLE32(0);
    for (uint32_t e = 0; e < kSuperIndexEntries; ++e) {
      if (e < s.superIndex.size()) {
        PutLE64(s.superIndex[e].offset);
        PutLE32(s.superIndex[e].size);
        PutLE32(s.superIndex[e].duration);
      } else {
        PutLE64(0);
        PutLE32(0);
        PutLE32(0);
      }
    }
    PatchSize(strlSize);
  }
  PutId("LIST");
  uint64_t odmlSize = Tell();
  PutLE32(0);
  PutId("odml");
  PutId("dmlh");
  PutLE32(kDmlhBytes);
  fDmlhOffset = Tell();
  uint64_t frames = 0;
  for (const Stream& s : fStreams)
    if (s.video) {
      frames = s.chunks;
      break;
    }
  PutLE32(uint32_t(frames));
  for (uint32_t i = 4; i < kDmlhBytes; i += 4) PutLE32(0);
  PatchSize(odmlSize);
  PatchSize(hdrlSize);
  // Padding up to the movi list.
  uint64_t here = Tell() + 8;
  uint64_t moviAt = (here + 12 + kMoviAlignment - 1) / kMoviAlignment * kMoviAlignment - 12;
  PutId("JUNK");
  PutLE32(uint32_t(moviAt - here));
  std::vector<uint8_t> zeros(size_t(moviAt - here), 0);
  Put(zeros.data(), zeros.size());
}

void AviFileWriter::BeginPart() {
  if (fPart > 0) {
    PutId("RIFF");
    fRiffSizeAt = Tell();
    PutLE32(0);
    PutId("AVIX");
  } else {
    fRiffSizeAt = 4;
  }
  PutId("LIST");
  fMoviSizeAt = Tell();
  PutLE32(0);
  fMoviStart = Tell();
  PutId("movi");
  for (Stream& s : fStreams) s.partIndex.clear();
}

void AviFileWriter::EndPart() {
  // Each stream's standard index for the part, inside the movi list.
  for (size_t n = 0; n < fStreams.size(); ++n) {
    Stream& s = fStreams[n];
    if (s.partIndex.empty()) continue;
    uint64_t at = Tell();
    uint32_t size = 24 + uint32_t(s.partIndex.size()) * 8;
    PutLE32(IndexId(int(n)));
    PutLE32(size);
    PutLE16(2);
    uint8_t zero = 0;
    Put(&zero, 1);
    Put(&kIndexOfChunks, 1);
    PutLE32(uint32_t(s.partIndex.size()));
    PutLE32(ChunkId(int(n)));
    uint64_t base = fMoviStart - 8 - 4;  // the part's movi LIST
    PutLE64(base);
    PutLE32(0);
    uint64_t duration = 0;
    for (const IndexEntry& e : s.partIndex) {
      PutLE32(uint32_t(e.offset - base));
      PutLE32(e.size);  // every sample is a key frame
      duration += s.video ? 1 : e.size / s.blockAlign;
    }
    if (s.superIndex.size() < kSuperIndexEntries) s.superIndex.push_back({at, size + 8, uint32_t(duration)});
  }
  PatchSize(fMoviSizeAt);
  if (fPart == 0) {
    for (Stream& s : fStreams) s.firstPartChunks = s.chunks;
    if (fCompatibilityIndex) {
      PutId("idx1");
      PutLE32(uint32_t(fIdx1.size() * 16));
      for (const Idx1Entry& e : fIdx1) {
        PutLE32(e.id);
        PutLE32(kAVIIF_KEYFRAME);
        PutLE32(e.offset);
        PutLE32(e.size);
      }
    }
    fIdx1.clear();
  }
  if (fPart == 0) fFirstPartBytes = Tell() - 8;
  PatchSize(fRiffSizeAt);
  ++fPart;
}

void AviFileWriter::WriteChunk(int stream, const Pending& sample) {
  Stream& s = fStreams[size_t(stream)];
  uint64_t chunkBytes = 8 + sample.data.size() + (sample.data.size() % 2);
  // The indexes that close the part must fit too.
  uint64_t indexBytes = 0;
  for (const Stream& other : fStreams) indexBytes += 32 + (other.partIndex.size() + 1) * 8;
  if (fPart == 0 && fCompatibilityIndex) indexBytes += 8 + (fIdx1.size() + 1) * 16;
  uint64_t partStart = fPart == 0 ? 0 : fRiffSizeAt - 4;
  bool anyInPart = false;
  for (const Stream& other : fStreams) anyInPart |= !other.partIndex.empty();
  if (anyInPart && Tell() + chunkBytes + indexBytes - partStart > fPartLimit) {
    EndPart();
    BeginPart();
  }
  uint64_t at = Tell();
  PutLE32(ChunkId(stream));
  PutLE32(uint32_t(sample.data.size()));
  Put(sample.data.data(), sample.data.size());
  if (sample.data.size() % 2) Put("", 1);
  s.partIndex.push_back({at + 8, uint32_t(sample.data.size())});
  if (fPart == 0) fIdx1.push_back({ChunkId(stream), uint32_t(at - fMoviStart), uint32_t(sample.data.size())});
  ++s.chunks;
  s.bytes += sample.data.size();
  s.largest = std::max(s.largest, uint32_t(sample.data.size()));
}

void AviFileWriter::Drain(bool all) {
  while (true) {
    int next = -1;
    for (size_t n = 0; n < fStreams.size(); ++n) {
      const Stream& s = fStreams[n];
      if (s.pending.empty()) {
        // The order is known only once every open stream has a sample.
        if (!all && !s.ended) return;
        continue;
      }
      if (next < 0 || s.pending.front().start < fStreams[size_t(next)].pending.front().start) next = int(n);
    }
    if (next < 0) return;
    Stream& s = fStreams[size_t(next)];
    WriteChunk(next, s.pending.front());
    s.pending.pop_front();
  }
}

bool AviFileWriter::Write(int stream, const void* data, uint32_t bytes, int64_t start) {
  if (!fFile || stream < 0 || size_t(stream) >= fStreams.size() || (!data && bytes)) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  fStreams[size_t(stream)].pending.push_back({std::vector<uint8_t>(p, p + bytes), start});
  Drain(false);
  return !fFailed;
}

void AviFileWriter::EndOfStream(int stream) {
  if (stream < 0 || size_t(stream) >= fStreams.size()) return;
  fStreams[size_t(stream)].ended = true;
  if (fFile) Drain(false);
}

bool AviFileWriter::Close() {
  if (!fFile) return false;
  Drain(true);
  EndPart();
  uint64_t end = Tell();
  WriteHeaders();
  Seek(4);
  PutLE32(uint32_t(fFirstPartBytes));
  Seek(end);
  if (std::fflush(fFile) != 0) fFailed = true;
  if (std::fclose(fFile) != 0) fFailed = true;
  fFile = nullptr;
  return !fFailed;
}

}  // namespace platform::dshow
