// The body writer: it writes a file's header partition, its body
// partitions with their essence containers (pulled from the streams'
// sources through GC writers) and its footer partition with the random
// index pack, keeping its state from start through header, body and
// footer to done.
#pragma once

#include <list>

#include "platform/mxf/BodyStream.h"

namespace mxflib {

class BodyWriter {
 public:
  enum WriterState { BodyStateStart, BodyStateHeader, BodyStateBody, BodyStateFooter, BodyStateDone };

  explicit BodyWriter(MXFFilePtr file) : File(std::move(file)) {}
  virtual ~BodyWriter() = default;
  BodyWriter(const BodyWriter&) = delete;
  BodyWriter& operator=(const BodyWriter&) = delete;

  // The KAG of the partitions and of streams added later; streams added
  // before keep theirs, so their CBR index sizes may no longer hold.
  void SetKAG(uint32_t kag);
  uint32_t GetKAG() const { return KAG; }
  void SetForceBER4(bool force) { ForceBER4 = force; }
  // Whether index tables, and essence, may share a partition with
  // header metadata.
  void SetMetadataSharing(bool indexSharesWithMetadata = true, bool essenceSharesWithMetadata = false) {
    IndexSharesWithMetadata = indexSharesWithMetadata;
    EssenceSharesWithMetadata = essenceSharesWithMetadata;
  }
  // The partition every pack is written from (header, body, footer).
  void SetPartition(const PartitionPtr& partition) { BasePartition = partition; }
  const PartitionPtr& GetPartition() const { return BasePartition; }

  // Adds a stream with a GC writer of its own; refuses a second stream of
  // the same BodySID.
  virtual bool AddStream(const BodyStreamPtr& stream, Length stopAfter = 0);
  // Prepares the header partition (metadata, and the first stream's CBR
  // index when one is asked for in the header) and moves to the body.
  virtual void WriteHeader(bool isClosed = false, bool isComplete = false);
  // Writes the footer partition (with the footer CBR indexes asked for)
  // and the random index pack.
  virtual void WriteFooter(bool writeMetadata = false, bool isFinal = true);

  WriterState GetState() const { return State; }

 protected:
  struct StreamInfo {
    bool Active = true;
    BodyStreamPtr Stream;
    Length StopAfter = 0;
  };
  using StreamInfoList = std::list<StreamInfo>;

  // Writes the pending partition: the pack, the metadata when pending and
  // the pending index table; clears the pending flags.
  void WritePartition();
  // Moves to the next active stream; after the last the writer is ready
  // for its footer.
  void MoveToNextStream();

  MXFFilePtr File;
  WriterState State = BodyStateStart;
  uint32_t CurrentBodySID = 0;
  StreamInfoList StreamList;
  StreamInfoList::iterator CurrentStream = StreamList.end();
  PartitionPtr BasePartition;
  uint32_t KAG = 1;
  bool ForceBER4 = false;
  bool PartitionWritePending = false;
  bool PendingHeader = false;
  bool PendingMetadata = false;
  bool PartitionDone = false;
  bool EssenceSharesWithMetadata = false;
  bool IndexSharesWithMetadata = true;
  Bytes PendingIndex;
};
using BodyWriterPtr = SmartPtr<BodyWriter>;

}  // namespace mxflib
