#include "framework/core/UniqueID.h"

#include <cstdio>
#include <cstring>

#include "framework/core/UString.h"
#include "platform/win32/rpc.h"

namespace Orvanta {

bool EqualBytes(const uint8_t* first, const uint8_t* end, const uint8_t* other) {
  if (first == end) return true;
  return std::memcmp(first, other, static_cast<size_t>(end - first)) == 0;
}

UniqueID::UniqueID(const uint8_t (&bytes)[kSize]) { std::memcpy(fBytes, bytes, kSize); }

UniqueID UniqueID::Generate() {
  UUID uuid{};
  // A sequential UUID also serves when the machine has no network address
  // (RPC_S_UUID_LOCAL_ONLY): it is unique on this machine, which is all an
  // identifier of stored configurations needs.
  (void)UuidCreateSequential(&uuid);
  UniqueID id;
  uint8_t* b = id.fBytes;
  b[0] = static_cast<uint8_t>(uuid.Data1 >> 24);
  b[1] = static_cast<uint8_t>(uuid.Data1 >> 16);
  b[2] = static_cast<uint8_t>(uuid.Data1 >> 8);
  b[3] = static_cast<uint8_t>(uuid.Data1);
  b[4] = static_cast<uint8_t>(uuid.Data2 >> 8);
  b[5] = static_cast<uint8_t>(uuid.Data2);
  b[6] = static_cast<uint8_t>(uuid.Data3 >> 8);
  b[7] = static_cast<uint8_t>(uuid.Data3);
  std::memcpy(b + 8, uuid.Data4, 8);
  return id;
}

UString UniqueID::ToString() const {
  char text[kSize * 3 + 1];
  for (size_t i = 0; i < kSize; ++i) std::snprintf(text + i * 3, sizeof text - i * 3, "%02X-", fBytes[i]);
  return BytesToUString(text, kTextLength, UString::kASCII);
}

namespace {

int HexDigit(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  return -1;
}

}  // namespace

bool UniqueID::FromString(const UString& text, UniqueID& out) {
  uint8_t bytes[kSize] = {};
  size_t filled = 0;
  const size_t length = text.Length();
  if (length >= 32 && length <= 64) {
    for (size_t i = 1; i < length && filled < kSize;) {
      int high = HexDigit(text[i - 1]);
      if (high < 0) {
        ++i;
        continue;
      }
      int low = HexDigit(text[i]);
      if (low < 0) break;
      bytes[filled++] = static_cast<uint8_t>((high << 4) | low);
      i += 2;
    }
  }
  if (filled < kSize) {
    out = UniqueID();
    return false;
  }
  std::memcpy(out.fBytes, bytes, kSize);
  return true;
}

bool UniqueID::IsNull() const {
  for (uint8_t b : fBytes)
    if (b) return false;
  return true;
}

bool UniqueID::operator<(const UniqueID& other) const { return std::memcmp(fBytes, other.fBytes, kSize) < 0; }

}  // namespace Orvanta
