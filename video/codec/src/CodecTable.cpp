#include "video/codec/CodecTable.h"

DVCodecType CodecTypeOfFourCC(uint32_t code, int height) {
  switch (code) {
    case FourCC('d', 'v', 'h', 'p'): return 0;
    case FourCC('d', 'v', 'h', '5'):
    case FourCC('d', 'v', 'h', '2'): return 1;
    case FourCC('d', 'v', 'h', '6'):
    case FourCC('d', 'v', 'h', '3'): return 2;
    case FourCC('d', 'v', '5', 'n'): return 3;
    case FourCC('d', 'v', '5', 'p'): return 4;
    case FourCC('d', 'v', 'c', ' '): return 5;
    case FourCC('d', 'v', 'p', 'p'): return 6;
    case FourCC('F', 'R', 'L', '0'):
    case FourCC('F', 'R', 'M', '0'):
    case FourCC('F', 'R', '1', '0'):
    case FourCC('F', 'R', 'P', 'r'): return height == 720 ? 7 : 8;
    case FourCC('d', 'v', 'h', 'q'): return 9;
    default: return -1;
  }
}

int32_t DecoderOutputMode(uint32_t flags) { return (flags & 0x04) ? 1 : ((flags & 0x08) ? 2 : 0); }

int32_t CompressorSourceKind(uint32_t flags) {
  if (flags & 0x20) return 4;
  if (flags & 0x10) return 3;
  if (flags & 0x08) return 2;
  if (flags & 0x04) return 1;
  return 0;
}

int32_t CompressorToleranceSearch(uint32_t flags) { return (flags & 0x02) ? 0 : 1; }
