#include "drivers/video/pci/SerialReceiveRing.h"

#include <algorithm>
#include <cstring>

namespace pcivideo {

// No message ever wraps: one that does not fit behind the others moves the
// unread bytes to the front first, and only when the unread bytes leave no
// room for it are they given up (they are older than the reply that now
// matters).
void SerialReceiveRing::Start(uint8_t kind, uint32_t stamp, uint32_t dataBytes) {
  const uint32_t need = kHeaderBytes + dataBytes;
  if (fWrite + need > kBytes && fRead > 0) {
    std::memmove(fData, fData + fRead, fWrite - fRead);
    fWrite -= fRead;
    fReadable -= fRead;
    fRead = 0;
  }
  if (fWrite - fRead + need > kBytes - 1) fWrite = fReadable = fRead = 0;
  uint8_t header[kHeaderBytes] = {'Z', 'A', 'R', 'N', '4', '2', '2', kind};
  std::memcpy(header + 8, &stamp, 4);
  Put(header, kHeaderBytes);
}

void SerialReceiveRing::Put(const uint8_t* bytes, uint32_t n) {
  n = std::min(n, kBytes - fWrite);
  std::memcpy(fData + fWrite, bytes, n);
  fWrite += n;
}

void SerialReceiveRing::Append(uint8_t kind, const uint8_t payload[8], uint32_t stamp) {
  if (kind == 2) {
    // A timecode reads as the deck's reply carrying it.
    fInProgress = false;
    fWrite = fReadable;
    uint8_t reply[7] = {0x74, 0x04, payload[3], payload[2], payload[1], payload[0], 0};
    uint8_t sum = 0;
    for (int i = 0; i < 6; ++i) sum = static_cast<uint8_t>(sum + reply[i]);
    reply[6] = sum;
    Start(2, stamp, 7);
    Put(reply, 7);
    fReadable = fWrite;
    return;
  }
  if (kind != 1) return;
  const uint32_t count = std::min<uint32_t>(payload[0], 7);
  if (!fInProgress) {
    uint32_t total = count;
    if (count == 7) total = std::max<uint32_t>(7, (payload[1] & 0x0F) + 3u);
    Start(1, stamp, total);
    Put(payload + 1, count);
    fExpected = total - count;
    fInProgress = fExpected > 0;
  } else {
    const uint32_t n = std::min(count, fExpected);
    Put(payload + 1, n);
    fExpected -= n;
    fInProgress = fExpected > 0;
  }
  if (!fInProgress) fReadable = fWrite;
}

void SerialReceiveRing::EndMessage() {
  if (!fInProgress) return;
  fInProgress = false;
  fExpected = 0;
  fReadable = fWrite;
}

uint32_t SerialReceiveRing::Read(uint8_t* out, uint32_t capacity) {
  const uint32_t n = std::min(capacity, fReadable - fRead);
  std::memcpy(out, fData + fRead, n);
  fRead += n;
  if (fRead == fWrite) fRead = fReadable = fWrite = 0;
  return n;
}

}  // namespace pcivideo
