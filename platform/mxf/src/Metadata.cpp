#include "platform/mxf/Metadata.h"

#include <ctime>
#include <map>
#include <set>

namespace mxflib {

std::string Now2String() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S.000", &parts);
  return text;
}

void Component::SetDuration(Length duration) {
  Object->SetInt("Duration", duration);
  if (fSequence) fSequence->SetInt("Duration", duration);
}

bool SourceClip::MakeLink(const UMIDPtr& package, uint32_t trackID, Position start) {
  if (!package) return false;
  Object->SetValue("SourcePackageID", Bytes(package->bytes.begin(), package->bytes.end()));
  Object->SetInt("SourceTrackID", trackID);
  Object->SetInt("StartPosition", start);
  return true;
}

namespace {

MDObjectPtr NewComponent(const char* setName, const UL& dataDefinition, Length duration) {
  MDObjectPtr object = MDObject::New(setName);
  if (!object) return nullptr;
  object->SetValue("DataDefinition", Bytes(dataDefinition.bytes.begin(), dataDefinition.bytes.end()));
  object->SetInt("Duration", duration);
  return object;
}

bool AppendRef(const MDObjectPtr& owner, const char* arrayName, const MDObjectPtr& target) {
  MDObjectPtr array = owner->AddChild(arrayName);
  if (!array) return false;
  MDObjectPtr element = array->AddChild();
  return element && element->MakeRef(target);
}

}  // namespace

SourceClipPtr Track::AddSourceClip(Length duration) {
  MDObjectPtr clip = NewComponent("SourceClip", fDataDefinition, duration);
  if (!clip) return nullptr;
  clip->SetInt("StartPosition", 0);
  clip->SetValue("SourcePackageID", Bytes(32, 0));
  clip->SetInt("SourceTrackID", 0);
  if (!AppendRef(Sequence, "StructuralComponents", clip)) return nullptr;
  Sequence->SetInt("Duration", duration);
  return std::make_shared<SourceClip>(clip, Sequence);
}

TimecodeComponentPtr Track::AddTimecodeComponent(uint16_t fps, bool dropFrame, Position start, Length duration) {
  MDObjectPtr component = NewComponent("TimecodeComponent", fDataDefinition, duration);
  if (!component) return nullptr;
  component->SetInt("RoundedTimecodeBase", fps);
  component->SetInt("StartTimecode", start);
  component->SetInt("DropFrame", dropFrame ? 1 : 0);
  if (!AppendRef(Sequence, "StructuralComponents", component)) return nullptr;
  Sequence->SetInt("Duration", duration);
  return std::make_shared<TimecodeComponent>(component, Sequence);
}

TrackPtr Package::AddTrack(const UL& dataDefinition, uint32_t trackNumber, Rational editRate,
                           const std::string& name, uint32_t trackID) {
  MDObjectPtr track = MDObject::New("Track");
  MDObjectPtr sequence = NewComponent("Sequence", dataDefinition, -1);
  if (!track || !sequence) return nullptr;
  track->SetInt("TrackID", trackID);
  track->SetInt("TrackNumber", trackNumber);
  if (!name.empty()) track->SetString("TrackName", name);
  MDObjectPtr rate = track->AddChild("EditRate");
  rate->SetRational(editRate);
  track->SetInt("Origin", 0);
  if (!track->AddChild("Sequence")->MakeRef(sequence)) return nullptr;
  if (!AppendRef(Object, "Tracks", track)) return nullptr;
  return std::make_shared<Track>(track, sequence, dataDefinition);
}

TrackPtr Package::AddTimecodeTrack(uint32_t trackNumber, Rational editRate, const std::string& name,
                                   uint32_t trackID) {
  return AddTrack(Labels::TimecodeDataDef, trackNumber, editRate, name, trackID);
}
TrackPtr Package::AddPictureTrack(uint32_t trackNumber, Rational editRate, const std::string& name,
                                  uint32_t trackID) {
  return AddTrack(Labels::PictureDataDef, trackNumber, editRate, name, trackID);
}
TrackPtr Package::AddSoundTrack(uint32_t trackNumber, Rational editRate, const std::string& name,
                                uint32_t trackID) {
  return AddTrack(Labels::SoundDataDef, trackNumber, editRate, name, trackID);
}

Metadata::Metadata() {
  Object = MDObject::New("Preface");
  ContentStorage = MDObject::New("ContentStorage");
  if (!Object || !ContentStorage) {
    Object = nullptr;
    return;
  }
  std::string now = Now2String();
  Object->SetString("LastModifiedDate", now);
  Object->SetInt("Version", 0x0102);
  Object->SetInt("ObjectModelVersion", 1);
  Object->AddChild("Identifications");
  Object->AddChild("ContentStorage")->MakeRef(ContentStorage);
  Object->SetValue("OperationalPattern", Bytes(16, 0));
  Object->AddChild("EssenceContainers");
  Object->AddChild("DMSchemes");
  ContentStorage->AddChild("Packages");
  ContentStorage->AddChild("EssenceContainerData");
}

