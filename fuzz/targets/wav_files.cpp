// WAV files as a user hands them to zarn-wave (the file it plays) and to a
// unit's signal sources ("wav:<file>[:<channel>]"). zarn-wave takes a file
// only with a format it can play (channels, whole bytes per sample, a block
// of one sample per channel) and writes bytes that read back as the same
// format and data. The signal source of a channel holds one 24-bit sample
// per whole frame of the data; where both readers take a file they agree
// on every sample; and the samples written as a 24-bit capture file read
// back as the very same samples.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "hardware/firewire/SignalSources.h"
#include "tools/zarn-wave/WaveFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The tool's data bytes of one sample as the signal source reads it.
int32_t SampleOf(const uint8_t* s, uint32_t bits) {
  switch (bits) {
    case 8:
      return (static_cast<int32_t>(s[0]) - 128) << 16;
    case 16:
      return static_cast<int16_t>(s[0] | s[1] << 8) * 256;
    case 24:
      return static_cast<int32_t>((uint32_t{s[0]} << 8) | (uint32_t{s[1]} << 16) | (uint32_t{s[2]} << 24)) >> 8;
    default:
      return static_cast<int32_t>(Le32(s)) >> 8;
  }
}

const std::string& CaptureFile() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("zarn-fuzz-capture-" + std::to_string(getpid()) + ".wav")).string();
  return path;
}

void CheckTool(const Bytes& bytes, zarnwave::Wave* wave, bool* taken) {
  std::string error;
  *taken = zarnwave::ParseWave(bytes, "in.wav", wave, &error);
  if (!*taken) {
    FUZZ_CHECK(error.rfind("in.wav", 0) == 0);
    return;
  }
  const WAVEFORMATEX& f = wave->format;
  FUZZ_CHECK(f.wFormatTag == WAVE_FORMAT_PCM);
  FUZZ_CHECK(f.nChannels >= 1);
  FUZZ_CHECK(f.wBitsPerSample >= 8 && f.wBitsPerSample <= 32 && f.wBitsPerSample % 8 == 0);
  FUZZ_CHECK(f.nBlockAlign == f.nChannels * (f.wBitsPerSample / 8));
  FUZZ_CHECK(wave->data.size() <= bytes.size());
  // What the tool writes reads back as what it read.
  zarnwave::Wave again;
  FUZZ_CHECK(zarnwave::ParseWave(zarnwave::WaveBytes(f, wave->data), "out.wav", &again, &error));
  FUZZ_CHECK(again.format.nChannels == f.nChannels && again.format.nSamplesPerSec == f.nSamplesPerSec &&
             again.format.nBlockAlign == f.nBlockAlign && again.format.wBitsPerSample == f.wBitsPerSample);
  FUZZ_CHECK(again.data == wave->data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes bytes(data, data + size);
  zarnwave::Wave wave;
  bool toolTakes = false;
  CheckTool(bytes, &wave, &toolTakes);

  // The first channels of the file as signal sources.
  std::vector<std::vector<int32_t>> channels;
  for (uint32_t channel = 0; channel < 3; ++channel) {
    std::string error;
    const std::shared_ptr<hardware::WavSignal> signal = hardware::WavSignal::FromBytes(bytes, "in.wav", channel, &error);
    if (!signal) {
      FUZZ_CHECK(error.rfind("in.wav: ", 0) == 0);
      continue;
    }
    std::vector<int32_t> samples(signal->Frames());
    for (size_t n = 0; n < samples.size(); ++n) {
      samples[n] = signal->Sample(n);
      FUZZ_CHECK(samples[n] >= -(1 << 23) && samples[n] < (1 << 23));
    }
    FUZZ_CHECK(signal->Frames() == 0 || signal->Sample(signal->Frames()) == samples[0]);  // it loops
    if (toolTakes && wave.format.nSamplesPerSec == signal->FileRate() && channel < wave.format.nChannels) {
      // Both read the same file: the same frames of the channel.
      const uint32_t sampleBytes = wave.format.wBitsPerSample / 8;
      const size_t frames = wave.data.size() / wave.format.nBlockAlign +
                            (wave.data.size() % wave.format.nBlockAlign >= (channel + 1) * sampleBytes ? 1 : 0);
      FUZZ_CHECK(samples.size() == frames);
      for (size_t n = 0; n < frames; ++n)
        FUZZ_CHECK(samples[n] ==
                   SampleOf(wave.data.data() + n * wave.format.nBlockAlign + channel * sampleBytes,
                            wave.format.wBitsPerSample));
    }
    channels.push_back(std::move(samples));
  }
  if (channels.empty() || channels[0].size() > 4096) return 0;

  // Written as a capture and read back as sources.
  std::string error;
  FUZZ_CHECK(hardware::WriteWav24(CaptureFile(), 48000, channels, &error));
  for (uint32_t channel = 0; channel < channels.size(); ++channel) {
    const auto signal = hardware::WavSignal::Load(CaptureFile(), channel, &error);
    FUZZ_CHECK(signal != nullptr);
    FUZZ_CHECK(signal->FileRate() == 48000);
    size_t frames = 0;
    for (const auto& c : channels) frames = frames > c.size() ? frames : c.size();
    FUZZ_CHECK(signal->Frames() == frames);
    for (size_t n = 0; n < frames; ++n)
      FUZZ_CHECK(signal->Sample(n) == (n < channels[channel].size() ? channels[channel][n] : 0));
  }
  std::filesystem::remove(CaptureFile());
  return 0;
}
