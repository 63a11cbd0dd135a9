// A partition pack (SMPTE 377M) with the header metadata it carries.
#pragma once

#include <vector>

#include "platform/mxf/Klv.h"
#include "platform/mxf/Metadata.h"

namespace mxflib {

class MXFFile;
class Partition;
using PartitionPtr = SmartPtr<Partition>;

class Partition {
 public:
  explicit Partition(const UL& key) : Key(key) {}

  // Replaces the pack's key: kind (header, body, footer) and status.
  void ChangeType(const UL& key) { Key = key; }
  void AddMetadata(const MetadataPtr& metadata) { fMetadata.push_back(metadata); }
  void ClearMetadata() { fMetadata.clear(); }
  const std::vector<MetadataPtr>& GetMetadata() const { return fMetadata; }

  bool IsHeader() const { return Key.bytes[13] == 0x02; }
  bool IsFooter() const { return Key.bytes[13] == 0x04; }
  bool IsClosed() const { return Key.bytes[14] == 0x02 || Key.bytes[14] == 0x04; }
  bool IsComplete() const { return Key.bytes[14] == 0x03 || Key.bytes[14] == 0x04; }

  // The whole pack as a KLV item (its length a 4-byte BER).
  Bytes WritePack() const;
  // The pack from a KLV item's key and value; null when it is not one.
  static PartitionPtr Parse(const UL& key, const uint8_t* value, size_t size);

  // The index table bytes that follow the pack's metadata, read from the
  // file the pack was read from; empty when it has none.
  Bytes ReadIndexChunk();

  UL Key;
  uint16_t MajorVersion = 1;
  uint16_t MinorVersion = 2;
  uint32_t KAGSize = 1;
  uint64_t ThisPartition = 0;
  uint64_t PreviousPartition = 0;
  uint64_t FooterPartition = 0;
  uint64_t HeaderByteCount = 0;
  uint64_t IndexByteCount = 0;
  uint32_t IndexSID = 0;
  uint64_t BodyOffset = 0;
  uint32_t BodySID = 0;
  UL OperationalPattern;
  std::vector<UL> EssenceContainers;

  // The file a read pack came from, and the pack's own size there.
  MXFFile* ParentFile = nullptr;
  uint64_t PackSize = 0;

 private:
  std::vector<MetadataPtr> fMetadata;
};

}  // namespace mxflib
