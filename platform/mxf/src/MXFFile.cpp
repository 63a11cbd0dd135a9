#include "platform/mxf/MXFFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/mxf/Report.h"

namespace mxflib {

MXFFile::~MXFFile() { Close(); }

bool MXFFile::OpenNew(const std::string& path) {
  Close();
  isMemoryFile = false;
  Name = path;
  Handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (Handle < 0) return false;
  isOpen = true;
  RunInSize = 0;
  fPartitions.clear();
  return true;
}

bool MXFFile::Open(const std::string& path, bool readOnly) {
  Close();
  isMemoryFile = false;
  Name = path;
  Handle = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (Handle < 0) return false;
  isOpen = true;
  fPartitions.clear();
  return ReadRunIn();
}

void MXFFile::Close() {
  if (Handle >= 0) ::close(Handle);
  Handle = -1;
  isOpen = false;
}

bool MXFFile::ReadRunIn() {
  RunInSize = 0;
  if (::lseek(Handle, 0, SEEK_SET) != 0) return false;
  // A file may start with up to 64 KiB of run-in before its first key.
  Bytes start(65536 + 16);
  ssize_t got = ::read(Handle, start.data(), start.size());
  for (ssize_t i = 0; i + 16 <= got; ++i) {
    if (IsPartitionKey(UL(&start[size_t(i)]))) {
      RunInSize = i;
      ::lseek(Handle, i, SEEK_SET);
      return true;
    }
  }
  return false;
}

Position MXFFile::Tell() const {
  if (Handle < 0) return -1;
  return Position(::lseek(Handle, 0, SEEK_CUR)) - RunInSize;
}

bool MXFFile::Seek(Position position) {
  return Handle >= 0 && ::lseek(Handle, off_t(position + RunInSize), SEEK_SET) == off_t(position + RunInSize);
}

Position MXFFile::SeekEnd() {
  if (Handle < 0) return -1;
  return Position(::lseek(Handle, 0, SEEK_END)) - RunInSize;
}

size_t MXFFile::Write(const uint8_t* data, size_t size) {
  if (Handle < 0) return 0;
  if (fFailNext) {
    fFailNext = false;
    if (fFailKeep < size) size = fFailKeep;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t put = ::write(Handle, data + done, size - done);
    if (put <= 0) break;
    done += size_t(put);
  }
  return done;
}

Bytes MXFFile::Read(size_t size) {
  Bytes out(size);
  size_t done = 0;
  while (Handle >= 0 && done < size) {
    ssize_t got = ::read(Handle, out.data() + done, size - done);
    if (got <= 0) break;
    done += size_t(got);
  }
  out.resize(done);
  return out;
}

void MXFFile::SetBlockAlign(uint32_t block, int32_t essenceOffset, int32_t indexOffset) {
  fBlockSize = block;
  fEssenceOffset = essenceOffset;
  fIndexOffset = indexOffset;
}

namespace {

// Fill needed from `position` so that position + fill + offset is a
// multiple of the block: 0, or at least the smallest fill item.
uint64_t FillTo(uint64_t position, uint32_t block, int64_t offset, bool forceBER4) {
  if (block == 0) return 0;
  int64_t phase = (int64_t(position) + offset) % int64_t(block);
  if (phase < 0) phase += block;
  uint64_t fill = phase ? block - uint64_t(phase) : 0;
  while (fill != 0 && fill < MinFillSize(forceBER4)) fill += block;
  return fill;
}

}  // namespace

void MXFFile::Align(uint32_t block, int32_t offset, bool forceBER4) {
  uint64_t fill = FillTo(uint64_t(Tell()), block, offset, forceBER4);
  if (fill) Write(MakeFill(fill, forceBER4));
}

bool MXFFile::WritePartition(const PartitionPtr& partition, bool includeMetadata, const Bytes* indexData,
                             bool forceBER4) {
  if (!partition || !isOpen) return false;
  Position position = Tell();
  partition->ThisPartition = uint64_t(position);
  partition->PreviousPartition = fPartitions.empty() ? 0 : fPartitions.rbegin()->first;
  if (partition->PreviousPartition >= uint64_t(position)) partition->PreviousPartition = 0;
  if (partition->IsFooter()) partition->FooterPartition = uint64_t(position);

  Bytes metadata;
  if (includeMetadata && !partition->GetMetadata().empty()) {
    const MetadataPtr& first = partition->GetMetadata().front();
    if (first->Object) {
      MDObjectPtr pattern = first->Object->Child("OperationalPattern");
      if (pattern && pattern->GetRawValue().size() == 16) partition->OperationalPattern = UL(pattern->GetRawValue().data());
      partition->EssenceContainers.clear();
      if (MDObjectPtr batch = first->Object->Child("EssenceContainers"))
        for (const MDObjectPtr& element : batch->Children())
          if (element->GetRawValue().size() == 16) partition->EssenceContainers.push_back(UL(element->GetRawValue().data()));
    }
    for (const MetadataPtr& each : partition->GetMetadata()) {
      Bytes part = each->Write();
      metadata.insert(metadata.end(), part.begin(), part.end());
    }
  }
  size_t indexSize = indexData ? indexData->size() : 0;
  size_t packSize = partition->WritePack().size();

  // Fill between metadata and index puts the index's end on the grain.
  uint64_t fill = 0;
  if (indexSize && fBlockSize) {
    uint64_t afterMetadata = uint64_t(position) + packSize + metadata.size();
    fill = FillTo(afterMetadata + indexSize, fBlockSize, -int64_t(fIndexOffset), forceBER4);
  }
  // The fill belongs to the metadata when there is some, else it starts
  // the index bytes.
  partition->HeaderByteCount = metadata.empty() ? 0 : metadata.size() + fill;
  partition->IndexByteCount = metadata.empty() && indexSize ? fill + indexSize : indexSize;

  Bytes out = partition->WritePack();
  out.insert(out.end(), metadata.begin(), metadata.end());
  if (fill) {
    Bytes filler = MakeFill(fill, forceBER4);
    out.insert(out.end(), filler.begin(), filler.end());
  }
  if (indexSize) out.insert(out.end(), indexData->begin(), indexData->end());
  bool ok = Write(out) == out.size();
  fPartitions[uint64_t(position)] = partition->BodySID;
  // A pack written alone is followed by essence: align its first byte.
  if (ok && metadata.empty() && indexSize == 0 && fBlockSize) Align(fBlockSize, -fEssenceOffset, forceBER4);
  return ok;
}

PartitionPtr MXFFile::ReadPartition() {
  Position position = Tell();
  Bytes head = Read(16 + 9);
  if (head.size() < 17) return nullptr;
  uint64_t length;
  unsigned used;
  if (!ReadBER(head.data() + 16, head.size() - 16, length, used) || length > 1 << 20) return nullptr;
  Seek(position + 16 + used);
  Bytes value = Read(size_t(length));
  PartitionPtr pack = Partition::Parse(UL(head.data()), value.data(), value.size());
  if (!pack) {
    Seek(position);
    return nullptr;
  }
  pack->ParentFile = this;
  pack->PackSize = 16 + used + length;
  pack->ThisPartition = uint64_t(position);
  return pack;
}

bool MXFFile::ReWritePartition(const PartitionPtr& partition, bool includeMetadata, const Bytes* indexData,
                               bool forceBER4) {
  if (!partition || !isOpen) return false;
  Position position = Tell();
  PartitionPtr old = ReadPartition();
  Seek(position);
  if (!old) {
    error("No partition pack to re-write at position 0x%s in %s\n", Int64toHexString(position, 8).c_str(),
          Name.c_str());
    return false;
  }
  uint64_t oldSize = old->PackSize + old->HeaderByteCount + old->IndexByteCount;

  partition->ThisPartition = uint64_t(position);
  if (partition->IsHeader()) partition->PreviousPartition = 0;
  Bytes metadata;
  if (includeMetadata)
    for (const MetadataPtr& each : partition->GetMetadata()) {
      Bytes part = each->Write();
      metadata.insert(metadata.end(), part.begin(), part.end());
    }
  size_t indexSize = indexData ? indexData->size() : 0;
  partition->HeaderByteCount = metadata.size();
  partition->IndexByteCount = indexSize;
  uint64_t newSize = partition->WritePack().size() + metadata.size() + indexSize;
  uint64_t fill = oldSize > newSize ? oldSize - newSize : 0;
  if (newSize > oldSize || (fill != 0 && fill < MinFillSize(forceBER4)) || (fill && metadata.empty())) {
    error("Not enough space to re-write updated header at position 0x%s in %s",
          Int64toHexString(position, 8).c_str(), Name.c_str());
    return false;
  }
  partition->HeaderByteCount = metadata.size() + fill;
  Bytes out = partition->WritePack();
  out.insert(out.end(), metadata.begin(), metadata.end());
  if (fill) {
    Bytes filler = MakeFill(fill, forceBER4);
    out.insert(out.end(), filler.begin(), filler.end());
  }
  if (indexSize) out.insert(out.end(), indexData->begin(), indexData->end());
  return Write(out) == out.size();
}

bool MXFFile::WriteRIP() {
  Bytes value;
  for (const auto& [position, bodySID] : fPartitions) {
    PutU32(value, bodySID);
    PutU64(value, position);
  }
  // The overall length closes the pack: key, 4-byte length, value, itself.
  PutU32(value, uint32_t(16 + 4 + value.size() + 4));
  Bytes out = MakeKLV(Labels::RandomIndexPack, value, 4);
  return Write(out) == out.size();
}

}  // namespace mxflib
