// zarn-fpga-images <folder>: writes the FireWire video interfaces' FPGA
// configuration files into <folder>/Quiven3 and <folder>/Quiven4, one
// "<name>.bin" per configuration, each an image in the form the simulated
// interface takes (its configuration code after the "ZFPG" mark).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hardware/fwvideo/FwVideoNode.h"

namespace {

struct Configuration {
  uint32_t code;
  const char* name;
};

constexpr Configuration kConfigurations[] = {
    {0x0C3, "VxC3"}, {0x068, "Vx68"}, {0x0A8, "VxA8"}, {0x044, "Vx44"},   {0x084, "Vx84"},
    {0x050, "Vx50"}, {0x090, "Vx90"}, {0x140, "Vx140"}, {0x180, "Vx180"}, {0x280, "Vx280"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarn-fpga-images <folder>\n");
    return 2;
  }
  for (const char* model : {"Quiven3", "Quiven4"}) {
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / model;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const Configuration& c : kConfigurations) {
      // Each model's images differ in their gates, not in their codes.
      const std::vector<uint8_t> image =
          hardware::FwVideoNode::MakeFPGAImage(c.code, model[6] == '3' ? 24576 : 32768);
      std::ofstream out(folder / (std::string(c.name) + ".bin"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
      if (!out) {
        std::fprintf(stderr, "zarn-fpga-images: cannot write %s\n", (folder / c.name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
