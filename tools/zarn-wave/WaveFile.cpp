#include "tools/zarn-wave/WaveFile.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ks/ks.h"

namespace zarnwave {

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool ParseWave(const std::vector<uint8_t>& bytes, const std::string& path, Wave* wave, std::string* error) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
    return *error = path + " is not a RIFF WAVE file", false;
  bool haveFormat = false, haveData = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = Le32(&bytes[at + 4]);
    if (size > bytes.size() - at - 8) return *error = path + ": a chunk runs past the end", false;
    const uint8_t* body = &bytes[at + 8];
    if (!std::memcmp(&bytes[at], "fmt ", 4) && size >= 16) {
      wave->format.wFormatTag = Le16(body);
      wave->format.nChannels = Le16(body + 2);
      wave->format.nSamplesPerSec = Le32(body + 4);
      wave->format.nAvgBytesPerSec = Le32(body + 8);
      wave->format.nBlockAlign = Le16(body + 12);
      wave->format.wBitsPerSample = Le16(body + 14);
      if (wave->format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && size >= 40) {
        if (std::memcmp(body + 24, &KSDATAFORMAT_SUBTYPE_PCM, sizeof(GUID)))
          return *error = path + ": not PCM", false;
        wave->format.wFormatTag = WAVE_FORMAT_PCM;
      }
      haveFormat = true;
    } else if (!std::memcmp(&bytes[at], "data", 4)) {
      wave->data.assign(body, body + size);
      haveData = true;
    }
    at += 8 + size + (size & 1);
  }
  if (!haveFormat || !haveData) return *error = path + ": no format or no data", false;
  if (wave->format.wFormatTag != WAVE_FORMAT_PCM) return *error = path + ": not PCM", false;
  // A header whose sizes disagree would be played as some other format:
  // the file is refused for what it says, not for what the device takes.
  const WAVEFORMATEX& f = wave->format;
  if (f.nChannels == 0 || f.wBitsPerSample < 8 || f.wBitsPerSample > 32 || f.wBitsPerSample % 8 != 0 ||
      f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8))
    return *error = path + ": a format whose frames are not whole samples (" + std::to_string(f.nChannels) +
                    " channel(s) of " + std::to_string(f.wBitsPerSample) + " bits cannot have blocks of " +
                    std::to_string(f.nBlockAlign) + " bytes)",
           false;
  return true;
}

bool ReadWave(const std::string& path, Wave* wave, std::string* error) {
  // A folder opens as a stream on Linux and fails only when read.
  std::error_code folderError;
  if (std::filesystem::is_directory(path, folderError)) return *error = path + " is a folder, not a WAVE file", false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return *error = "cannot open " + path, false;
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return *error = "cannot read " + path, false;
  }
  if (file.bad()) return *error = "cannot read " + path, false;
  return ParseWave(bytes, path, wave, error);
}

namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::vector<uint8_t> WaveBytes(const WAVEFORMATEX& format, const std::vector<uint8_t>& data) {

  std::vector<uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(&out, static_cast<uint32_t>(36 + data.size()));
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(&out, 16);
  Put16(&out, WAVE_FORMAT_PCM);
  Put16(&out, format.nChannels);
  Put32(&out, format.nSamplesPerSec);
  Put32(&out, format.nSamplesPerSec * format.nBlockAlign);
  Put16(&out, format.nBlockAlign);
  Put16(&out, format.wBitsPerSample);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(&out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

bool WriteWave(const std::string& path, const WAVEFORMATEX& format, const std::vector<uint8_t>& data,
               std::string* error) {
  const std::vector<uint8_t> out = WaveBytes(format, data);
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file.flush()) {
      std::remove(temporary.c_str());
      return *error = "cannot write " + path + " (the old file is kept)", false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return *error = "cannot write " + path + " (the old file is kept)", false;
  }
  return true;
}

}  // namespace zarnwave
