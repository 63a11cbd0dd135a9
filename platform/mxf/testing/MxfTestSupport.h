// Test support of the MXF layer: report handlers that record what the
// layer reports, and a reader of the KLV items of a file.
#pragma once

#include <string>
#include <vector>

#include "platform/mxf/Klv.h"

namespace mxflib::testing {

// Records every error and warning for the scope's lifetime.
class RecordedReports {
 public:
  RecordedReports();
  ~RecordedReports();
  const std::vector<std::string>& Errors() const;
  const std::vector<std::string>& Warnings() const;
  bool HasError(const std::string& text) const;
  void Clear();
};

struct KlvItem {
  uint64_t Offset = 0;       // of the key
  UL Key;
  unsigned LengthSize = 0;   // bytes of the BER length
  uint64_t Length = 0;
  uint64_t ValueOffset() const { return Offset + 16 + LengthSize; }
};

// The whole file's bytes, or `size` bytes from `offset`.
Bytes ReadFileBytes(const std::string& path);
Bytes ReadFileBytes(const std::string& path, uint64_t offset, size_t size);
// The KLV items of the bytes in order, from `start` to the end; stops at
// the first malformed one.
std::vector<KlvItem> ReadKlvItems(const Bytes& bytes, uint64_t start = 0);
std::string Hex(const uint8_t* data, size_t size);

}  // namespace mxflib::testing
