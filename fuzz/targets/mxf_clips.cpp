// A DV-family capture into the MXF writer front end and the MXF clip
// writer with its DV essence sub-parser, as a capture device may hand it
// over: the format row (code and frame layout), the frame rate, the audio
// (channels, bits, rate) and then frames of any size and content and audio
// calls of any length, in any order. Once the writer is gone, the clip's
// video file holds one clip-wrapped essence item (its data from byte
// 32768 on) whose
// length is the frames taken times the format's frame size, each frame's
// slot beginning with that frame's bytes (a frame longer than the slot is
// cut to it); and every audio channel's file holds that channel's samples
// in the file's sample size, in order.
//
// Input: byte 0 the card's DV format row, byte 1 the frame rate,
// byte 2 bit 0 audio on, bits 1-3 the channels, byte 3 bit 0 24-bit
// samples, bits 1-2 the sample rate, bit 3 a progressive scan; then
// operations: a byte with bit 0
// set is a frame (bit 1: of the format's size, else a size from the next
// two bytes), clear is an audio call of the next two bytes' samples.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/UString.h"
#include "fuzz/FuzzCheck.h"
#include "platform/win32/files.h"
#include "plugins/clipwriters/MXFFileWriter.h"
#include "plugins/clipwriters/mxf/StreamingDVSource_EssenceSubParser.h"
#include "video/lib/AudioClass.h"
#include "video/lib/PCIVideoFormat.h"
#include "video/lib/VideoFormat.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
};

