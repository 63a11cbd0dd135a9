#include "midiconsole/model/GSProperty.h"

namespace gsproperty {

Bytes Key(std::initializer_list<uint8_t> bytes) {
  Bytes key(bytes);
  key.push_back(kTerminator);
  return key;
}

bool KeysEqual(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size() || a.empty()) return a.size() == b.size();
  for (size_t k = 0; k + 1 < a.size(); ++k)
    if (a[k] != b[k]) return false;
  return (a.back() & kTerminatorBit) && (b.back() & kTerminatorBit);
}

bool IsSubscriptionKey(const Bytes& key) { return key.size() >= 2 && key[key.size() - 2] == kSubscriptionByte; }

bool IsPackedKey(const Bytes& key) { return !key.empty() && (key.back() & 0x01); }

bool IsSavedKey(const Bytes& key) {
  if (key.size() == 1) return true;
  return !key.empty() && key.back() == kTerminator && !IsSubscriptionKey(key);
}

Bytes Unpack(const uint8_t* in, size_t n) {
  Bytes values;
  if (n == 0) return values;
  const size_t count = n - (n - 1) / 8 - 1;
  auto at = [&](size_t k) -> unsigned { return k < n ? in[k] : 0; };
  for (size_t j = 0; j < count; ++j) {
    const size_t group = j / 7, i = j % 7, base = group * 8;
    values.push_back(static_cast<uint8_t>((at(base + i + 1) << (7 - i)) | (at(base + i) >> i)));
  }
  return values;
}

bool ParseRecord(const uint8_t* bytes, size_t end, size_t* at, GSProperty* property) {
  size_t k = *at;
  Bytes key;
  for (;;) {
    if (k >= end) return false;
    const uint8_t b = bytes[k++];
    key.push_back(b);
    if (b & kTerminatorBit) break;
  }
  if (k >= end) return false;
  const size_t n = bytes[k++];
  if (n > end - k) return false;
  property->value = IsPackedKey(key) ? Unpack(bytes + k, n) : Bytes(bytes + k, bytes + k + n);
  property->key = std::move(key);
  *at = k + n;
  return true;
}

Bytes PropertyWrite(uint8_t box, const GSProperty& property) {
  if (property.key.size() + property.value.size() + kWriteOverhead > kMaxWriteLength) return {};
  Bytes bytes{0xF0, 0x00, 0x00, 0x33, 0x20, box, 0x01, 0x01};
  bytes.insert(bytes.end(), property.key.begin(), property.key.end());
  bytes.push_back(static_cast<uint8_t>(property.value.size()));
  bytes.insert(bytes.end(), property.value.begin(), property.value.end());
  for (size_t k = 1; k < bytes.size(); ++k)
    if (bytes[k] & 0x80) return {};
  bytes.push_back(0xF7);
  return bytes;
}

}  // namespace gsproperty
