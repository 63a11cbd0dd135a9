// A source of essence data for the body writer: the data it hands, its
// edit rate and position, its generic-container types and the BER length
// size its KLV items want.
#pragma once

#include "platform/mxf/Types.h"

namespace mxflib {

class EssenceSource {
 public:
  virtual ~EssenceSource() = default;

  // Bytes available for the next GetEssenceData (0: unknown or none).
  virtual size_t GetEssenceDataSize() = 0;
  // The next data, or null when there is none.
  virtual DataChunkPtr GetEssenceData(size_t size = 0, size_t maxSize = 0) = 0;
  // Whether the last data ended a wrapping item.
  virtual bool EndOfItem() = 0;
  // Whether all data has been handed.
  virtual bool EndOfData() = 0;
  virtual uint8_t GetGCEssenceType() = 0;
  virtual uint8_t GetGCElementType() = 0;
  virtual Rational GetEditRate() = 0;
  virtual Position GetCurrentPosition() = 0;
  // The size of the BER lengths of this source's KLV items (0: the
  // writer's choice).
  virtual int GetBERSize() { return 0; }
  virtual bool CanIndex() { return false; }
  virtual uint32_t GetBytesPerEditUnit(uint32_t kagSize = 1) {
    (void)kagSize;
    return 0;
  }

  // The GC writer's stream this source's data goes to.
  uint32_t GetStreamID() const { return fStreamID; }
  void SetStreamID(uint32_t id) { fStreamID = id; }

 private:
  uint32_t fStreamID = 0;
};
using EssenceSourcePtr = SmartPtr<EssenceSource>;

}  // namespace mxflib
