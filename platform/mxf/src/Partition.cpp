#include "platform/mxf/Partition.h"

#include "platform/mxf/MXFFile.h"

namespace mxflib {

Bytes Partition::WritePack() const {
  Bytes value;
  PutU16(value, MajorVersion);
  PutU16(value, MinorVersion);
  PutU32(value, KAGSize);
  PutU64(value, ThisPartition);
  PutU64(value, PreviousPartition);
  PutU64(value, FooterPartition);
  PutU64(value, HeaderByteCount);
  PutU64(value, IndexByteCount);
  PutU32(value, IndexSID);
  PutU64(value, BodyOffset);
  PutU32(value, BodySID);
  PutUL(value, OperationalPattern);
  PutU32(value, uint32_t(EssenceContainers.size()));
  PutU32(value, 16);
  for (const UL& container : EssenceContainers) PutUL(value, container);
  return MakeKLV(Key, value, 4);
}

PartitionPtr Partition::Parse(const UL& key, const uint8_t* value, size_t size) {
  if (!IsPartitionKey(key) || size < 88) return nullptr;
  auto pack = std::make_shared<Partition>(key);
  pack->MajorVersion = GetU16(value);
  pack->MinorVersion = GetU16(value + 2);
  pack->KAGSize = GetU32(value + 4);
  pack->ThisPartition = GetU64(value + 8);
  pack->PreviousPartition = GetU64(value + 16);
  pack->FooterPartition = GetU64(value + 24);
  pack->HeaderByteCount = GetU64(value + 32);
  pack->IndexByteCount = GetU64(value + 40);
  pack->IndexSID = GetU32(value + 48);
  pack->BodyOffset = GetU64(value + 52);
  pack->BodySID = GetU32(value + 60);
  pack->OperationalPattern = UL(value + 64);
  uint32_t count = GetU32(value + 80);
  if (GetU32(value + 84) != 16 || size < 88 + uint64_t(count) * 16) return nullptr;
  for (uint32_t i = 0; i < count; ++i) pack->EssenceContainers.push_back(UL(value + 88 + 16 * i));
  return pack;
}

Bytes Partition::ReadIndexChunk() {
  if (!ParentFile || IndexByteCount == 0) return {};
  Position here = ParentFile->Tell();
  ParentFile->Seek(Position(ThisPartition + PackSize + HeaderByteCount));
  Bytes chunk = ParentFile->Read(size_t(IndexByteCount));
  ParentFile->Seek(here);
  if (chunk.size() != IndexByteCount) return {};
  return chunk;
}

}  // namespace mxflib
