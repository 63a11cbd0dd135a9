// The GC writer of a captured clip, driven inside out: it starts the one
// clip-wrapped item with a placeholder length, appends essence bytes as
// they arrive, can cut the item back, and patches the length at the end,
// so clips of any length are written in constant memory.
#pragma once

#include "platform/mxf/GCWriter.h"

class InsideOutGCWriter : public mxflib::GCWriter {
 public:
  InsideOutGCWriter(mxflib::MXFFilePtr file, uint32_t bodySID) : mxflib::GCWriter(std::move(file), bodySID, 0) {}

  // Writes the queued block's key and a placeholder BER length.
  void StartClipWrapItem();
  // Appends value bytes; false (with the file back at the end of the
  // bytes written before) when not all were written.
  bool WriteClipData(const uint8_t* data, uint64_t count);
  // Keeps only the first `count` value bytes: later writes follow them.
  void TruncateClipData(uint64_t count);
  // Patches the length to the value written; the file is left at the end
  // of the value.
  void EndClipWrapItem();

 private:
  int64_t fLengthPosition = 0;
  int32_t fLengthSize = 0;
};
