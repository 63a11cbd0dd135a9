// FileContents: a whole file read into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Orvanta {

class FileSpecification;

class FileContents {
 public:
  // Reads the file; stays empty (no bytes, size 0) when it has no volume,
  // does not exist or cannot be read.
  explicit FileContents(const FileSpecification& file);
  ~FileContents();
  FileContents(const FileContents&) = delete;
  FileContents& operator=(const FileContents&) = delete;

  // Null when empty.
  const uint8_t* GetData() const { return fBytes.get(); }
  size_t GetSize() const { return fSize; }

 private:
  std::unique_ptr<uint8_t[]> fBytes;
  size_t fSize = 0;
};

}  // namespace Orvanta
