#include "framework/text/Data.h"

#include <atomic>
#include <cstring>

namespace Orvanta {

namespace {
std::atomic<long> gLive{0};
}  // namespace

Data::Data() { ++gLive; }

Data::Data(size_t size) : fBytes(size ? new unsigned char[size]() : nullptr), fSize(size) { ++gLive; }

Data::Data(const void* bytes, size_t size) : Data(size) {
  if (size && bytes) std::memcpy(fBytes, bytes, size);
}

Data::~Data() {
  delete[] fBytes;
  --gLive;
}

long Data::LiveCount() { return gLive.load(); }

}  // namespace Orvanta
