// The timecode console's bitmap resources as the bytes of their BMP files,
// drawn at build time (tools/smpte-images).
#pragma once

#include <cstddef>
#include <span>

namespace smpte_console {

struct BitmapFile {
  int id;
  const unsigned char* bytes;
  size_t size;
};

std::span<const BitmapFile> BitmapFiles();

}  // namespace smpte_console
