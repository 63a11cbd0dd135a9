// The 'DATA' kind: a shared byte buffer, written as lines of hexadecimal.
#pragma once

#include "framework/items/Item.h"

namespace Orvanta {

// A byte count and an owned array of that many bytes (may be null). Several
// items may share one buffer.
struct RawDataBuffer {
  RawDataBuffer() = default;
  // `count` zero bytes (an allocated array also for 0).
  explicit RawDataBuffer(int32_t count);
  RawDataBuffer(const RawDataBuffer&) = delete;
  RawDataBuffer& operator=(const RawDataBuffer&) = delete;

  int32_t fCount = 0;
  std::unique_ptr<uint8_t[]> fBytes;
};

using RawDataBufferPtr = std::shared_ptr<RawDataBuffer>;

class RawDataItem : public Item {
 public:
  static std::shared_ptr<RawDataItem> Create(const RawDataBufferPtr& buffer, const UString& name);
  void WriteValue(XMLWriter& writer) override;

  const RawDataBufferPtr& GetBuffer() const { return fBuffer; }
  // Stores the buffer only; the owner sets the dirty flag with it.
  void SetBuffer(const RawDataBufferPtr& buffer) { fBuffer = buffer; }

 private:
  RawDataItem(const RawDataBufferPtr& buffer, const UString& name);
  RawDataBufferPtr fBuffer;
};

std::shared_ptr<RawDataItem> ToRawDataItem(const ItemPtr& item);

}  // namespace Orvanta
