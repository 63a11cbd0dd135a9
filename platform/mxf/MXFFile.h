// An MXF file on a run-time file descriptor: 64-bit tell, seek, reads and
// writes (positions leave out any run-in), block alignment with KLV fill,
// partition writes with their primer, metadata and index, the in-place
// rewrite of a partition, and the random index pack.
#pragma once

#include <map>
#include <string>

#include "platform/mxf/Partition.h"

namespace mxflib {

class MXFFile {
 public:
  MXFFile() = default;
  virtual ~MXFFile();
  MXFFile(const MXFFile&) = delete;
  MXFFile& operator=(const MXFFile&) = delete;

  // Creates (or truncates) a file for reading and writing.
  bool OpenNew(const std::string& path);
  bool Open(const std::string& path, bool readOnly = false);
  void Close();
  bool IsOpen() const { return isOpen; }

  Position Tell() const;
  bool Seek(Position position);
  Position SeekEnd();
  // Bytes written (fewer on a short write).
  size_t Write(const uint8_t* data, size_t size);
  size_t Write(const Bytes& data) { return Write(data.data(), data.size()); }
  Bytes Read(size_t size);

  // For tests: the next write puts only its first `keep` bytes on disk.
  void FailNextWrite(size_t keep) {
    fFailNext = true;
    fFailKeep = keep;
  }

  // Block alignment of partition writes: a partition pack written alone
  // (which essence follows) is followed by fill that puts the next byte at
  // a multiple of the block plus essenceOffset; a partition's index table
  // is preceded by fill that ends it at a multiple of the block plus
  // indexOffset. A block size of 0 turns alignment off.
  void SetBlockAlign(uint32_t block, int32_t essenceOffset = 0, int32_t indexOffset = 0);
  // Writes fill so that the position plus `offset` is a multiple of the
  // block (the next one that leaves room for a fill item).
  void Align(uint32_t block, int32_t offset, bool forceBER4);

  // Writes the pack at the current position with its metadata (when asked
  // and it has any) and the given index table bytes, and records it for
  // the random index pack. The pack's position fields are set here.
  bool WritePartition(const PartitionPtr& partition, bool includeMetadata, const Bytes* indexData = nullptr,
                      bool forceBER4 = true);
  // Reads the partition pack at the current position; null when none.
  PartitionPtr ReadPartition();
  // Writes the pack, its metadata and index over the partition at the
  // current position, filled up to the old partition's end; reports and
  // writes nothing when they do not fit.
  bool ReWritePartition(const PartitionPtr& partition, bool includeMetadata, const Bytes* indexData = nullptr,
                        bool forceBER4 = true);
  // The random index pack of every partition written.
  bool WriteRIP();

  std::string Name;

 protected:
  // Reads the run-in before the first key (up to 64 KiB); false when the
  // file holds no partition key there.
  bool ReadRunIn();

  int Handle = -1;
  bool isOpen = false;
  bool isMemoryFile = false;
  Position RunInSize = 0;

 private:
  uint32_t fBlockSize = 0;
  int32_t fEssenceOffset = 0;
  int32_t fIndexOffset = 0;
  bool fFailNext = false;
  size_t fFailKeep = 0;
  std::map<uint64_t, uint32_t> fPartitions;  // position -> BodySID
};
using MXFFilePtr = SmartPtr<MXFFile>;

}  // namespace mxflib
