#include "plugins/clipwriters/mxf/MXFClipFile.h"

#include "platform/mxf/BodyStream.h"
#include "platform/mxf/Report.h"
#include "plugins/clipwriters/mxf/InsideOutBodyWriter.h"
#include "plugins/clipwriters/mxf/UnicodeMXFFile.h"

using namespace mxflib;

MXFClipFile::MXFClipFile() = default;

MXFClipFile::~MXFClipFile() {
  fFilePackageClip.reset();
  fHeaderPartition.reset();
  fBodyWriter.reset();
  fMetadata.reset();
  fEssenceDescriptor.reset();
  if (fMxfFile) fMxfFile->Close();
  fMxfFile.reset();
}

int32_t MXFClipFile::Open(const WCHAR* path, MXFClipWriter::Impl* owner, int32_t index,
                          const EssenceSubParserPtr& subParser) {
  fOwner = owner;
  fIndex = index;
  if (!subParser || !owner) return 2;
  EssenceStreamDescriptorList streams = subParser->IdentifyEssence(kNoFile);
  if (streams.empty()) return 4;

  auto parsers = std::make_shared<ParserDescriptorList>();
  parsers->push_back(std::make_shared<ParserDescriptor>(ParserDescriptor{subParser, streams}));
  WrappingConfigPtr config = SelectWrappingOption(kNoFile, parsers);
  if (!config || !config->WrapOpt) return 5;
  fEssenceDescriptor = config->EssenceDescriptor;
  fBytesPerEditUnit = config->WrapOpt->BytesPerEditUnit;
  if (!fEssenceDescriptor || fBytesPerEditUnit == 0) return 2;
  // Present from the start, so that the header rewritten at close holds
  // the same properties as the one written now and fits its space.
  fEssenceDescriptor->SetInt("ContainerDuration", 0);

  fMxfFile = std::make_shared<UnicodeMXFFile>();
  if (!fMxfFile->OpenNew(path)) return 6;

  fMetadata = std::make_shared<Metadata>();
  if (!fMetadata->Object) return 2;
  fMetadata->SetOP(Labels::OPAtom);
  if (!fOwner->BuildMaterialPackage(index, fMetadata)) return 2;

  fBodyWriter = std::make_shared<InsideOutBodyWriter>(fMxfFile);
  fBodyWriter->SetKAG(1);
  fBodyWriter->SetForceBER4(true);
  fBodyWriter->SetMetadataSharing(true, false);

  EssenceSourcePtr source = config->WrapOpt->Handler->GetEssenceSource(kNoFile, config->Stream, 1);
  if (!source) return 2;
  auto stream = std::make_shared<BodyStream>(fBodySID, source);
  if (config->WrapOpt->ThisWrapType != WrappingOption::Clip)
    error("Assertion failed: wrappingConfig->WrapOpt->ThisWrapType == WrappingOption::Clip\n");
  stream->SetWrapType(BodyStream::StreamWrapClip);
  stream->SetIndexType(BodyStream::StreamIndexCBRHeader | BodyStream::StreamIndexCBRFooter);
  fBodyWriter->AddStream(stream);

  int32_t status = BuildFilePackage(stream);
  if (status != 0) return status;
  if (config->WrapOpt->WrappingUL) fMetadata->AddEssenceType(*config->WrapOpt->WrappingUL);

  fHeaderPartition = std::make_shared<Partition>(Labels::OpenIncompleteHeader);
  fHeaderPartition->KAGSize = 1;
  fHeaderPartition->BodySID = fBodySID;
  fHeaderPartition->AddMetadata(fMetadata);
  fBodyWriter->SetPartition(fHeaderPartition);

  fMetadata->UpdateGenerations(fOwner->Identification(), Now2String());
  fBodyWriter->WriteHeader(false, false);
  fMxfFile->SetBlockAlign(32768, -24, -260);
  fBodyWriter->StartEssence();
  if (fMxfFile->Tell() != 32768) error("Assertion failed: fMxfFile->Tell () == 32768\n");
  fMxfFile->SetBlockAlign(0, 0, 0);
  fEssenceBytesWritten = 0;
  fOpen = true;
  return 0;
}

