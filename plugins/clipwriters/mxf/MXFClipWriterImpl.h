// The clip writer's implementation: what every file of a clip shares (its
// UMIDs, Identification set and edit rates) and the parts of each file's
// copy of the material package that are known only at close.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/mxf/Metadata.h"
#include "plugins/clipwriters/mxf/MXFClipWriter.h"

class MXFClipFile;
class P2ClipMetadata;
class P2ClipPaths;

class MXFClipWriter::Impl {
 public:
  Impl();
  ~Impl();

  int32_t Open(const WCHAR* fileName, const char* productName, const char* versionString,
               const uint8_t* productUID, const char* clipName, uint32_t videoFourCC, int32_t scanType,
               int32_t videoRateNum, int32_t videoRateDen, int32_t audioChannels, int32_t audioSampleRate,
               int32_t audioBitsPerSample, int32_t timecodeRateNum, int32_t timecodeRateDen);
  bool WriteVideo(const void* bytes, int64_t count);
  bool WriteAudio(int32_t channel, const void* bytes, int64_t count);
  void SetStartTimecode(int64_t frameNumber, bool dropFrame);
  void Close();
  uint32_t GetBytesPerEditUnit() const;

  // Called by each file as it opens and closes.
  bool BuildMaterialPackage(int32_t index, const mxflib::MetadataPtr& metadata);
  mxflib::UMIDPtr MaterialPackageUMID() const { return fMaterialPackageUMID; }
  mxflib::UMIDPtr VideoFilePackageUMID() const { return fVideoFilePackageUMID; }
  mxflib::UMIDPtr AudioFilePackageUMID(int32_t channel) const;
  mxflib::MDObjectPtr Identification() const { return fIdentification; }
  void SetDurations(int32_t index, mxflib::Length duration);

  // The clip XML text of a start frame: hours, minutes, seconds, frames.
  static void TimecodeParts(int64_t frameNumber, bool dropFrame, int32_t fps, int& hours, int& minutes,
                            int& seconds, int& frames);

  int32_t fNumberOfAudioChannels = 0;
  std::string fMaterialPackageName;
  mxflib::Rational fVideoEditRate;
  mxflib::Rational fAudioEditRate;
  mxflib::Rational fTimecodeEditRate;
  mxflib::UMIDPtr fMaterialPackageUMID;
  mxflib::UMIDPtr fVideoFilePackageUMID;
  mxflib::UMIDPtr fAudioFilePackageUMIDs[kMaxAudioChannels];
  mxflib::TimecodeComponentPtr fTimecodeComponents[kMaxAudioChannels + 1];
  mxflib::SourceClipPtr fMaterialPackageClips[kMaxAudioChannels + 1][kMaxAudioChannels + 1];
  mxflib::MDObjectPtr fIdentification;
  std::list<std::unique_ptr<MXFClipFile>> fFiles;
  std::unique_ptr<P2ClipMetadata> fP2Metadata;
  std::unique_ptr<P2ClipPaths> fP2Paths;
  bool fWriteXMP = false;
  // Open answered 0 and Close has not run.
  bool fOpen = false;
  // The essence files as they are written (each under its final name with
  // kPartialSuffix) and their final names: an old clip of the same name
  // stays whole until the new one is, and a capture that never finishes
  // (a killed program) leaves its files marked incomplete beside it.
  static constexpr const char16_t* kPartialSuffix = u".partial";
  std::vector<std::pair<std::u16string, std::u16string>> fPartial;

 private:
  bool SetIdentification(const char* productName, const char* versionString, const uint8_t* productUID);
  bool SetAudioChannels(int32_t count);
  void SetTimecodeComponents(int64_t frameNumber, bool dropFrame);
  MXFClipFile* File(size_t position) const;
  // Plain files are named after the chosen file, so one clip's channel
  // file can carry another clip's video name (take1 + 00 is take100).
  bool WouldOverwriteAnotherClip();
};
