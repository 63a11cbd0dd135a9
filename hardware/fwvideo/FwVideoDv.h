// The DV wire format of the video interfaces. A DIF frame is whole DIF
// sequences of 150 blocks of 80 bytes (header, two subcode, three VAUX,
// then nine groups of one audio and fifteen video blocks), channel after
// channel. The unit carries only the video blocks: its frame is the 135
// video blocks of each sequence in that order, channel after channel, for
// the high-definition kinds too (the unit keeps the channels apart and
// never interleaves their blocks). On the bus the frame goes out in
// CIP-headed packets: two header quadlets (SID, DBS 20 quadlets = one DIF
// block, DBC counting blocks; FMT 0 for DV, FDF with the 50-Hz bit 0x80
// and the signal type in bits 2-6, SYT 0xFFFF), then whole DIF blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hardware {

struct DvKind {
  uint32_t sequences = 10;  // DIF sequences a channel carries
  uint32_t slots = 10;      // sequence places a channel takes in the DIF frame
  uint32_t channels = 1;
  bool fiftyHz = false;
  uint8_t signalType = 0;
};

class FwVideoDv {
 public:
  static constexpr uint32_t kBlockBytes = 80;
  static constexpr uint32_t kSequenceBytes = 150 * kBlockBytes;
  static constexpr uint32_t kCipBytes = 8;

  // The kind of a DV FourCC ('dvc ', 'dvpp', 'dv5n', 'dv5p', 'dvh2',
  // 'dvh3', 'dvh5', 'dvh6', 'dvhp', 'dvhq'); 'dvc ' for any other.
  static DvKind KindOf(uint32_t code);
  // The FourCC of the DIF frame at `dif`: the header block's DSF bit (byte
  // 3, bit 7) tells 50 Hz from 60 Hz, and the signal type of the first
  // VAUX source pack (pack header 0x60, signal type in bits 0-4 of its
  // fourth byte) SD DV (0), DVCPRO50 (4), DVCPRO HD 1080 (0x14) and 720p
  // (0x18); 'dvc ' or 'dvpp' when no such pack says otherwise.
  static uint32_t CodeOfDifFrame(const uint8_t* dif, size_t bytes);
  // The bytes of a DIF frame of the kind.
  static uint32_t DifFrameBytes(const DvKind& kind) { return kind.channels * kind.slots * kSequenceBytes; }
  // The unit's frame of a DIF frame (empty when the DIF frame is short).
  static std::vector<uint8_t> DeviceFrame(const uint8_t* dif, uint32_t bytes, const DvKind& kind);
  // The packets of a unit frame, none longer than `packetBytes`; the data
  // block counter starts at `dbc`.
  static std::vector<std::vector<uint8_t>> Packets(const std::vector<uint8_t>& frame, const DvKind& kind,
                                                   uint32_t packetBytes, uint8_t sourceNode, uint8_t dbc = 0);
};

}  // namespace hardware
