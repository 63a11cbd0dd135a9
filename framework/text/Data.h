// A block of bytes that its owner frees: the unit of raw data that views
// leave with each other on a pasteboard.
#pragma once

#include <cstddef>

namespace Orvanta {

class Data {
 public:
  Data();
  // A block of `size` bytes, set to zero.
  explicit Data(size_t size);
  // A copy of `size` bytes from `bytes`.
  Data(const void* bytes, size_t size);
  virtual ~Data();
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  unsigned char* GetBytes() { return fBytes; }
  const unsigned char* GetBytes() const { return fBytes; }
  size_t GetSize() const { return fSize; }

  // Blocks alive in the process (for checks that nothing leaks or is freed
  // twice).
  static long LiveCount();

 private:
  unsigned char* fBytes = nullptr;
  size_t fSize = 0;
};

}  // namespace Orvanta
