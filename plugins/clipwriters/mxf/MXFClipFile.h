// One OP-Atom file of a clip: the video file (index 0) or one audio
// channel's file (index c + 1). Its header is written at open with room
// for the final values, the essence goes straight into one clip-wrapped
// item at 32768, and at close the header is rewritten in place.
#pragma once

#include <cstdint>

#include "platform/mxf/BodyWriter.h"
#include "platform/mxf/EssenceParser.h"
#include "platform/mxf/Metadata.h"
#include "platform/win32/types.h"
#include "plugins/clipwriters/mxf/MXFClipWriterImpl.h"

class InsideOutBodyWriter;
class UnicodeMXFFile;

class MXFClipFile {
 public:
  MXFClipFile();
  ~MXFClipFile();
  MXFClipFile(const MXFClipFile&) = delete;
  MXFClipFile& operator=(const MXFClipFile&) = delete;

  // 0 open; 2 general failure; 4 no essence stream identified; 5 no
  // wrapping selected; 6 the file was not created.
  int32_t Open(const WCHAR* path, MXFClipWriter::Impl* owner, int32_t index,
               const mxflib::EssenceSubParserPtr& subParser);
  mxflib::MDObjectPtr GetDescriptor() const { return fEssenceDescriptor; }
  bool Write(const void* bytes, uint64_t count);
  // The duration in whole edit units, into this file and the whole clip.
  mxflib::Length UpdateDuration();
  void Finish();
  void Truncate(uint64_t editUnits);

  mxflib::SmartPtr<UnicodeMXFFile> fMxfFile;
  MXFClipWriter::Impl* fOwner = nullptr;
  int32_t fIndex = 0;
  mxflib::MDObjectPtr fEssenceDescriptor;
  mxflib::MetadataPtr fMetadata;
  mxflib::SmartPtr<InsideOutBodyWriter> fBodyWriter;
  mxflib::PartitionPtr fHeaderPartition;
  mxflib::SourceClipPtr fFilePackageClip;
  uint32_t fBytesPerEditUnit = 0;
  uint64_t fEssenceBytesWritten = 0;
  uint32_t fIndexSID = 1;
  uint32_t fBodySID = 2;

 private:
  int32_t BuildFilePackage(const mxflib::BodyStreamPtr& stream);
  bool fOpen = false;
  bool fFinished = false;
};
