#include "plugins/clipwriters/mxf/tests/OpAtomTestFile.h"

#include "platform/mxf/MXFFile.h"

using namespace mxflib;

int OpAtomTestFile::Open(const std::string& path, const EssenceSubParserPtr& parser, bool sound) {
  EssenceStreamDescriptorList streams = parser->IdentifyEssence(kNoFile);
  if (streams.empty()) return 4;
  auto list = std::make_shared<ParserDescriptorList>();
  list->push_back(std::make_shared<ParserDescriptor>(ParserDescriptor{parser, streams}));
  Config = SelectWrappingOption(kNoFile, list);
  if (!Config) return 5;
  BytesPerEditUnit = Config->WrapOpt->BytesPerEditUnit;
  Rational rate = Config->EditRate;

  File = std::make_shared<MXFFile>();
  if (!File->OpenNew(path)) return 6;
  Metadata = std::make_shared<mxflib::Metadata>();
  if (!Metadata->Object) return 2;
  Metadata->SetOP(Labels::OPAtom);

  UMIDPtr materialUMID = MakeUMID(0x0D);
  UMIDPtr fileUMID = MakeUMID(sound ? 0x08 : 0x06);
  uint32_t trackID = sound ? 2 : 1;
  PackagePtr material = Metadata->AddMaterialPackage("", materialUMID);
  TrackPtr timecodeTrack = material->AddTimecodeTrack(1, rate, "", 1);
  timecodeTrack->Object->SetInt("TrackNumber", 0);
  uint16_t base = uint16_t((rate.Denominator / 2 + rate.Numerator) / rate.Denominator);
  Timecode = timecodeTrack->AddTimecodeComponent(base, false, 0, -1);
  TrackPtr essenceTrack =
      sound ? material->AddSoundTrack(1, rate, "", trackID) : material->AddPictureTrack(1, rate, "", trackID);
  MaterialClip = essenceTrack->AddSourceClip(-1);
  MaterialClip->MakeLink(fileUMID, trackID, 0);

  Writer = std::make_shared<InsideOutBodyWriter>(File);
  Writer->SetKAG(1);
  Writer->SetForceBER4(true);
  Writer->SetMetadataSharing(true, false);
  EssenceSourcePtr source = Config->WrapOpt->Handler->GetEssenceSource(kNoFile, Config->Stream, 1);
  if (!source) return 2;
  Stream = std::make_shared<BodyStream>(2, source);
  Stream->SetWrapType(BodyStream::StreamWrapClip);
  Stream->SetIndexType(BodyStream::StreamIndexCBRHeader | BodyStream::StreamIndexCBRFooter);
  Writer->AddStream(Stream);

  PackagePtr filePackage = Metadata->AddFilePackage(0, "", fileUMID);
  if (!filePackage || !Metadata->AddEssenceContainerData(fileUMID, 2, 1)) return 2;
  Metadata->SetPrimaryPackage(filePackage);
  Stream->SetIndexSID(1);
  TrackPtr fileTrack = sound ? filePackage->AddSoundTrack(Stream->GetTrackNumber(), rate, "", trackID)
                             : filePackage->AddPictureTrack(Stream->GetTrackNumber(), rate, "", trackID);
  FileClip = fileTrack->AddSourceClip(-1);
  filePackage->Object->RemoveChild("Descriptor");
  if (!filePackage->Object->AddChild("Descriptor")->MakeRef(Config->EssenceDescriptor)) return 2;
  Metadata->AddEssenceType(*Config->WrapOpt->WrappingUL);

  Header = std::make_shared<Partition>(Labels::OpenIncompleteHeader);
  Header->KAGSize = 1;
  Header->BodySID = 2;
  Header->AddMetadata(Metadata);
  Writer->SetPartition(Header);

  MDObjectPtr identification = MDObject::New(Identification_UL);
  identification->SetString("CompanyName", "ZARN");
  identification->SetString("ProductName", "ZARNVideo");
  identification->SetString("VersionString", "1.0");
  identification->SetString("ToolkitVersion", LibraryProductVersion);
  identification->SetString("Platform", OSName());
  identification->SetValue("ProductUID", Bytes(16, 0x5A));
  Metadata->UpdateGenerations(identification, Now2String());

  Writer->WriteHeader(false, false);
  File->SetBlockAlign(32768, -24, -260);
  Writer->StartEssence();
  PositionAfterStart = File->Tell();
  File->SetBlockAlign(0, 0, 0);
  EssenceBytesWritten = 0;
  return 0;
}

bool OpAtomTestFile::Write(const uint8_t* data, uint64_t count) {
  bool ok = Writer->WriteEssence(data, count);
  if (ok) EssenceBytesWritten += count;
  return ok;
}

void OpAtomTestFile::Finish() {
  Length duration = Length(EssenceBytesWritten / BytesPerEditUnit);
  Config->EssenceDescriptor->SetInt("ContainerDuration", duration);
  FileClip->SetDuration(duration);
  MaterialClip->SetDuration(duration);
  Timecode->SetDuration(duration);

  Writer->FinishEssence();
  Header->ClearMetadata();
  Header->AddMetadata(Metadata);
  Writer->WriteFooter(false, true);

  File->Seek(0);
  PartitionPtr written = File->ReadPartition();
  Bytes index = written ? written->ReadIndexChunk() : Bytes{};
  Header->ChangeType(Labels::ClosedCompleteHeader);
  Header->IndexSID = 1;
  File->Seek(0);
  File->ReWritePartition(Header, true, &index);
  File->Close();
}
