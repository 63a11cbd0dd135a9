// The uncompressed wire format of the video interfaces ('2vuy' and 'v210'
// frames): the frame's lines one after the other (a Quiven4 sends its 486
// lines of a 525-line frame, the 480 picture lines four lines in), cut
// into isochronous packets of at most the format's packet size: two CIP
// header quadlets (SID, DBS 4 quadlets, DBC counting 16-byte data blocks;
// FMT 0x20, FDF 0x80 for 625-line frames, SYT 0xFFFF), then whole data
// blocks of the frame.
#pragma once

#include <cstdint>
#include <vector>

namespace hardware {

class FwVideoLines {
 public:
  static constexpr uint32_t kCipBytes = 8;
  static constexpr uint32_t kDataBlockBytes = 16;

  // The packets of a frame, none longer than `packetBytes`.
  static std::vector<std::vector<uint8_t>> Packets(const std::vector<uint8_t>& frame, uint32_t packetBytes,
                                                   bool line625, uint8_t sourceNode);
};

}  // namespace hardware
