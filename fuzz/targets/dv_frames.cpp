// Compressed frames into the DV decoder, as a capture, a file or a peer
// may hand them: any bytes in a frame of any codec type. The decoder
// writes only inside the picture it was given (a guard around the buffer
// and the padding at the end of every row stay as they were; in
// single-field mode the rows between the produced ones too), the samples
// stay in their output's range (alpha 255; '2vuy' 1 ... 254; 'v210' 4 ...
// 1019), and a frame decodes to the very same picture by a decoder that
// decoded the frames before it and by a new one.
//
// Input: byte 0 the codec type (mod 10; the full-raster types take their
// frame size from byte 2: the four sizes their formats have), byte 1 bits
// 0-1 the output mode (mod 3), bit 2 single field; the rest is the frame,
// repeated to fill the type's size when it is shorter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "video/codec/ChannelDecompressor.h"
#include "video/codec/DVFormats.h"

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 256;
constexpr size_t kRowPadding = 48;

size_t FrameBytes(int type, uint8_t choice) {
  // The sizes of the full-raster formats (preview, low, medium, 10-bit).
  static const size_t k720[4] = {288000, 408960, 506880, 731520};
  static const size_t k1080[4] = {648000, 842400, 1049760, 1645920};
  if (type == 7) return k720[choice % 4];
  if (type == 8) return k1080[choice % 4];
  return DVFormats::StandardFrameBytes(type);
}

size_t RowBytes(int mode, int width) {
  if (mode == kDecodeArgb) return static_cast<size_t>(width) * 4;
  if (mode == kDecode2vuy) return static_cast<size_t>(width) * 2;
  return static_cast<size_t>((width + 23) / 24) * 64;  // 'v210' in groups of 24 pixels
}

struct Picture {
  std::vector<uint8_t> bytes;
  size_t pitch = 0;
  uint8_t* First() { return bytes.data() + kGuardBytes; }
};

Picture Decode(ChannelDecompressor& decoder, const std::vector<uint8_t>& frame, int lines, size_t rowBytes,
               bool singleField) {
  Picture picture;
  picture.pitch = rowBytes + kRowPadding;
  picture.bytes.assign(2 * kGuardBytes + picture.pitch * static_cast<size_t>(lines), kGuard);
  // One field: every second row of the picture, two pitches apart.
  const size_t step = singleField ? 2 * picture.pitch : picture.pitch;
  decoder.DecodeFrame(frame.data(), frame.size(), picture.First(), static_cast<int32_t>(step), singleField ? 1 : 0);
  return picture;
}

void CheckPicture(Picture& picture, int mode, int width, int lines, size_t rowBytes, bool singleField, bool sd) {
  const uint8_t* all = picture.bytes.data();
  for (size_t i = 0; i < kGuardBytes; ++i) {
    FUZZ_CHECK(all[i] == kGuard);
    FUZZ_CHECK(all[picture.bytes.size() - 1 - i] == kGuard);
  }
  for (int row = 0; row < lines; ++row) {
    const uint8_t* line = picture.First() + static_cast<size_t>(row) * picture.pitch;
    const bool produced = !singleField || row % 2 == 0;
    for (size_t i = produced ? rowBytes : 0; i < picture.pitch; ++i) FUZZ_CHECK(line[i] == kGuard);
    if (!produced) continue;
    if (mode == kDecodeArgb) {
      for (int x = 0; x < width; ++x) FUZZ_CHECK(line[4 * x + 3] == 255);
    } else if (mode == kDecode2vuy) {
      for (size_t i = 0; i < rowBytes; ++i) FUZZ_CHECK(line[i] != 0 && line[i] != 255);
    } else if (!sd) {
      // Three 10-bit samples a word, six pixels in four words; the filler
      // of a last group only partly inside the width aside.
      const int words = width / 6 * 4;
      for (int w = 0; w < words; ++w) {
        uint32_t word;
        std::memcpy(&word, line + 4 * w, 4);
        for (int s = 0; s < 3; ++s) {
          const uint32_t sample = (word >> (10 * s)) & 0x3FF;
          FUZZ_CHECK(sample >= 4 && sample <= 1019);
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int type = data[0] % kDVCodecTypeCount;
  const int mode = (data[1] & 3) % 3;
  const bool singleField = (data[1] & 4) != 0;
  const size_t frameBytes = FrameBytes(type, data[2]);
  const uint8_t* body = data + 3;
  const size_t bodyBytes = size - 3;
  std::vector<uint8_t> frame(frameBytes);
  for (size_t i = 0; i < frameBytes; ++i) frame[i] = body[i % bodyBytes];

  const int width = kDVPictureSizes[type].width;
  const int lines = kDVPictureSizes[type].lines;
  const size_t rowBytes = RowBytes(mode, width);
  const bool sd = !DVFormats::IsHD(type);
  // One decoder per type and mode for the whole run: each has decoded
  // whatever frames came before, and must still give what a new one gives.
  static std::unique_ptr<ChannelDecompressor> kept[kDVCodecTypeCount][3];
  if (!kept[type][mode]) kept[type][mode] = std::make_unique<ChannelDecompressor>(type, mode);
  Picture first = Decode(*kept[type][mode], frame, lines, rowBytes, singleField);
  CheckPicture(first, mode, width, lines, rowBytes, singleField, sd);
  ChannelDecompressor fresh(type, mode);
  Picture again = Decode(fresh, frame, lines, rowBytes, singleField);
  FUZZ_CHECK(again.bytes == first.bytes);
  return 0;
}