int32_t MXFClipFile::BuildFilePackage(const BodyStreamPtr& stream) {
  UMIDPtr umid = fIndex == 0 ? fOwner->VideoFilePackageUMID() : fOwner->AudioFilePackageUMID(fIndex - 1);
  if (!umid) return 2;
  PackagePtr package = fMetadata->AddFilePackage(0, "", umid);
  if (!package) return 2;
  if (!fMetadata->AddEssenceContainerData(umid, fBodySID, fIndexSID)) return 2;
  fMetadata->SetPrimaryPackage(package);
  stream->SetIndexSID(fIndexSID);

  TrackPtr track;
  if (fIndex > 0) {
    if (!fEssenceDescriptor->IsA(GenericSoundEssenceDescriptor_UL))
      error("Assertion failed: fEssenceDescriptor->IsA (GenericSoundEssenceDescriptor_UL)\n");
    track = package->AddSoundTrack(stream->GetTrackNumber(), fOwner->fAudioEditRate, "", uint32_t(fIndex + 1));
  } else {
    if (!fEssenceDescriptor->IsA(GenericPictureEssenceDescriptor_UL))
      error("Assertion failed: fEssenceDescriptor->IsA (GenericPictureEssenceDescriptor_UL)\n");
    track = package->AddPictureTrack(stream->GetTrackNumber(), fOwner->fVideoEditRate, "", 1);
  }
  if (!track) return 2;
  fFilePackageClip = track->AddSourceClip(-1);
  if (!fFilePackageClip) return 2;
  package->Object->RemoveChild("Descriptor");
  MDObjectPtr descriptor = package->Object->AddChild("Descriptor");
  if (!descriptor || !descriptor->MakeRef(fEssenceDescriptor)) return 2;
  return 0;
}

bool MXFClipFile::Write(const void* bytes, uint64_t count) {
  if (!fOpen || fFinished) return false;
  bool ok = fBodyWriter->WriteEssence(static_cast<const uint8_t*>(bytes), count);
  if (ok) fEssenceBytesWritten += count;
  return ok;
}

Length MXFClipFile::UpdateDuration() {
  if (fBytesPerEditUnit == 0) return 0;
  if (fEssenceBytesWritten % fBytesPerEditUnit != 0)
    error("Assertion failed: fEssenceBytesWritten %% fBytesPerEditUnit == 0\n");
  Length duration = Length(fEssenceBytesWritten / fBytesPerEditUnit);
  fOwner->SetDurations(fIndex, duration);
  if (fEssenceDescriptor) fEssenceDescriptor->SetInt("ContainerDuration", duration);
  if (fFilePackageClip) fFilePackageClip->SetDuration(duration);
  return duration;
}

void MXFClipFile::Finish() {
  // A file that never opened has no item to end; one that finished is
  // closed.
  if (!fOpen || fFinished) return;
  fFinished = true;
  fBodyWriter->FinishEssence();
  fHeaderPartition->ClearMetadata();
  fHeaderPartition->AddMetadata(fMetadata);
  fBodyWriter->WriteFooter(false, true);

  fMxfFile->Seek(0);
  PartitionPtr written = fMxfFile->ReadPartition();
  Bytes index = written ? written->ReadIndexChunk() : Bytes{};
  fHeaderPartition->ChangeType(Labels::ClosedCompleteHeader);
  fHeaderPartition->IndexSID = fIndexSID;
  fMxfFile->Seek(0);
  fMxfFile->ReWritePartition(fHeaderPartition, true, &index);
  fMxfFile->Close();
}

void MXFClipFile::Truncate(uint64_t editUnits) {
  if (fOpen && !fFinished) fBodyWriter->TruncateEssence(editUnits * fBytesPerEditUnit);
}
