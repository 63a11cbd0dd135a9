#include "platform/mxf/Klv.h"

namespace mxflib {

void PutU8(Bytes& out, uint8_t value) { out.push_back(value); }
void PutU16(Bytes& out, uint16_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}
void PutU32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}
void PutU64(Bytes& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}
void PutBytes(Bytes& out, const uint8_t* data, size_t size) { out.insert(out.end(), data, data + size); }
void PutUL(Bytes& out, const UL& label) { PutBytes(out, label.GetValue(), 16); }

uint16_t GetU16(const uint8_t* data) { return uint16_t((data[0] << 8) | data[1]); }
uint32_t GetU32(const uint8_t* data) {
  return (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
}
uint64_t GetU64(const uint8_t* data) { return (uint64_t(GetU32(data)) << 32) | GetU32(data + 4); }

uint64_t MaxBERValue(unsigned size) {
  if (size <= 1) return 0x7F;
  if (size >= 9) return UINT64_MAX;
  return (uint64_t(1) << (8 * (size - 1))) - 1;
}

Bytes MakeBER(uint64_t length, unsigned size) {
  if (size == 0) {
    if (length <= 0x7F) return Bytes{uint8_t(length)};
    size = 2;
    while (size < 9 && length > MaxBERValue(size)) ++size;
  }
  if (size > 9 || length > MaxBERValue(size)) return {};
  if (size == 1) return Bytes{uint8_t(length)};
  Bytes out;
  out.push_back(uint8_t(0x80 + size - 1));
  for (int i = int(size) - 2; i >= 0; --i) out.push_back(uint8_t(length >> (8 * i)));
  return out;
}

bool ReadBER(const uint8_t* data, size_t available, uint64_t& length, unsigned& used) {
  if (available < 1) return false;
  if (data[0] < 0x80) {
    length = data[0];
    used = 1;
    return true;
  }
  unsigned count = data[0] & 0x7F;
  if (count == 0 || count > 8 || available < count + 1) return false;
  length = 0;
  for (unsigned i = 0; i < count; ++i) length = (length << 8) | data[1 + i];
  used = count + 1;
  return true;
}

Bytes MakeKLV(const UL& key, const Bytes& value, unsigned berSize) {
  Bytes out;
  out.reserve(16 + 9 + value.size());
  PutUL(out, key);
  Bytes length = MakeBER(value.size(), berSize);
  if (length.empty()) length = MakeBER(value.size());
  out.insert(out.end(), length.begin(), length.end());
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

unsigned MinFillSize(bool forceBER4) { return forceBER4 ? 20 : 17; }

Bytes MakeFill(uint64_t size, bool forceBER4) {
  Bytes out;
  if (size < MinFillSize(forceBER4)) return out;
  // Without forceBER4 the shortest length field that leaves the item
  // exactly `size` long: one byte up to 0x7F value bytes, else four.
  unsigned berSize = (forceBER4 || size - 17 > 0x7F) ? 4 : 1;
  uint64_t valueSize = size - 16 - berSize;
  PutUL(out, Labels::Fill);
  Bytes length = MakeBER(valueSize, berSize);
  out.insert(out.end(), length.begin(), length.end());
  out.resize(size, 0);
  return out;
}

namespace Labels {
namespace {
UL Pack(uint8_t kind, uint8_t status) {
  return UL{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, kind, status, 0x00};
}
}  // namespace
const UL Fill{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
const UL OpenIncompleteHeader = Pack(0x02, 0x01);
const UL ClosedIncompleteHeader = Pack(0x02, 0x02);
const UL OpenCompleteHeader = Pack(0x02, 0x03);
const UL ClosedCompleteHeader = Pack(0x02, 0x04);
const UL OpenIncompleteBody = Pack(0x03, 0x01);
const UL ClosedIncompleteBody = Pack(0x03, 0x02);
const UL OpenCompleteBody = Pack(0x03, 0x03);
const UL ClosedCompleteBody = Pack(0x03, 0x04);
const UL ClosedIncompleteFooter = Pack(0x04, 0x02);
const UL ClosedCompleteFooter = Pack(0x04, 0x04);
const UL PrimerPack = Pack(0x05, 0x01);
const UL IndexTableSegment{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
const UL RandomIndexPack = Pack(0x11, 0x01);
const UL OPAtom{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x02, 0x0D, 0x01, 0x02, 0x01, 0x10, 0x02, 0x00, 0x00};
const UL OP1a{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00};
const UL TimecodeDataDef{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00};
const UL PictureDataDef{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00};
const UL SoundDataDef{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x02, 0x02, 0x00, 0x00, 0x00};
const UL GCEssenceElement{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00};
}  // namespace Labels

UL DVDIFContainerLabel(uint8_t kind, uint8_t wrapping) {
  return UL{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x02, kind, wrapping};
}

UL DVCodingLabel(uint8_t kind) {
  return UL{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x04, 0x01, 0x02, 0x02, 0x02, 0x02, kind, 0x00};
}

UL AES3ClipContainerLabel() {
  return UL{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x04, 0x00};
}

bool IsPartitionKey(const UL& key) {
  const UL& base = Labels::OpenIncompleteHeader;
  for (int i = 0; i < 13; ++i)
    if (key.bytes[i] != base.bytes[i]) return false;
  return key.bytes[13] >= 0x02 && key.bytes[13] <= 0x04 && key.bytes[14] >= 0x01 && key.bytes[14] <= 0x04 &&
         key.bytes[15] == 0x00;
}

}  // namespace mxflib
