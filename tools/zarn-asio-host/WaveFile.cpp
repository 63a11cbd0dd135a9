#include "tools/zarn-asio-host/WaveFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace zarnasiohost {

namespace {

void Put32(std::ofstream& out, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
  out.write(bytes, 4);
}
void Put16(std::ofstream& out, uint16_t v) {
  const char bytes[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out.write(bytes, 2);
}

}  // namespace

bool WriteWave(const std::string& path, const std::vector<int32_t>& left, const std::vector<int32_t>& right,
               uint32_t rate) {
  const std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary);
    if (!out) return false;
    const uint32_t frames = static_cast<uint32_t>(std::min(left.size(), right.size()));
    const uint32_t bytes = frames * 8;
    out.write("RIFF", 4);
    Put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 2);
    Put32(out, rate);
    Put32(out, rate * 8);
    Put16(out, 8);
    Put16(out, 32);
    out.write("data", 4);
    Put32(out, bytes);
    for (uint32_t n = 0; n < frames; ++n) {
      Put32(out, static_cast<uint32_t>(left[n]));
      Put32(out, static_cast<uint32_t>(right[n]));
    }
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace zarnasiohost
