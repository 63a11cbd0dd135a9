// zarn-firmware-images <folder>: writes the PCI video card's firmware
// image "Sarvex_FullImageRun.bin" into <folder>, in the form the card's
// updater takes (hardware/pcivideo/FirmwareImageFile.h). Written beside
// its name and renamed, so a reader never sees half a file.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "hardware/pcivideo/FirmwareImageFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarn-firmware-images <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path target = folder / "Sarvex_FullImageRun.bin";
  std::filesystem::path temporary = target;
  temporary += ".writing";
  const std::vector<uint8_t> bytes = hardware::FirmwareImageFile::Sarvex().Bytes();
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "zarn-firmware-images: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::fprintf(stderr, "zarn-firmware-images: cannot write %s: %s\n", target.c_str(), error.message().c_str());
    return 1;
  }
  return 0;
}
