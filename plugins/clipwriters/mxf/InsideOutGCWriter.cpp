#include "plugins/clipwriters/mxf/InsideOutGCWriter.h"

#include "platform/mxf/Report.h"

using namespace mxflib;

void InsideOutGCWriter::StartClipWrapItem() {
  if (WriteQueue.size() != 1) error("Assertion failed: WriteQueue.size () == 1\n");
  if (KAGSize != 1) error("Assertion failed: KAGSize == 1\n");
  // With nothing queued there is no key to start an item with: the file
  // is left as it is and no item is open.
  if (WriteQueue.empty()) return;
  auto it = WriteQueue.begin();
  if (!(!(*it).second.IndexMan || (*it).second.IndexMan->IsCBR()))
    error("Assertion failed: !(*it).second.IndexMan || (*it).second.IndexMan->IsCBR ()\n");
  if (!(*it).second.Source) error("Assertion failed: (*it).second.Source\n");
  if (!(*it).second.FastClipWrap) error("Assertion failed: (*it).second.FastClipWrap\n");

  WriteBlock& block = (*it).second;
  StreamOffset += LinkedFile->Write(block.Buffer.data(), size_t(block.Size));
  fLengthPosition = LinkedFile->Tell();
  // The largest length of the size asked for, patched at the end.
  Bytes placeholder = block.LenSize == 4 ? MakeBER(MaxBERValue(4), 4) : MakeBER(MaxBERValue(8), 8);
  size_t written = LinkedFile->Write(placeholder);
  fLengthSize = int32_t(written);
  StreamOffset += written;
  block.Buffer.clear();
  block.Buffer.shrink_to_fit();
  WriteQueue.erase(it);
}

bool InsideOutGCWriter::WriteClipData(const uint8_t* data, uint64_t count) {
  uint64_t written = LinkedFile->Write(data, size_t(count));
  if (written == count) {
    StreamOffset += count;
    return true;
  }
  // The next write overwrites the partial one: back to the end of the
  // bytes already counted (the item's key is the stream's first 16).
  LinkedFile->Seek(fLengthPosition + Position(StreamOffset) - 16);
  return false;
}

void InsideOutGCWriter::TruncateClipData(uint64_t count) {
  if (fLengthSize == 0) return;
  int64_t written = LinkedFile->Tell() - fLengthSize - fLengthPosition;
  if (written > int64_t(count)) {
    LinkedFile->Seek(fLengthPosition + fLengthSize + Position(count));
    StreamOffset -= uint64_t(written) - count;
  }
}

void InsideOutGCWriter::EndClipWrapItem() {
  // Without an open item there is no length field: writing one would land
  // on the file's first bytes.
  if (fLengthSize == 0) {
    error("Assertion failed: fLengthSize\n");
    return;
  }
  Position end = LinkedFile->Tell();
  uint64_t valueLength = uint64_t(end - fLengthSize - fLengthPosition);
  Bytes length = MakeBER(valueLength, unsigned(fLengthSize));
  if (length.empty()) {
    // Too long for its field: the placeholder stays, never a longer length
    // over the first value bytes.
    error("Clip wrapped essence item greater than will fit in the required %d-byte BER length\n", int(fLengthSize));
  } else {
    LinkedFile->Seek(fLengthPosition);
    LinkedFile->Write(length);
  }
  LinkedFile->Seek(end);
  if (KAGSize != 1) error("Assertion failed: KAGSize == 1\n");
}
