// The body writer of a captured clip file: it lets the layer write the
// header partition, then writes the body partition pack and the start of
// the one clip-wrapped essence item itself, takes essence bytes straight
// into the item as they arrive, and closes the item so that the layer's
// footer write can follow.
#pragma once

#include "platform/mxf/BodyWriter.h"

class InsideOutGCWriter;

class InsideOutBodyWriter : public mxflib::BodyWriter {
 public:
  explicit InsideOutBodyWriter(mxflib::MXFFilePtr file) : mxflib::BodyWriter(std::move(file)) {}
  ~InsideOutBodyWriter() override;

  // Adds the file's one stream with an InsideOutGCWriter.
  void AddStream(const mxflib::BodyStreamPtr& stream);
  // Writes the header partition, the body partition pack and the item's
  // key and length placeholder.
  void StartEssence();
  bool WriteEssence(const uint8_t* data, uint64_t count);
  // Keeps only the first `count` value bytes of the item.
  void TruncateEssence(uint64_t count);
  // Patches the item's length and readies the writer for its footer.
  void FinishEssence();

 private:
  InsideOutGCWriter* fInsideOutGCWriter = nullptr;
};
