// An index table (SMPTE 377M) of constant-size edit units: one segment
// with its edit unit byte count, edit rate, start and duration.
#pragma once

#include "platform/mxf/Klv.h"

namespace mxflib {

class IndexTable {
 public:
  uint32_t IndexSID = 0;
  uint32_t BodySID = 0;
  Rational EditRate;
  uint32_t EditUnitByteCount = 0;

  // One CBR index table segment (a KLV item with a new instance ID);
  // duration 0 covers the whole container.
  Bytes WriteSegment(Position start, Length duration) const;

  // The fields of a segment read back; false when the item is not one.
  struct SegmentFields {
    Rational EditRate;
    Position StartPosition = 0;
    Length Duration = 0;
    uint32_t EditUnitByteCount = 0;
    uint32_t IndexSID = 0;
    uint32_t BodySID = 0;
  };
  static bool ParseSegment(const uint8_t* data, size_t size, SegmentFields& fields);
};
using IndexTablePtr = SmartPtr<IndexTable>;

}  // namespace mxflib
