// Header metadata: the Preface with its content storage, packages, tracks,
// sequences, source clips and timecode components, and the writing of the
// primer pack and every set of the tree.
#pragma once

#include <string>

#include "platform/mxf/MDObject.h"

namespace mxflib {

// "YYYY-MM-DD HH:MM:SS.mmm" of the current time (UTC).
std::string Now2String();

// A component of a track's sequence; its duration is the sequence's too.
class Component {
 public:
  Component(MDObjectPtr object, MDObjectPtr sequence) : Object(std::move(object)), fSequence(std::move(sequence)) {}
  virtual ~Component() = default;
  void SetDuration(Length duration);
  Length GetDuration() const { return Object->GetInt("Duration"); }

  MDObjectPtr Object;

 private:
  MDObjectPtr fSequence;
};

class SourceClip : public Component {
 public:
  using Component::Component;
  // Points the clip at a track of a package.
  bool MakeLink(const UMIDPtr& package, uint32_t trackID, Position start = 0);
};
using SourceClipPtr = SmartPtr<SourceClip>;

class TimecodeComponent : public Component {
 public:
  using Component::Component;
  void SetStart(Position frame) { Object->SetInt("StartTimecode", frame); }
  void SetDrop(bool drop) { Object->SetInt("DropFrame", drop ? 1 : 0); }
};
using TimecodeComponentPtr = SmartPtr<TimecodeComponent>;

class Track {
 public:
  Track(MDObjectPtr object, MDObjectPtr sequence, UL dataDefinition)
      : Object(std::move(object)), Sequence(std::move(sequence)), fDataDefinition(dataDefinition) {}
  SourceClipPtr AddSourceClip(Length duration = -1);
  TimecodeComponentPtr AddTimecodeComponent(uint16_t fps, bool dropFrame, Position start = 0, Length duration = -1);

  MDObjectPtr Object;
  MDObjectPtr Sequence;

 private:
  UL fDataDefinition;
};
using TrackPtr = SmartPtr<Track>;

class Package {
 public:
  explicit Package(MDObjectPtr object) : Object(std::move(object)) {}
  TrackPtr AddTimecodeTrack(uint32_t trackNumber, Rational editRate, const std::string& name, uint32_t trackID);
  TrackPtr AddPictureTrack(uint32_t trackNumber, Rational editRate, const std::string& name, uint32_t trackID);
  TrackPtr AddSoundTrack(uint32_t trackNumber, Rational editRate, const std::string& name, uint32_t trackID);

  MDObjectPtr Object;

 private:
  TrackPtr AddTrack(const UL& dataDefinition, uint32_t trackNumber, Rational editRate, const std::string& name,
                    uint32_t trackID);
};
using PackagePtr = SmartPtr<Package>;

class Metadata {
 public:
  // A Preface with an empty content storage; Object is null when the
  // dictionary is not loaded.
  Metadata();

  void SetOP(const UL& pattern);
  // Adds an essence container label to the Preface's batch (once).
  void AddEssenceType(const UL& container);
  PackagePtr AddMaterialPackage(const std::string& name, const UMIDPtr& umid);
  // A source package for a file's essence; with a BodySID other than 0 its
  // essence container data is added too (index SID 0).
  PackagePtr AddFilePackage(uint32_t bodySID, const std::string& name, const UMIDPtr& umid);
  bool AddEssenceContainerData(const UMIDPtr& umid, uint32_t bodySID, uint32_t indexSID);
  void SetPrimaryPackage(const PackagePtr& package);
  // Adds the Identification set (once), gives it a new generation and
  // stamps it and the Preface with the time.
  void UpdateGenerations(const MDObjectPtr& identification, const std::string& timestamp);

  // The primer pack and every set reachable from the Preface, Preface
  // first.
  Bytes Write() const;

  MDObjectPtr Object;  // the Preface
  MDObjectPtr ContentStorage;
};
using MetadataPtr = SmartPtr<Metadata>;

}  // namespace mxflib