void Metadata::SetOP(const UL& pattern) {
  if (Object) Object->SetValue("OperationalPattern", Bytes(pattern.bytes.begin(), pattern.bytes.end()));
}

void Metadata::AddEssenceType(const UL& container) {
  if (!Object) return;
  MDObjectPtr batch = Object->AddChild("EssenceContainers");
  Bytes raw(container.bytes.begin(), container.bytes.end());
  for (const MDObjectPtr& element : batch->Children())
    if (element->GetRawValue() == raw) return;
  batch->AddChild()->SetValue(raw);
}

namespace {

PackagePtr NewPackage(const char* setName, const std::string& name, const UMIDPtr& umid, MDObjectPtr storage) {
  if (!umid || !storage) return nullptr;
  MDObjectPtr package = MDObject::New(setName);
  if (!package) return nullptr;
  package->SetValue("PackageUID", Bytes(umid->bytes.begin(), umid->bytes.end()));
  if (!name.empty()) package->SetString("Name", name);
  std::string now = Now2String();
  package->SetString("PackageCreationDate", now);
  package->SetString("PackageModifiedDate", now);
  package->AddChild("Tracks");
  if (!AppendRef(storage, "Packages", package)) return nullptr;
  return std::make_shared<Package>(package);
}

}  // namespace

PackagePtr Metadata::AddMaterialPackage(const std::string& name, const UMIDPtr& umid) {
  return NewPackage("MaterialPackage", name, umid, ContentStorage);
}

PackagePtr Metadata::AddFilePackage(uint32_t bodySID, const std::string& name, const UMIDPtr& umid) {
  PackagePtr package = NewPackage("SourcePackage", name, umid, ContentStorage);
  if (package && bodySID != 0 && !AddEssenceContainerData(umid, bodySID, 0)) return nullptr;
  return package;
}

bool Metadata::AddEssenceContainerData(const UMIDPtr& umid, uint32_t bodySID, uint32_t indexSID) {
  if (!umid || !ContentStorage) return false;
  MDObjectPtr data = MDObject::New("EssenceContainerData");
  if (!data) return false;
  data->SetValue("LinkedPackageUID", Bytes(umid->bytes.begin(), umid->bytes.end()));
  data->SetInt("IndexSID", indexSID);
  data->SetInt("BodySID", bodySID);
  return AppendRef(ContentStorage, "EssenceContainerData", data);
}

void Metadata::SetPrimaryPackage(const PackagePtr& package) {
  if (Object && package) Object->AddChild("PrimaryPackage")->MakeRef(package->Object);
}

void Metadata::UpdateGenerations(const MDObjectPtr& identification, const std::string& timestamp) {
  if (!Object || !identification) return;
  MDObjectPtr list = Object->AddChild("Identifications");
  bool present = false;
  for (const MDObjectPtr& element : list->Children())
    if (element->GetLink() == identification) present = true;
  if (!present) list->AddChild()->MakeRef(identification);
  UUID generation = MakeUUID();
  identification->SetValue("ThisGenerationUID", Bytes(generation.bytes.begin(), generation.bytes.end()));
  identification->SetString("ModificationDate", timestamp);
  Object->SetString("LastModifiedDate", timestamp);
}

Bytes Metadata::Write() const {
  Bytes sets;
  std::map<uint16_t, UL> primer;
  if (!Object) return sets;
  std::set<const MDObject*> written;
  std::vector<MDObjectPtr> pending{Object};
  // Depth first, each set once, children in property order.
  while (!pending.empty()) {
    MDObjectPtr set = pending.front();
    pending.erase(pending.begin());
    if (!written.insert(set.get()).second) continue;
    Bytes item = set->WriteSet();
    sets.insert(sets.end(), item.begin(), item.end());
    primer[0x3C0A] = FindPropertyType("InstanceUID")->Key;
    for (const MDObjectPtr& property : set->Children())
      if (const PropertyType* type = FindPropertyType(property->Name())) primer[type->Tag] = type->Key;
    std::vector<MDObjectPtr> children = set->StrongChildren();
    pending.insert(pending.begin(), children.begin(), children.end());
  }
  Bytes value;
  PutU32(value, uint32_t(primer.size()));
  PutU32(value, 18);
  for (const auto& [tag, key] : primer) {
    PutU16(value, tag);
    PutUL(value, key);
  }
  Bytes out = MakeKLV(Labels::PrimerPack, value, 4);
  out.insert(out.end(), sets.begin(), sets.end());
  return out;
}

}  // namespace mxflib
