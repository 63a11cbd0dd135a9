// Writes a firmware image into a USB interface's flash through its service
// client. The image is 65536 bytes of big-endian quadlets; the word at
// byte 0x2000 is its version (0x100000 to 0x1FFFFF) and the quadlet at
// 0x2004 receives the interface's serial. Image quadlet i goes to
// 0x50000000 + 4i while register 0xB1C holds 0x10000 (update mode).
//
// Every write is checked and the image is read back and compared before
// the serial is written; update mode is always left before returning, and
// any failure answers 2.
#pragma once

#include <cstdint>

#include "mixer/Source/Device/usb/PennaplexServiceClient.h"

constexpr uint32_t kFirmwareImageBytes = 65536;
constexpr uint32_t kFirmwareVersionOffset = 0x2000;
constexpr uint32_t kFirmwareSerialOffset = 0x2004;
constexpr uint32_t kFlashBase = 0x50000000;
constexpr uint32_t kUpdateModeRegister = 0xB1C;
constexpr uint32_t kUpdateModeOn = 0x10000;

// The running firmware's version (quadlet 0) when it is a valid one, else
// (or without a client, or on failure) 0.
uint32_t ReadCurrentFirmwareVersion(PennaplexServiceClient* client);
// 0 written, 1 the image or client refused (nothing written), 2 the
// interface failed. A serial of 0 is read from quadlet 4 first.
int WriteFirmwareImage(PennaplexServiceClient* client, const uint8_t* image, uint32_t length, uint32_t serial,
                       const PennaplexServiceClient::FirmwareProgress& progress = {});
// Writes a byte image (at most 65536 bytes, the last quadlet padded with
// 0xFF) and answers the bytes written, in whole quadlets: 4 x the quadlets
// when every write succeeded, fewer when one failed, 0 when refused.
uint32_t WriteFirmwareBytes(const uint8_t* bytes, uint32_t length, PennaplexServiceClient* client,
                            const PennaplexServiceClient::FirmwareProgress& progress = {});
// Writes quadlets to the flash in blocks of eight, the last ones singly,
// reporting rising percentages that end with 100; answers the quadlets
// written before the first failed write (count when all succeeded).
uint32_t WriteFirmwareWords(const uint32_t* words, uint32_t count, PennaplexServiceClient* client,
                            const PennaplexServiceClient::FirmwareProgress& progress = {});
