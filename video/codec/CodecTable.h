// What the codec's three client classes read from a format and its flags:
// the codec type of a four-character code, the decoder's output mode of a
// Decompressor's flags, and the encoder's source kind and search of a
// Compressor's flags. Codes are 32-bit values whose first character is the
// most significant byte.
#pragma once

#include <cstdint>

#include "video/codec/DVFormats.h"

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

constexpr uint32_t kFourCC2vuy = FourCC('2', 'v', 'u', 'y');
constexpr uint32_t kFourCCV210 = FourCC('v', '2', '1', '0');

// The codec type of a DV family code ('FRL0', 'FRM0', 'FR10' and 'FRPr'
// are type 7 when the picture is exactly 720 lines high, else 8), or -1
// for the uncompressed codes and any code outside the table.
DVCodecType CodecTypeOfFourCC(uint32_t code, int height);

// Decompressor flags: 0x01 bottom-up, 0x02 one field with line doubling,
// 0x04 '2vuy' output, 0x08 'v210' output unless 0x04 is set.
constexpr uint32_t kDecompressBottomUp = 0x01;
constexpr uint32_t kDecompressSingleField = 0x02;
// 1 for 0x04, else 2 for 0x08, else 0 (32-bit pixels).
int32_t DecoderOutputMode(uint32_t flags);

// Compressor flags: 0x01 bottom-up; 0x02 reaches the encoder inverted (set:
// the simple search); the source kind is 4 for 0x20, 3 for 0x10, 2 for
// 0x08, 1 for 0x04, else 0.
constexpr uint32_t kCompressBottomUp = 0x01;
int32_t CompressorSourceKind(uint32_t flags);
int32_t CompressorToleranceSearch(uint32_t flags);
