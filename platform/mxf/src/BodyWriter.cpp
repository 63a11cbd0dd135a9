#include "platform/mxf/BodyWriter.h"

#include "platform/mxf/IndexTable.h"
#include "platform/mxf/Report.h"

namespace mxflib {
namespace {

Bytes CBRSegment(const BodyStream& stream, Length duration) {
  IndexTable table;
  table.IndexSID = stream.GetIndexSID();
  table.BodySID = stream.GetBodySID();
  table.EditRate = stream.empty() ? Rational{} : stream.front()->GetEditRate();
  table.EditUnitByteCount = stream.GetEditUnitByteCount();
  return table.WriteSegment(0, duration);
}

}  // namespace

void BodyWriter::SetKAG(uint32_t kag) {
  if (kag != KAG && !StreamList.empty()) warning("KAG size changed after adding streams - CBR indexing may be incorrect\n");
  KAG = kag;
}

bool BodyWriter::AddStream(const BodyStreamPtr& stream, Length stopAfter) {
  if (!stream) return false;
  for (const StreamInfo& info : StreamList) {
    if (info.Stream->GetBodySID() == stream->GetBodySID()) {
      error("Tried to add a second stream with BodySID %u to a BodyWriter\n", unsigned(stream->GetBodySID()));
      return false;
    }
  }
  StreamList.push_back(StreamInfo{true, stream, stopAfter});
  stream->SetKAG(KAG);
  stream->SetWriter(std::make_shared<GCWriter>(File, stream->GetBodySID()));
  return true;
}

void BodyWriter::WriteHeader(bool isClosed, bool isComplete) {
  if (State != BodyStateStart) {
    error("BodyWriter::WriteHeader called when the header has already been written\n");
    return;
  }
  if (!BasePartition) BasePartition = std::make_shared<Partition>(Labels::OpenIncompleteHeader);
  static const UL* const kHeaderKeys[2][2] = {{&Labels::OpenIncompleteHeader, &Labels::OpenCompleteHeader},
                                              {&Labels::ClosedIncompleteHeader, &Labels::ClosedCompleteHeader}};
  BasePartition->ChangeType(*kHeaderKeys[isClosed][isComplete]);
  BasePartition->KAGSize = KAG;
  PendingHeader = true;
  PendingMetadata = true;
  PartitionWritePending = true;
  PendingIndex.clear();
  State = BodyStateHeader;

  CurrentStream = StreamList.begin();
  while (CurrentStream != StreamList.end() && !CurrentStream->Active) ++CurrentStream;
  if (CurrentStream != StreamList.end()) {
    BodyStream& stream = *CurrentStream->Stream;
    CurrentBodySID = stream.GetBodySID();
    if (stream.GetState() == BodyStream::BodyStreamStart) stream.GetNextState();
    if (stream.GetState() == BodyStream::BodyStreamHeadIndex) {
      if (IndexSharesWithMetadata && stream.GetEditUnitByteCount()) {
        PendingIndex = CBRSegment(stream, 0);
        BasePartition->IndexSID = stream.GetIndexSID();
      }
      stream.GetNextState();
    }
  }
  BasePartition->BodySID = EssenceSharesWithMetadata ? CurrentBodySID : 0;
  BasePartition->BodyOffset = 0;
  State = BodyStateBody;
}

void BodyWriter::WritePartition() {
  if (!File || !BasePartition) return;
  File->WritePartition(BasePartition, PendingMetadata, PendingIndex.empty() ? nullptr : &PendingIndex, ForceBER4);
  PendingIndex.clear();
  PendingHeader = false;
  PendingMetadata = false;
  PartitionWritePending = false;
}

void BodyWriter::MoveToNextStream() {
  if (CurrentStream != StreamList.end()) ++CurrentStream;
  while (CurrentStream != StreamList.end() && !CurrentStream->Active) ++CurrentStream;
  if (CurrentStream == StreamList.end()) {
    CurrentBodySID = 0;
    State = BodyStateFooter;
  } else {
    CurrentBodySID = CurrentStream->Stream->GetBodySID();
  }
}

void BodyWriter::WriteFooter(bool writeMetadata, bool isFinal) {
  if (State != BodyStateFooter) {
    error("BodyWriter::WriteFooter called when not ready to write a footer\n");
    return;
  }
  if (!BasePartition) BasePartition = std::make_shared<Partition>(Labels::ClosedCompleteFooter);
  BasePartition->ChangeType(isFinal ? Labels::ClosedCompleteFooter : Labels::ClosedIncompleteFooter);
  BasePartition->BodySID = 0;
  BasePartition->BodyOffset = 0;
  BasePartition->IndexSID = 0;
  Bytes index;
  for (StreamInfo& info : StreamList) {
    BodyStream& stream = *info.Stream;
    if (stream.GetState() == BodyStream::BodyStreamFootIndex) {
      if (stream.GetEditUnitByteCount()) {
        Bytes segment = CBRSegment(stream, stream.GetWrittenEditUnits());
        index.insert(index.end(), segment.begin(), segment.end());
        BasePartition->IndexSID = stream.GetIndexSID();
      }
      stream.GetNextState();
    }
  }
  if (File) {
    File->WritePartition(BasePartition, writeMetadata, index.empty() ? nullptr : &index, ForceBER4);
    if (isFinal) File->WriteRIP();
  }
  State = BodyStateDone;
}

}  // namespace mxflib
