#include "platform/mxf/IndexTable.h"

namespace mxflib {
namespace {

void PutItem(Bytes& out, uint16_t tag, const Bytes& value) {
  PutU16(out, tag);
  PutU16(out, uint16_t(value.size()));
  out.insert(out.end(), value.begin(), value.end());
}

Bytes U32(uint32_t value) {
  Bytes out;
  PutU32(out, value);
  return out;
}

Bytes U64(uint64_t value) {
  Bytes out;
  PutU64(out, value);
  return out;
}

}  // namespace

Bytes IndexTable::WriteSegment(Position start, Length duration) const {
  Bytes value;
  UUID id = MakeUUID();
  PutItem(value, 0x3C0A, Bytes(id.bytes.begin(), id.bytes.end()));
  Bytes rate;
  PutU32(rate, uint32_t(EditRate.Numerator));
  PutU32(rate, uint32_t(EditRate.Denominator));
  PutItem(value, 0x3F0B, rate);
  PutItem(value, 0x3F0C, U64(uint64_t(start)));
  PutItem(value, 0x3F0D, U64(uint64_t(duration)));
  PutItem(value, 0x3F05, U32(EditUnitByteCount));
  PutItem(value, 0x3F06, U32(IndexSID));
  PutItem(value, 0x3F07, U32(BodySID));
  PutItem(value, 0x3F08, Bytes{0});
  PutItem(value, 0x3F0E, Bytes{0});
  return MakeKLV(Labels::IndexTableSegment, value, 4);
}

bool IndexTable::ParseSegment(const uint8_t* data, size_t size, SegmentFields& fields) {
  if (size < 20 || UL(data) != Labels::IndexTableSegment) return false;
  uint64_t length;
  unsigned used;
  if (!ReadBER(data + 16, size - 16, length, used) || 16 + used + length > size) return false;
  const uint8_t* item = data + 16 + used;
  const uint8_t* end = item + length;
  while (item + 4 <= end) {
    uint16_t tag = GetU16(item);
    uint16_t itemSize = GetU16(item + 2);
    const uint8_t* v = item + 4;
    if (v + itemSize > end) return false;
    switch (tag) {
      case 0x3F0B:
        if (itemSize == 8) fields.EditRate = Rational{int32_t(GetU32(v)), int32_t(GetU32(v + 4))};
        break;
      case 0x3F0C: if (itemSize == 8) fields.StartPosition = Position(GetU64(v)); break;
      case 0x3F0D: if (itemSize == 8) fields.Duration = Length(GetU64(v)); break;
      case 0x3F05: if (itemSize == 4) fields.EditUnitByteCount = GetU32(v); break;
      case 0x3F06: if (itemSize == 4) fields.IndexSID = GetU32(v); break;
      case 0x3F07: if (itemSize == 4) fields.BodySID = GetU32(v); break;
      default: break;
    }
    item = v + itemSize;
  }
  return true;
}

}  // namespace mxflib
