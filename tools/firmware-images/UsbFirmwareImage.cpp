// zarn-usb-firmware-image <folder>: writes the first USB interface's
// firmware image "PennaplexFirmware.bin" into <folder>, in the form its
// firmware writer takes: 65536 bytes of big-endian quadlets, the version
// word at byte 0x2000 (the firmware the simulated interfaces run,
// 0x150003), the quadlet at 0x2004 left erased for the interface's serial
// number, the rest the image's code. Written beside its name and renamed,
// so a reader never sees half a file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr size_t kImageBytes = 65536;
constexpr size_t kVersionOffset = 0x2000;
constexpr size_t kSerialOffset = 0x2004;
constexpr uint32_t kVersion = 0x150003;

void PutBigEndian(std::vector<uint8_t>& image, size_t at, uint32_t word) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarn-usb-firmware-image <folder>\n");
    return 2;
  }
  std::vector<uint8_t> image(kImageBytes);
  // The code: a fixed sequence, so that two builds write the same image.
  uint32_t state = 0x5A524E01;
  for (size_t at = 0; at < kImageBytes; at += 4) {
    state = state * 1664525u + 1013904223u;
    PutBigEndian(image, at, state);
  }
  PutBigEndian(image, kVersionOffset, kVersion);
  PutBigEndian(image, kSerialOffset, 0xFFFFFFFF);
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path target = folder / "PennaplexFirmware.bin";
  std::filesystem::path temporary = target;
  temporary += ".writing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
      std::fprintf(stderr, "zarn-usb-firmware-image: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::fprintf(stderr, "zarn-usb-firmware-image: cannot write %s: %s\n", target.c_str(), error.message().c_str());
    return 1;
  }
  return 0;
}
