#include "mixer/Source/Device/usb/PennaplexFirmwareWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kSerialQuadlet = 4;
constexpr uint32_t kVersionQuadlet = 0;
constexpr uint32_t kBlockWrite = 3;
constexpr uint32_t kBlock = PennaplexServiceClient::kBlockWords;

uint32_t BigEndianWord(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
         static_cast<uint32_t>(at[2]) << 8 | at[3];
}

bool IsValidVersion(uint32_t version) { return (version & 0xFF000000u) == 0 && (version & 0xFFF00000u) == 0x100000u; }

// The flash holds the image's words.
bool Verify(PennaplexServiceClient* client, const std::vector<uint32_t>& words) {
  const uint32_t count = static_cast<uint32_t>(words.size());
  uint32_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    uint32_t read[kBlock];
    if (!client->ReadQuadlets(0, kFlashBase + 4 * i, 1, kBlock, read)) return false;
    for (uint32_t k = 0; k < kBlock; ++k)
      if (read[k] != words[i + k]) return false;
  }
  for (; i < count; ++i) {
    uint32_t value = 0;
    if (!client->ReadQuadlet(kFlashBase + 4 * i, &value) || value != words[i]) return false;
  }
  return true;
}

std::vector<uint32_t> HostWords(const uint8_t* bytes, uint32_t length) {
  const uint32_t n = (length + 3) / 4;
  std::vector<uint8_t> padded(4 * static_cast<size_t>(n), 0xFF);
  std::copy(bytes, bytes + length, padded.begin());
  std::vector<uint32_t> words(n);
  for (uint32_t k = 0; k < n; ++k) words[k] = BigEndianWord(&padded[4 * k]);
  return words;
}

}  // namespace

uint32_t ReadCurrentFirmwareVersion(PennaplexServiceClient* client) {
  uint32_t version = 0;
  if (!client || !client->ReadQuadlet(kVersionQuadlet, &version)) return 0;
  return version < 0x1000000u && version >= 0x100000u && version <= 0x1FFFFFu ? version : 0;
}

uint32_t WriteFirmwareWords(const uint32_t* words, uint32_t count, PennaplexServiceClient* client,
                            const PennaplexServiceClient::FirmwareProgress& progress) {
  if (!words || count == 0) return 0;
  const uint32_t step = count / 100;
  uint32_t next = step;
  uint32_t i = 0;
  auto report = [&](uint32_t percent) {
    if (progress) progress(percent);
  };
  if (count >= kBlock + 1) {
    while (i < count - kBlock) {
      uint32_t request[3 + kBlock] = {kFlashBase + 4 * i, 1, kBlock};
      std::copy(words + i, words + i + kBlock, request + 3);
      uint32_t status = 1;
      if (!client || !client->IsOpen() ||
          !client->CallMethod(kBlockWrite, request, sizeof request, &status, sizeof status) || status != 0)
        return i;
      i += kBlock;
      if (i >= next) {
        next += step;
        report(static_cast<uint32_t>(std::lround(i * 100.0 / count)));
      }
    }
  }
  for (; i < count; ++i)
    if (!client || !client->WriteQuadlet(kFlashBase + 4 * i, words[i])) return i;
  report(100);
  return count;
}

uint32_t WriteFirmwareBytes(const uint8_t* bytes, uint32_t length, PennaplexServiceClient* client,
                            const PennaplexServiceClient::FirmwareProgress& progress) {
  if (!bytes || length > kFirmwareImageBytes) return 0;
  const std::vector<uint32_t> words = HostWords(bytes, length);
  const uint32_t written = WriteFirmwareWords(words.data(), static_cast<uint32_t>(words.size()), client, progress);
  return 4 * written;
}

int WriteFirmwareImage(PennaplexServiceClient* client, const uint8_t* image, uint32_t length, uint32_t serial,
                       const PennaplexServiceClient::FirmwareProgress& progress) {
  if (!client || !image || length != kFirmwareImageBytes) return 1;
  const uint32_t version = BigEndianWord(image + kFirmwareVersionOffset);
  if (!IsValidVersion(version)) return 1;
  if (serial == 0 && !client->ReadQuadlet(kSerialQuadlet, &serial)) return 2;
  std::printf("Writing firmware version %08x, current %08x, serial number %d\n", version,
              ReadCurrentFirmwareVersion(client), static_cast<int>(serial));
  bool ok = client->WriteQuadlet(kUpdateModeRegister, kUpdateModeOn);
  if (ok) ok = WriteFirmwareBytes(image, kFirmwareImageBytes, client, progress) == kFirmwareImageBytes;
  if (ok) ok = Verify(client, HostWords(image, kFirmwareImageBytes));
  if (ok) ok = client->WriteQuadlet(kFlashBase + kFirmwareSerialOffset, serial);
  // Update mode is left whatever happened, so a failed update does not
  // leave the interface waiting for an image.
  const bool left = client->WriteQuadlet(kUpdateModeRegister, 0);
  return ok && left ? 0 : 2;
}
