// The correction pass of the AVI writer: a walk over the file's RIFF tree
// that stops as soon as both corrections are made.
#include <cstdio>
#include <cstring>

#include "platform/win32/crtio.h"
#include "plugins/clipwriters/AVIFileWriter.h"

namespace Orvanta {

namespace {

constexpr int64_t kFieldChunkBytes = 26;

class Correction {
 public:
  Correction(FILE* file, bool interlaced, bool bottomFieldFirst)
      : fFile(file), fInterlaced(interlaced), fBottomFieldFirst(bottomFieldFirst) {}

  // After the identifier of a RIFF or LIST: its size and form type, then
  // its chunks. The bytes it consumed after the identifier; -1 stops the
  // whole walk.
  int64_t WalkList() {
    uint32_t size;
    char form[4];
    if (!ReadLE32(size) || std::fread(form, 1, 4, fFile) != 4) return -1;
    // An empty list is passed over; a size no file of ours can have ends
    // the walk.
    if (size == 4) return 8;
    if (size < 5 || size > 0x80000003u) return -1;
    int64_t remaining = int64_t(size) - 4;
    while (Pending()) {
      char id[4];
      if (std::fread(id, 1, 4, fFile) != 4) return -1;
      int64_t reported = std::memcmp(id, "LIST", 4) == 0 ? WalkList() : HandleChunk(id, remaining - 4);
      if (reported < 0) return -1;
      remaining -= 4 + reported;
      if (remaining <= 0) break;
    }
    return int64_t(size) + 4;
  }

 private:
  bool Pending() const { return fRatePending || fFieldPending; }

  bool ReadLE32(uint32_t& value) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, fFile) != 4) return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
  bool ReadLE16(uint16_t& value) {
    uint8_t b[2];
    if (std::fread(b, 1, 2, fFile) != 2) return false;
    value = uint16_t(b[0] | b[1] << 8);
    return true;
  }
  bool WriteLE32(uint32_t value) {
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return std::fwrite(b, 1, 4, fFile) == 4;
  }
  bool Skip(int64_t bytes) { return bytes == 0 || fseeko(fFile, off_t(bytes), SEEK_CUR) == 0; }

  // One chunk after its identifier; what it consumed after the identifier.
  int64_t HandleChunk(const char id[4], int64_t limit) {
    uint32_t raw;
    if (!ReadLE32(raw)) return -1;
    int64_t size = (int64_t(raw) + 1) & ~int64_t(1);
    int64_t n = size < limit - 4 ? size : limit - 4;
    if (n < 0) return -1;
    if (fRatePending && std::memcmp(id, "strh", 4) == 0 && n >= 28) {
      char type[4];
      if (std::fread(type, 1, 4, fFile) != 4) return -1;
      if (std::memcmp(type, "vids", 4) == 0) {
        uint32_t scale, rate;
        if (!Skip(16) || !ReadLE32(scale) || !ReadLE32(rate)) return -1;
        if (scale != 0) {
          float quotient = float(rate) / float(scale);
          uint32_t v = uint32_t(double(quotient * 1001.0f) + 0.5);
          uint32_t newScale = v % 1001 == 0 ? 1 : 1001;
          uint32_t newRate = v % 1001 == 0 ? v / 1001 : v;
          if (!Skip(-8) || !WriteLE32(newScale) || !WriteLE32(newRate) || fseeko(fFile, 0, SEEK_CUR) != 0) return -1;
          fRatePending = false;
        }
        return Skip(n - 28) ? n + 4 : -1;
      }
      if (!Skip(-4)) return -1;
    }
    if (fFieldPending && std::memcmp(id, "JUNK", 4) == 0 && n > kFieldChunkBytes - 1) {
      if (!Skip(-4) || !WriteFieldChunk(n)) return -1;
      return n + 4;
    }
    if (fFieldPending && std::memcmp(id, "indx", 4) == 0 && n > 7) {
      uint16_t longsPerEntry, types;
      uint32_t entries;
      if (!ReadLE16(longsPerEntry) || !ReadLE16(types) || !ReadLE32(entries)) return -1;
      int64_t used = int64_t(entries) * longsPerEntry * 4 + 24;
      if (n - used < kFieldChunkBytes) return Skip(n - 8) ? n + 4 : -1;
      if (!Skip(-12) || !WriteFieldChunk(n)) return -1;
      return n + 4;
    }
    return Skip(n) ? n + 4 : -1;
  }

  // At the size field of a chunk of n bytes: the chunk shrinks by 26 bytes
  // and the field chunk fills its tail.
  bool WriteFieldChunk(int64_t n) {
    uint8_t field[kFieldChunkBytes] = {'F', 'I', 'E', 'L', 18, 0, 0, 0, 'F', 'I', 'E', 'L', 1, 0};
    field[14] = fInterlaced ? 1 : 0;
    field[18] = fBottomFieldFirst ? 1 : 0;
    if (!WriteLE32(uint32_t(n - kFieldChunkBytes)) || !Skip(n - kFieldChunkBytes)) return false;
    if (std::fwrite(field, 1, sizeof field, fFile) != sizeof field || fseeko(fFile, 0, SEEK_CUR) != 0) return false;
    fFieldPending = false;
    return true;
  }

  FILE* fFile;
  bool fInterlaced;
  bool fBottomFieldFirst;
  bool fRatePending = true;
  bool fFieldPending = true;
};

}  // namespace

void AVIFileWriter::CorrectFile(const std::u16string& path, bool interlaced, bool bottomFieldFirst) {
  FILE* file = _wfopen(path.c_str(), u"r+b");
  if (!file) return;
  char id[4];
  if (std::fread(id, 1, 4, file) == 4 && std::memcmp(id, "RIFF", 4) == 0)
    Correction(file, interlaced, bottomFieldFirst).WalkList();
  std::fclose(file);
}

}  // namespace Orvanta