class Samples : public AudioClassClient {
 public:
  std::vector<std::vector<int32_t>> channels;
  size_t position = 0;
  const int32_t* GetInputSamples(uint32_t slot) override {
    if (slot >= channels.size() || channels[slot].size() <= position) return nullptr;
    return channels[slot].data() + position;
  }
};

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The clip-wrapped essence item whose value starts at `start` (its key and
// its 8-byte BER length right before): its length; false when there is no
// such item.
bool ItemAt(const Bytes& file, size_t start, size_t* value, uint64_t* length) {
  if (start < 24 || file.size() < start) return false;
  const size_t at = start - 24;
  if (file[at] != 0x06 || file[at + 1] != 0x0E || file[at + 2] != 0x2B || file[at + 3] != 0x34 || file[at + 16] != 0x87)
    return false;
  uint64_t v = 0;
  for (size_t k = 0; k < 7; ++k) v = v << 8 | file[at + 17 + k];
  *length = v;
  *value = start;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Reader in{data, size};
  // The PCI card's DV rows (the formats a capture of the family has).
  const PCIVideoFormat::FormatData& row = PCIVideoFormat::kFormatTable[18 + in.U8() % 12];
  static const double kRates[] = {29.97, 25, 59.94, 50, 23.976, 30, 24, 29.98, 60, 0.5, 1000};
  const double rate = kRates[in.U8() % (sizeof kRates / sizeof kRates[0])];
  const uint8_t audio = in.U8(), sampleFormat = in.U8();
  const bool captureAudio = audio & 1;
  const uint32_t channels = (audio >> 1) & 7;
  const uint32_t bits = (sampleFormat & 1) ? 24 : 16;
  static const uint32_t kSampleRates[] = {48000, 44100, 32000, 96000};
  const uint32_t sampleRate = kSampleRates[(sampleFormat >> 1) & 3];
  const VideoFormat format(std::make_unique<PCIVideoFormat>(row.code, row.flags));
  const uint32_t frameSize = static_cast<uint32_t>(format.BytesPerFrame());
  FUZZ_CHECK(frameSize == row.frameBytes);
  // The recorder takes the scan from the device's capture mode.
  const bool progressive = (sampleFormat & 8) != 0;
  const uint32_t kept = channels < 6 ? channels : 6;  // the library has six channels at most

  static const std::string folder = [] {
    const std::string host = platform::HostPath(u"C:\\Fuzz Capture");
    std::filesystem::create_directories(host);
    return host;
  }();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    std::filesystem::remove_all(entry.path(), ignored);

  std::vector<Bytes> frames;
  Samples source;
  source.channels.resize(channels);
  size_t samples = 0;
  {
    Orvanta::MXFFileWriter writer(u"C:\\Fuzz Capture\\take.MXF", rate, true, format, progressive, captureAudio,
                                  sampleRate, channels, bits);
    int operations = 0;
    while (in.More() && operations++ < 24) {
      const uint8_t op = in.U8();
      if (op & 1) {
        if (frames.size() >= 20) continue;
        const uint32_t bytes = (op & 2) ? frameSize : in.U16() % (frameSize + frameSize / 4 + 1);
        Bytes frame(bytes);
        const uint8_t seed = in.U8();
        for (uint32_t i = 0; i < bytes; ++i) frame[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 9));
        writer.WriteVideoFrame(frame.empty() ? nullptr : frame.data(), bytes);
        if (!frame.empty()) frames.push_back(std::move(frame));
      } else {
        const uint32_t count = in.U16() % 5000;
        const uint8_t seed = in.U8();
        for (uint32_t c = 0; c < channels; ++c)
          for (uint32_t i = 0; i < count; ++i)
            source.channels[c].push_back(static_cast<int32_t>((c + 1u) << 28 | (seed + samples + i) * 2654435761u >> 4));
        writer.WriteAudio(&source, static_cast<int32_t>(count));
        source.position += count;
        samples += count;
      }
    }
  }

  // The clip opens when the DV sub-parser has a row for the code and the
  // scan's frame layout (progressive: full frames, else separate fields);
  // one that did not open writes nothing at all.
  bool described = false;
  for (const mxflib::DVFormatEntry& entry : mxflib::kDVFormatTable)
    described = described || (entry.fourCC == row.code && entry.frameLayout == (progressive ? 0u : 1u));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  if (!described) {
    FUZZ_CHECK(files == 0);
    return 0;
  }
  const Bytes video = ReadAll(folder + "/take.MXF");
  size_t value = 0;
  uint64_t length = 0;
  FUZZ_CHECK(ItemAt(video, 32768, &value, &length));
  if (length != uint64_t{frameSize} * frames.size())
    std::fprintf(stderr, "the item holds %llu bytes for %zu frames of %u\n", static_cast<unsigned long long>(length),
                 frames.size(), frameSize);
  FUZZ_CHECK(length == uint64_t{frameSize} * frames.size());
  FUZZ_CHECK(value + length <= video.size());
  for (size_t f = 0; f < frames.size(); ++f) {
    const size_t shown = std::min<size_t>(frames[f].size(), frameSize);
    FUZZ_CHECK(std::equal(frames[f].begin(), frames[f].begin() + static_cast<long>(shown),
                          video.begin() + static_cast<long>(value + f * frameSize)));
  }
  if (!captureAudio || channels == 0) return 0;
  // Each channel's file, the one the clip writer names after the channel.
  const uint32_t bytesPerSample = bits == 16 ? 2 : 3;
  size_t audioFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == "take.MXF" || entry.path().extension() != ".MXF") continue;
    ++audioFiles;
    const Bytes file = ReadAll(entry.path().string());
    FUZZ_CHECK(ItemAt(file, 32768, &value, &length));
    FUZZ_CHECK(length == uint64_t{bytesPerSample} * samples);
    // The channel is the one whose first samples the item begins with.
    if (samples == 0) continue;
    bool found = false;
    for (uint32_t c = 0; c < kept && !found; ++c) {
      bool same = true;
      for (size_t i = 0; i < samples && same; ++i) {
        const uint32_t s = static_cast<uint32_t>(source.channels[c][i]);
        const uint8_t* at = &file[value + i * bytesPerSample];
        same = bits == 16 ? at[0] == uint8_t(s >> 16) && at[1] == uint8_t(s >> 24)
                          : at[0] == uint8_t(s >> 8) && at[1] == uint8_t(s >> 16) && at[2] == uint8_t(s >> 24);
      }
      found = same;
    }
    FUZZ_CHECK(found);
  }
  FUZZ_CHECK(audioFiles == kept);
  return 0;
}
