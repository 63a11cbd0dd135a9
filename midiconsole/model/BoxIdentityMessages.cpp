#include "midiconsole/model/BoxIdentityMessages.h"

namespace midimsg {

Bytes IdentityRequest() { return {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}; }

Bytes MmcCommand(uint8_t device, const uint8_t* command, size_t count) {
  Bytes bytes{0xF0, 0x7F, device, 0x06};
  bytes.insert(bytes.end(), command, command + count);
  bytes.push_back(0xF7);
  return bytes;
}

Bytes RequestGSID() { return {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, 0x50, 0xF7}; }

Bytes RequestUniqueID(uint8_t box) { return {0xF0, 0x00, 0x00, 0x33, 0x20, box, 0x02, 0x20, 0x55, 0xF7}; }

Bytes WriteUniqueID(uint8_t box, const uint8_t uniqueID[kUniqueIDLength]) {
  Bytes bytes{0xF0, 0x00, 0x00, 0x33, 0x20, box, 0x02, 0x01, 0x55, 0x01};
  bytes.insert(bytes.end(), uniqueID, uniqueID + kUniqueIDLength);
  bytes.push_back(0xF7);
  return bytes;
}

bool ParseIdentityReply(const uint8_t* bytes, size_t length, IdentityReply* reply) {
  if (!bytes || length != kIdentityReplyLength) return false;
  if (bytes[0] != 0xF0 || bytes[1] != 0x7E || bytes[3] != 0x06 || bytes[4] != 0x02 || bytes[5] != 0x00 ||
      bytes[6] != 0x00 || bytes[7] != 0x33)
    return false;
  if (reply) {
    reply->version[0] = 0;
    reply->version[1] = bytes[12] >> 4;
    reply->version[2] = bytes[12] & 0x0F;
    reply->version[3] = bytes[13];
    reply->networked = (bytes[15] & 0x01) != 0;
  }
  return true;
}

bool IsMakerMessage(const uint8_t* bytes, size_t length) {
  return bytes && length > 5 && bytes[length - 1] == 0xF7 && bytes[0] == 0xF0 && bytes[1] == 0x00 && bytes[2] == 0x00 &&
         bytes[3] == 0x33;
}

bool IsSevenBitSysEx(const uint8_t* bytes, size_t length) {
  for (size_t k = 1; k + 1 < length; ++k)
    if (bytes[k] & 0x80) return false;
  return true;
}

}  // namespace midimsg
