// One essence container of a body: its essence sources, BodySID and
// IndexSID, wrapping, the index tables asked for, the GC writer that
// writes it and where it stands in its life (start, header index, body,
// footer index, done).
#pragma once

#include <list>

#include "platform/mxf/GCWriter.h"

namespace mxflib {

class BodyStream : public std::list<EssenceSourcePtr> {
 public:
  enum StateType {
    BodyStreamStart,
    BodyStreamHeadIndex,
    BodyStreamPreBodyIndex,
    BodyStreamBodyWithIndex,
    BodyStreamBodyNoIndex,
    BodyStreamPostBodyIndex,
    BodyStreamFootIndex,
    BodyStreamDone,
  };
  // Index tables asked for; flags.
  enum IndexType {
    StreamIndexNone = 0,
    StreamIndexFullFooter = 1,
    StreamIndexSparseFooter = 2,
    StreamIndexSprinkled = 4,
    StreamIndexCBRHeader = 16,
    StreamIndexCBRHeaderIsolated = 32,
    StreamIndexCBRFooter = 64,
    StreamIndexCBRBody = 128,
  };
  enum WrapType { StreamWrapOther, StreamWrapFrame, StreamWrapClip };

  BodyStream(uint32_t bodySID, const EssenceSourcePtr& source);

  uint32_t GetBodySID() const { return fBodySID; }
  void SetIndexSID(uint32_t indexSID) { fIndexSID = indexSID; }
  uint32_t GetIndexSID() const { return fIndexSID; }
  void SetWrapType(WrapType type) { fWrapType = type; }
  WrapType GetWrapType() const { return fWrapType; }
  void SetIndexType(int type) { fIndexType = type; }
  int GetIndexType() const { return fIndexType; }
  StateType GetState() const { return fState; }
  void SetState(StateType state) { fState = state; }
  // Moves to the next state from what is asked for and what is done, and
  // returns it.
  StateType GetNextState();
  void SetEndOfStream(bool end = true) { fEndOfStream = end; }
  bool GetEndOfStream() const { return fEndOfStream; }
  void SetKAG(uint32_t kag) { fKAG = kag; }
  uint32_t GetKAG() const { return fKAG; }
  void SetForceBER4(bool force) { fForceBER4 = force; }

  // Gives the stream its GC writer and registers its essence element with
  // it: this fixes the element's key and track number.
  void SetWriter(const GCWriterPtr& writer);
  const GCWriterPtr& GetWriter() const { return fWriter; }
  uint32_t GetTrackNumber() const { return fTrackNumber; }

  // The constant bytes per edit unit of the first source (0: variable).
  uint32_t GetEditUnitByteCount() const;
  // Whole edit units written so far (value bytes of the clip-wrapped item
  // over the constant edit unit size).
  Length GetWrittenEditUnits() const;

 private:
  uint32_t fBodySID;
  uint32_t fIndexSID = 0;
  WrapType fWrapType = StreamWrapOther;
  int fIndexType = StreamIndexNone;
  StateType fState = BodyStreamStart;
  bool fEndOfStream = false;
  uint32_t fKAG = 1;
  bool fForceBER4 = false;
  GCWriterPtr fWriter;
  uint32_t fTrackNumber = 0;
};
using BodyStreamPtr = SmartPtr<BodyStream>;

}  // namespace mxflib
