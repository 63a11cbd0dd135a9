// An OP-Atom clip file made with the MXF layer and the inside-out writers
// the way the clip writer makes each of its files: header metadata with a
// material package (timecode track and one essence track) and the file
// package, the header partition with its CBR index, the body partition
// and one clip-wrapped item starting at 32768, and at the end the
// durations, the footer and the header rewritten in place.
#pragma once

#include <string>

#include "platform/mxf/BodyWriter.h"
#include "platform/mxf/EssenceParser.h"
#include "platform/mxf/Metadata.h"
#include "plugins/clipwriters/mxf/InsideOutBodyWriter.h"

class OpAtomTestFile {
 public:
  // 0 open, 4 no stream identified, 5 no wrapping, 6 no file.
  int Open(const std::string& path, const mxflib::EssenceSubParserPtr& parser, bool sound);
  bool Write(const uint8_t* data, uint64_t count);
  void Finish();

  mxflib::MXFFilePtr File;
  mxflib::MetadataPtr Metadata;
  mxflib::SmartPtr<InsideOutBodyWriter> Writer;
  mxflib::PartitionPtr Header;
  mxflib::BodyStreamPtr Stream;
  mxflib::WrappingConfigPtr Config;
  mxflib::SourceClipPtr FileClip;
  mxflib::SourceClipPtr MaterialClip;
  mxflib::TimecodeComponentPtr Timecode;
  uint32_t BytesPerEditUnit = 0;
  uint64_t EssenceBytesWritten = 0;
  mxflib::Position PositionAfterStart = 0;
};
