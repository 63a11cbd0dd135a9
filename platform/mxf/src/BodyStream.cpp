#include "platform/mxf/BodyStream.h"

namespace mxflib {

BodyStream::BodyStream(uint32_t bodySID, const EssenceSourcePtr& source) : fBodySID(bodySID) {
  if (source) push_back(source);
}

BodyStream::StateType BodyStream::GetNextState() {
  const int headerIndex = StreamIndexCBRHeader | StreamIndexCBRHeaderIsolated;
  const int footerIndex = StreamIndexFullFooter | StreamIndexSparseFooter | StreamIndexCBRFooter;
  const int bodyIndex = StreamIndexSprinkled | StreamIndexCBRBody;
  switch (fState) {
    case BodyStreamStart:
      fState = (fIndexType & headerIndex) ? BodyStreamHeadIndex
               : (fIndexType & bodyIndex) ? BodyStreamBodyWithIndex
                                          : BodyStreamBodyNoIndex;
      break;
    case BodyStreamHeadIndex:
    case BodyStreamPreBodyIndex:
      fState = (fIndexType & bodyIndex) ? BodyStreamBodyWithIndex : BodyStreamBodyNoIndex;
      break;
    case BodyStreamBodyWithIndex:
    case BodyStreamBodyNoIndex:
      if (fEndOfStream) {
        if (fState == BodyStreamBodyWithIndex && (fIndexType & StreamIndexSprinkled))
          fState = BodyStreamPostBodyIndex;
        else
          fState = (fIndexType & footerIndex) ? BodyStreamFootIndex : BodyStreamDone;
      }
      break;
    case BodyStreamPostBodyIndex:
      fState = (fIndexType & footerIndex) ? BodyStreamFootIndex : BodyStreamDone;
      break;
    case BodyStreamFootIndex:
      fState = BodyStreamDone;
      break;
    case BodyStreamDone:
      break;
  }
  return fState;
}

void BodyStream::SetWriter(const GCWriterPtr& writer) {
  fWriter = writer;
  if (!writer || empty()) return;
  const EssenceSourcePtr& source = front();
  uint32_t id = writer->AddEssenceElement(source->GetGCEssenceType(), source->GetGCElementType());
  source->SetStreamID(id);
  fTrackNumber = writer->GetTrackNumber(id);
}

uint32_t BodyStream::GetEditUnitByteCount() const {
  return empty() ? 0 : front()->GetBytesPerEditUnit(fKAG);
}

Length BodyStream::GetWrittenEditUnits() const {
  uint32_t unit = GetEditUnitByteCount();
  if (!fWriter || unit == 0 || empty()) return 0;
  uint64_t offset = fWriter->GetStreamOffset();
  // A clip-wrapped container starts with the item's key and length.
  uint64_t head = 0;
  if (fWrapType == StreamWrapClip) {
    int berSize = front()->GetBERSize();
    head = 16 + uint64_t(berSize > 0 ? berSize : 8);
  }
  return offset > head ? Length((offset - head) / unit) : 0;
}

}  // namespace mxflib
