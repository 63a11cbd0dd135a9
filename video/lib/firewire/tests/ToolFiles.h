// What the FireWire tests share to check their streams against tools
// that are not ours: commands run through the shell, scratch folders, DV
// files made by ffmpeg and what ffprobe reads of a file.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fwtools {

// Runs a command line; its standard output, and false when it failed.
inline bool Run(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  std::array<char, 512> buffer{};
  output->clear();
  while (fgets(buffer.data(), buffer.size(), pipe)) *output += buffer.data();
  return pclose(pipe) == 0;
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder of one test, removed with it.
class ScratchFolder {
 public:
  ScratchFolder() {
    fPath = std::filesystem::temp_directory_path() /
            ("zarn-fwframes-" + std::to_string(::getpid()) + "-" + std::to_string(fCounter++));
    std::filesystem::create_directories(fPath);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
  }
  std::filesystem::path operator/(const std::string& name) const { return fPath / name; }

 private:
  static inline int fCounter = 0;
  std::filesystem::path fPath;
};

// A DV file of `frames` frames made by ffmpeg: PAL (720 x 576, 25 fps) or
// NTSC (720 x 480, 29.97 fps), 4:1:1 as DVCPRO carries it.
inline std::vector<uint8_t> MakeDvFile(const ScratchFolder& folder, bool pal, int frames) {
  const auto path = folder / (pal ? "pal.dv" : "ntsc.dv");
  const std::string size = pal ? "720x576" : "720x480";
  const std::string rate = pal ? "25" : "30000/1001";
  std::string output;
  const bool made = Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + size + ":rate=" + rate +
                            " -frames:v " + std::to_string(frames) + " -pix_fmt yuv411p -f dv '" + path.string() + "'",
                        &output);
  EXPECT_TRUE(made) << "ffmpeg could not make the DV file (is ffmpeg installed?): " << output;
  return made ? ReadFile(path) : std::vector<uint8_t>{};
}

// What ffprobe reads of the first video stream.
inline std::string Probe(const std::filesystem::path& path) {
  std::string output;
  const bool ran = Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                       "stream=codec_name,width,height,r_frame_rate,pix_fmt,nb_read_frames -of default=nw=1 '" +
                           path.string() + "'",
                       &output);
  EXPECT_TRUE(ran) << "ffprobe failed (is ffmpeg installed?): " << output;
  return output;
}

}  // namespace fwtools
