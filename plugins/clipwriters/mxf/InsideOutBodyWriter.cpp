#include "plugins/clipwriters/mxf/InsideOutBodyWriter.h"

#include "platform/mxf/Report.h"
#include "plugins/clipwriters/mxf/InsideOutGCWriter.h"

using namespace mxflib;

InsideOutBodyWriter::~InsideOutBodyWriter() = default;

void InsideOutBodyWriter::AddStream(const BodyStreamPtr& stream) {
  if (fInsideOutGCWriter) error("Assertion failed: !fInsideOutGCWriter\n");
  if (!stream) return;
  StreamList.push_back(StreamInfo{true, stream, 0});
  stream->SetKAG(KAG);
  auto writer = std::make_shared<InsideOutGCWriter>(File, stream->GetBodySID());
  fInsideOutGCWriter = writer.get();
  if (stream->GetWriter()) error("Assertion failed: !Stream->GetWriter()\n");
  stream->SetWriter(writer);
}

void InsideOutBodyWriter::StartEssence() {
  BodyStreamPtr stream = CurrentStream != StreamList.end() ? CurrentStream->Stream : nullptr;
  if (State != BodyStateBody) error("Assertion failed: State == BodyStateBody\n");
  if (!CurrentBodySID) error("Assertion failed: CurrentBodySID\n");
  if (stream) {
    if (stream->GetWrapType() != BodyStream::StreamWrapClip)
      error("Assertion failed: Stream->GetWrapType() == BodyStream::StreamWrapClip\n");
    if (stream->GetState() == BodyStream::BodyStreamStart) stream->GetNextState();
    if (stream->GetState() != BodyStream::BodyStreamBodyNoIndex)
      error("Assertion failed: Stream->GetState() == BodyStream::BodyStreamBodyNoIndex\n");
  }
  if (EssenceSharesWithMetadata) error("Assertion failed: !EssenceSharesWithMetadata\n");
  if (PartitionDone) error("Assertion failed: !PartitionDone\n");
  if (!PartitionWritePending) error("Assertion failed: PartitionWritePending\n");
  if (!(PendingHeader || PendingMetadata)) error("Assertion failed: PendingHeader || PendingMetadata\n");
  // Nothing may be written through a missing GC writer or for a missing
  // stream.
  if (!fInsideOutGCWriter || !stream) {
    error("Assertion failed: fInsideOutGCWriter\n");
    return;
  }

  // The header partition: pack, primer, metadata and its CBR index.
  WritePartition();

  // The same pack becomes the body partition that the essence follows.
  BasePartition->ChangeType(Labels::ClosedCompleteBody);
  PartitionWritePending = true;
  BasePartition->BodySID = CurrentBodySID;
  BasePartition->BodyOffset = fInsideOutGCWriter->GetStreamOffset();
  BasePartition->IndexSID = 0;

  fInsideOutGCWriter->SetKAG(1, true);
  if (stream->size() != 1) error("Assertion failed: Stream->size () == 1\n");
  if (!stream->empty()) fInsideOutGCWriter->AddEssenceData(stream->front()->GetStreamID(), stream->front(), true);

  if (!PartitionWritePending) error("Assertion failed: PartitionWritePending\n");
  WritePartition();
  fInsideOutGCWriter->StartClipWrapItem();
}

bool InsideOutBodyWriter::WriteEssence(const uint8_t* data, uint64_t count) {
  if (!fInsideOutGCWriter) {
    error("Assertion failed: fInsideOutGCWriter\n");
    return false;
  }
  return fInsideOutGCWriter->WriteClipData(data, count);
}

void InsideOutBodyWriter::TruncateEssence(uint64_t count) {
  if (!fInsideOutGCWriter) {
    error("Assertion failed: fInsideOutGCWriter\n");
    return;
  }
  fInsideOutGCWriter->TruncateClipData(count);
}

void InsideOutBodyWriter::FinishEssence() {
  BodyStreamPtr stream = CurrentStream != StreamList.end() ? CurrentStream->Stream : nullptr;
  if (!fInsideOutGCWriter || !stream) {
    error("Assertion failed: fInsideOutGCWriter\n");
    return;
  }
  fInsideOutGCWriter->EndClipWrapItem();
  stream->SetEndOfStream(true);
  if (stream->GetNextState() != BodyStream::BodyStreamPostBodyIndex) MoveToNextStream();
}
