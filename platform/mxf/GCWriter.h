// The generic-container writer (SMPTE 379M) of one essence container: it
// registers essence elements (their keys and track numbers), queues KLV
// blocks in write order and writes them to its file, counting the
// container's bytes as its stream offset.
#pragma once

#include <map>
#include <vector>

#include "platform/mxf/EssenceSource.h"
#include "platform/mxf/IndexManager.h"
#include "platform/mxf/MXFFile.h"

namespace mxflib {

class GCWriter {
 public:
  GCWriter(MXFFilePtr file, uint32_t bodySID = 0, int indexBase = 0);
  virtual ~GCWriter() = default;
  GCWriter(const GCWriter&) = delete;
  GCWriter& operator=(const GCWriter&) = delete;

  void SetKAG(uint32_t kagSize, bool forceBER4 = false) {
    KAGSize = kagSize;
    ForceFillerBER4 = forceBER4;
  }
  uint32_t GetKAG() const { return KAGSize; }
  uint32_t GetBodySID() const { return BodySID; }

  // Registers an element of the given item and element types and returns
  // its stream ID; the element count byte of every element of that item
  // type follows the count registered.
  uint32_t AddEssenceElement(uint8_t essenceType, uint8_t elementType);
  // Bytes 12 to 15 of the element's key, as the track's TrackNumber.
  uint32_t GetTrackNumber(uint32_t streamID) const;
  UL GetElementKey(uint32_t streamID) const;

  // Queues the next item of a stream: with fastClipWrap only its key is
  // queued and the value is written by the caller; else key, length (of
  // the source's BER size) and the source's next data.
  void AddEssenceData(uint32_t streamID, const EssenceSourcePtr& source, bool fastClipWrap = false);
  // Queues a complete item of the given data.
  void AddEssenceData(uint32_t streamID, const DataChunk& data);
  // Writes every queued block in order and empties the queue.
  void Flush();

  uint64_t GetStreamOffset() const { return StreamOffset; }

 protected:
  struct WriteBlock {
    uint64_t Size = 0;
    std::vector<uint8_t> Buffer;
    EssenceSourcePtr Source;
    int LenSize = 0;
    IndexManagerPtr IndexMan;
    bool FastClipWrap = false;
  };

  MXFFilePtr LinkedFile;
  uint32_t BodySID;
  int IndexBase;
  uint32_t KAGSize = 1;
  bool ForceFillerBER4 = false;
  uint64_t StreamOffset = 0;
  std::map<uint64_t, WriteBlock> WriteQueue;  // write order -> block
  uint64_t NextWriteOrder = 0;

 private:
  struct Element {
    uint8_t Type;
    uint8_t ElementType;
    uint8_t Number;
  };
  std::vector<Element> fElements;
};
using GCWriterPtr = SmartPtr<GCWriter>;

}  // namespace mxflib
