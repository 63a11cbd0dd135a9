#include "framework/items/RawDataItem.h"

#include "framework/core/NumberTexts.h"
#include "framework/items/XMLWriter.h"

namespace Orvanta {

namespace {
constexpr int kBytesPerLine = 16;
constexpr char kHexDigits[] = "0123456789abcdef";
}  // namespace

RawDataBuffer::RawDataBuffer(int32_t count)
    : fCount(count), fBytes(new uint8_t[count > 0 ? static_cast<size_t>(count) : 0]()) {}

RawDataItem::RawDataItem(const RawDataBufferPtr& buffer, const UString& name)
    : Item(kRawDataType, name), fBuffer(buffer) {}

std::shared_ptr<RawDataItem> RawDataItem::Create(const RawDataBufferPtr& buffer, const UString& name) {
  return std::shared_ptr<RawDataItem>(new RawDataItem(buffer, name));
}

void RawDataItem::WriteValue(XMLWriter& writer) {
  if (!fBuffer || !fBuffer->fBytes) return;
  int32_t count = fBuffer->fCount > 0 ? fBuffer->fCount : 0;
  writer.WriteAttribute(UString(u"size"), IntToUString(count));
  const uint8_t* bytes = fBuffer->fBytes.get();
  for (int32_t start = 0; start < count; start += kBytesPerLine) {
    UString line;
    for (int32_t at = start; at < count && at < start + kBytesPerLine; ++at) {
      line += static_cast<char16_t>(kHexDigits[bytes[at] >> 4]);
      line += static_cast<char16_t>(kHexDigits[bytes[at] & 0x0F]);
    }
    writer.NewLine();
    writer.WriteText(line);
  }
}

std::shared_ptr<RawDataItem> ToRawDataItem(const ItemPtr& item) { return std::dynamic_pointer_cast<RawDataItem>(item); }

}  // namespace Orvanta
