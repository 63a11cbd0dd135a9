#include "plugins/clipwriters/mxf/MXFClipWriter.h"

#include <ctime>
#include <iterator>
#include <numeric>

#include "platform/mxf/Dictionary.h"
#include "platform/mxf/MDObject.h"
#include "platform/mxf/Report.h"
#include "platform/win32/crtio.h"
#include "platform/win32/files.h"
#include "plugins/clipwriters/mxf/FourCC.h"
#include "plugins/clipwriters/mxf/MXFClipFile.h"
#include "plugins/clipwriters/mxf/MXFClipWriterImpl.h"
#include "plugins/clipwriters/mxf/P2ClipMetadata.h"
#include "plugins/clipwriters/mxf/P2ClipPaths.h"
#include "plugins/clipwriters/mxf/StreamingAudioSource_EssenceSubParser.h"
#include "plugins/clipwriters/mxf/StreamingDVSource_EssenceSubParser.h"

using namespace mxflib;

namespace {

bool EnsureDictionaryLoaded() { return DictionaryLoaded() || LoadDictionary(); }

int64_t SecondsSince1970() { return int64_t(std::time(nullptr)); }

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The path with its last four units (".MXF") replaced.
std::u16string WithExtension(const std::u16string& path, const char16_t* extension) {
  return path.substr(0, path.size() >= 4 ? path.size() - 4 : 0) + extension;
}

// Writes a side file by way of a temporary name, so that a failed write
// keeps the file of an earlier capture whole; the text's line breaks are
// stored as text mode stores them.
template <class Body>
void WriteSideFile(const WCHAR* path, Body body) {
  std::u16string target = path;
  std::u16string temporary = target + u".tmp";
  bool ok = false;
  {
    platform::FileOutputStream stream(temporary.c_str(), true, _SH_DENYNO);
    if (stream.is_open()) {
      try {
        body(stream);
        ok = stream.close();
      } catch (int) {
        stream.close();
      }
    }
  }
  if (ok) ok = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!ok) DeleteFileW(temporary.c_str());
}

constexpr const char* kXMPLines[] = {
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n",
    "         xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\">\n",
    "  <rdf:Description rdf:about=\"\">\n",
    "    <xmpDM:videoFieldOrder>Progressive</xmpDM:videoFieldOrder>\n",
    "  </rdf:Description>\n",
    "</rdf:RDF>\n",
};

}  // namespace

// The handle.

MXFClipWriter::MXFClipWriter() : fImpl(new Impl) {}
MXFClipWriter::~MXFClipWriter() { delete fImpl; }

int32_t MXFClipWriter::Open(const WCHAR* fileName, const char* productName, const char* versionString,
                            const uint8_t* productUID, const char* clipName, uint32_t videoFourCC, int32_t scanType,
                            int32_t videoRateNum, int32_t videoRateDen, int32_t audioChannels, int32_t audioSampleRate,
                            int32_t audioBitsPerSample, int32_t timecodeRateNum, int32_t timecodeRateDen) {
  if (!fImpl) return 2;
  return fImpl->Open(fileName, productName, versionString, productUID, clipName, videoFourCC, scanType, videoRateNum,
                     videoRateDen, audioChannels, audioSampleRate, audioBitsPerSample, timecodeRateNum,
                     timecodeRateDen);
}

bool MXFClipWriter::WriteVideo(const void* bytes, int64_t count) { return fImpl->WriteVideo(bytes, count); }
bool MXFClipWriter::WriteAudio(int32_t channel, const void* bytes, int64_t count) {
  return fImpl->WriteAudio(channel, bytes, count);
}
void MXFClipWriter::SetStartTimecode(int64_t frameNumber, bool dropFrame) {
  fImpl->SetStartTimecode(frameNumber, dropFrame);
}
void MXFClipWriter::Close() { fImpl->Close(); }
uint32_t MXFClipWriter::GetBytesPerEditUnit() const { return fImpl->GetBytesPerEditUnit(); }

// The implementation.

MXFClipWriter::Impl::Impl() : fP2Metadata(P2ClipMetadata::Create()) {}

MXFClipWriter::Impl::~Impl() {
  fFiles.clear();
  // A clip that never finished (its open failed) leaves nothing of its own.
  for (const auto& [partial, final] : fPartial) DeleteFileW(partial.c_str());
  fPartial.clear();
  fP2Paths.reset();
  fP2Metadata.reset();
}

int32_t MXFClipWriter::Impl::Open(const WCHAR* fileName, const char* productName, const char* versionString,
                                  const uint8_t* productUID, const char* clipName, uint32_t videoFourCC,
                                  int32_t scanType, int32_t videoRateNum, int32_t videoRateDen, int32_t audioChannels,
                                  int32_t audioSampleRate, int32_t audioBitsPerSample, int32_t timecodeRateNum,
                                  int32_t timecodeRateDen) {
  if (!EnsureDictionaryLoaded()) return 1;
  fVideoEditRate = Rational{videoRateNum, videoRateDen};
  fAudioEditRate = Rational{audioSampleRate, 1};
  fTimecodeEditRate = Rational{timecodeRateNum, timecodeRateDen};
  if (!SetIdentification(productName, versionString, productUID)) return 2;
  if (!SetAudioChannels(audioChannels)) return 2;

  fP2Paths = std::make_unique<P2ClipPaths>(fileName);
  fP2Paths->MakeFolders();
  fWriteXMP = scanType != 0 && videoFourCC != MakeFourCC("dvhp") && videoFourCC != MakeFourCC("dvhq");
  uint32_t frameLayout;
  switch (scanType) {
    case 0: frameLayout = 1; break;
    case 1: frameLayout = 0; break;
    case 2: frameLayout = 4; break;
    default: return 3;
  }
  if (!fP2Paths->IsP2() && WouldOverwriteAnotherClip()) return 6;

  auto dvParser = std::make_shared<StreamingDVSource_EssenceSubParser>(videoFourCC, fVideoEditRate, frameLayout);
  fFiles.push_back(std::make_unique<MXFClipFile>());
  const std::u16string videoPath = fP2Paths->VideoPath();
  fPartial.emplace_back(videoPath + kPartialSuffix, videoPath);
  int32_t status = fFiles.back()->Open(fPartial.back().first.c_str(), this, 0, dvParser);
  if (status != 0) return status;

  for (int32_t channel = 0; channel < fNumberOfAudioChannels; ++channel) {
    auto audioParser = std::make_shared<StreamingAudioSource_EssenceSubParser>(audioSampleRate,
                                                                              uint32_t(audioBitsPerSample));
    fFiles.push_back(std::make_unique<MXFClipFile>());
    const std::u16string audioPath = fP2Paths->AudioPath(channel);
    fPartial.emplace_back(audioPath + kPartialSuffix, audioPath);
    status = fFiles.back()->Open(fPartial.back().first.c_str(), this, channel + 1, audioParser);
    if (status != 0) return status;
  }

  fP2Metadata->SetAudioChannelCount(audioChannels);
  fP2Metadata->SetClipName(clipName);
  fP2Metadata->SetGlobalClipID(fMaterialPackageUMID->GetValue());
  fP2Metadata->SetEditUnit(videoRateDen, videoRateNum);
  fP2Metadata->SetCodec(dvParser->GetP2Codec());
  fP2Metadata->SetFrameRate(videoRateNum, videoRateDen, scanType == 0);
  MDObjectPtr descriptor = fFiles.front()->GetDescriptor();
  MDObjectPtr aspect = descriptor ? descriptor->Child("AspectRatio") : nullptr;
  fP2Metadata->SetAspectRatio(aspect ? int32_t(aspect->GetInt("Numerator")) : 0,
                              aspect ? int32_t(aspect->GetInt("Denominator")) : 0);
  fP2Metadata->SetSamplingRate(audioSampleRate);
  fP2Metadata->SetBitsPerSample(audioBitsPerSample);
  // The timecode components start at 0 until a start is set; the clip XML
  // says the same rather than an empty time.
  fP2Metadata->SetStartTimecode(0, 0, 0, 0);
  int64_t now = SecondsSince1970();
  fP2Metadata->SetCreationDate(now);
  fP2Metadata->SetStartDate(now);
  fOpen = true;
  return 0;
}

bool MXFClipWriter::Impl::WouldOverwriteAnotherClip() {
  // A channel file that exists and has a clip XML of its own is another
  // clip's video file.
  for (int32_t channel = 0; channel < fNumberOfAudioChannels; ++channel) {
    std::u16string audio = fP2Paths->AudioPath(channel);
    if (Exists(audio) && Exists(WithExtension(audio, u".XML"))) return true;
  }
  // A video file that exists without a clip XML of its own, whose name
  // without its last two digits has one, is a channel file of that clip.
  std::u16string video = fP2Paths->VideoPath();
  if (Exists(video) && !Exists(WithExtension(video, u".XML")) && video.size() >= 6) {
    std::u16string stem = video.substr(0, video.size() - 4);
    char16_t tens = stem[stem.size() - 2], units = stem[stem.size() - 1];
    if (tens >= u'0' && tens <= u'9' && units >= u'0' && units <= u'9' &&
        Exists(stem.substr(0, stem.size() - 2) + u".XML"))
      return true;
  }
  return false;
}

bool MXFClipWriter::Impl::SetIdentification(const char* productName, const char* versionString,
                                            const uint8_t* productUID) {
  fIdentification = MDObject::New(Identification_UL);
  if (!fIdentification) return false;
  fIdentification->SetString("CompanyName", "ZARN");
  fIdentification->SetString("ProductName", productName ? productName : "");
  fIdentification->SetString("VersionString", versionString ? versionString : "");
  fIdentification->SetString("ToolkitVersion", LibraryProductVersion);
  fIdentification->SetString("Platform", OSName() + " (using MXFLib)");
  fIdentification->SetValue("ProductUID", productUID ? Bytes(productUID, productUID + 16) : Bytes(16, 0));
  return true;
}

bool MXFClipWriter::Impl::SetAudioChannels(int32_t count) {
  if (count > kMaxAudioChannels || count < 0) {
    error("Assertion failed: audioChannels <= kMaxAudioChannels\n");
    return false;
  }
  fNumberOfAudioChannels = count;
  fMaterialPackageUMID = MakeUMID(0x0D);
  if (!fMaterialPackageUMID) return false;
  fVideoFilePackageUMID = MakeUMID(0x06);
  if (!fVideoFilePackageUMID) return false;
  for (int32_t channel = 0; channel < count; ++channel) {
    fAudioFilePackageUMIDs[channel] = MakeUMID(0x08);
    if (!fAudioFilePackageUMIDs[channel]) return false;
  }
  return true;
}

UMIDPtr MXFClipWriter::Impl::AudioFilePackageUMID(int32_t channel) const {
  if (channel < 0 || channel >= fNumberOfAudioChannels) {
    error("Assertion failed: i >= 0 && i < fNumberOfAudioChannels\n");
    return nullptr;
  }
  return fAudioFilePackageUMIDs[channel];
}

bool MXFClipWriter::Impl::BuildMaterialPackage(int32_t index, const MetadataPtr& metadata) {
  if (index < 0 || index >= fNumberOfAudioChannels + 1) {
    error("Assertion failed: index < fNumberOfAudioChannels + 1\n");
    return false;  // no row of the tables to fill
  }
  if (fTimecodeComponents[index]) error("Assertion failed: !fTimecodeComponents [index]\n");
  if (fMaterialPackageClips[index][0]) error("Assertion failed: !fMaterialPackageClips [index] [0]\n");

  PackagePtr package = metadata->AddMaterialPackage(fMaterialPackageName, fMaterialPackageUMID);
  if (!package) return false;
  // Every track of a package has an ID of its own: the timecode track
  // takes the one after the last sound track (nothing links to it by ID).
  TrackPtr timecode =
      package->AddTimecodeTrack(1, fTimecodeEditRate, "", uint32_t(fNumberOfAudioChannels + 2));
  if (!timecode) return false;
  timecode->Object->SetInt("TrackNumber", 0);
  int32_t denominator = fTimecodeEditRate.Denominator;
  uint16_t base = uint16_t(denominator ? (denominator / 2 + fTimecodeEditRate.Numerator) / denominator : 0);
  fTimecodeComponents[index] = timecode->AddTimecodeComponent(base, false, 0, -1);
  if (!fTimecodeComponents[index]) return false;

  TrackPtr picture = package->AddPictureTrack(1, fVideoEditRate, "", 1);
  if (!picture) return false;
  SourceClipPtr clip = picture->AddSourceClip(-1);
  if (!clip) return false;
  clip->MakeLink(fVideoFilePackageUMID, 1, 0);
  fMaterialPackageClips[index][0] = clip;

  for (int32_t channel = 0; channel < fNumberOfAudioChannels; ++channel) {
    TrackPtr sound = package->AddSoundTrack(uint32_t(channel + 1), fAudioEditRate, "", uint32_t(channel + 2));
    if (!sound) return false;
    SourceClipPtr soundClip = sound->AddSourceClip(-1);
    if (!soundClip) return false;
    soundClip->MakeLink(fAudioFilePackageUMIDs[channel], uint32_t(channel + 2), 0);
    fMaterialPackageClips[index][channel + 1] = soundClip;
  }
  return true;
}

MXFClipFile* MXFClipWriter::Impl::File(size_t position) const {
  if (position >= fFiles.size()) return nullptr;
  auto it = fFiles.begin();
  std::advance(it, position);
  return it->get();
}

bool MXFClipWriter::Impl::WriteVideo(const void* bytes, int64_t count) {
  if (!fOpen) return false;
  MXFClipFile* file = File(0);
  return file && count >= 0 && file->Write(bytes, uint64_t(count));
}

bool MXFClipWriter::Impl::WriteAudio(int32_t channel, const void* bytes, int64_t count) {
  if (!fOpen || channel < 0 || channel >= fNumberOfAudioChannels) return false;
  MXFClipFile* file = File(size_t(channel) + 1);
  return file && count >= 0 && file->Write(bytes, uint64_t(count));
}

void MXFClipWriter::Impl::SetTimecodeComponents(int64_t frameNumber, bool dropFrame) {
  for (auto& component : fTimecodeComponents) {
    if (!component) continue;
    component->SetStart(frameNumber);
    component->SetDrop(dropFrame);
  }
}

void MXFClipWriter::Impl::TimecodeParts(int64_t frameNumber, bool dropFrame, int32_t fps, int& hours, int& minutes,
                                        int& seconds, int& frames) {
  auto divide = [](int64_t a, int64_t b) { return b == 0 ? 0 : a / b; };
  auto modulo = [](int64_t a, int64_t b) { return b == 0 ? 0 : a % b; };
  // Drop frame skips two frame numbers at the start of every minute but
  // each tenth at 30 frames, and four at 60 frames, where the 30-frame
  // count would put a 60-frame clip's times at twice their value.
  int64_t skipped = dropFrame && fps == 60 ? 4 : 2;
  int64_t perTenMinutes = dropFrame ? (fps == 60 ? 35964 : 17982) : int64_t(fps) * 600;
  int64_t t = modulo(frameNumber, perTenMinutes * 144);
  if (t < 0) t += perTenMinutes * 144;
  int64_t h = divide(t, perTenMinutes * 6);
  int64_t r = t - h * perTenMinutes * 6;
  int64_t tens = divide(r, perTenMinutes);
  r -= tens * perTenMinutes;
  int64_t skip = dropFrame && r >= skipped ? skipped : 0;
  r -= skip;
  int64_t units = divide(r, perTenMinutes / 10);
  int64_t f = r + skip - (perTenMinutes / 10) * units;
  int64_t s = divide(f, fps);
  hours = int(h);
  minutes = int(tens * 10 + units);
  seconds = int(s);
  frames = int(f - s * fps);
}

void MXFClipWriter::Impl::SetStartTimecode(int64_t frameNumber, bool dropFrame) {
  SetTimecodeComponents(frameNumber, dropFrame);
  int32_t denominator = fTimecodeEditRate.Denominator;
  int32_t fps = denominator ? (denominator / 2 + fTimecodeEditRate.Numerator) / denominator : 0;
  int hours, minutes, seconds, frames;
  TimecodeParts(frameNumber, dropFrame, fps, hours, minutes, seconds, frames);
  fP2Metadata->SetStartTimecode(hours, minutes, seconds, frames);
  fP2Metadata->SetDropFrameFlag(dropFrame);
}

void MXFClipWriter::Impl::SetDurations(int32_t index, Length duration) {
  if (index == 0) {
    int64_t a = int64_t(fVideoEditRate.Denominator) * fTimecodeEditRate.Numerator;
    int64_t b = int64_t(fTimecodeEditRate.Denominator) * fVideoEditRate.Numerator;
    int64_t divisor = std::gcd(a, b);
    if (divisor != 0) {
      a /= divisor;
      b /= divisor;
    }
    while (a > INT32_MAX || b > INT32_MAX || a < INT32_MIN || b < INT32_MIN) {
      a /= 2;
      b /= 2;
    }
    Length timecode = b == 0 ? 0 : (duration * a + b / 2) / b;
    for (int32_t i = 0; i <= fNumberOfAudioChannels; ++i) {
      if (fTimecodeComponents[i]) fTimecodeComponents[i]->SetDuration(timecode);
      if (fMaterialPackageClips[i][0]) fMaterialPackageClips[i][0]->SetDuration(duration);
    }
  } else if (index > 0 && index <= fNumberOfAudioChannels) {
    for (int32_t i = 0; i <= fNumberOfAudioChannels; ++i)
      if (fMaterialPackageClips[i][index]) fMaterialPackageClips[i][index]->SetDuration(duration);
  }
}

void MXFClipWriter::Impl::Close() {
  // Only an open clip is finished, and only once: a clip whose open failed
  // keeps what it wrote as it stands.
  if (!fOpen) return;
  fOpen = false;
  for (auto& file : fFiles) file->UpdateDuration();
  for (auto& file : fFiles) file->Finish();

  MXFClipFile* video = fFiles.front().get();
  fP2Metadata->SetDuration(video->fBytesPerEditUnit ? int64_t(video->fEssenceBytesWritten / video->fBytesPerEditUnit)
                                                    : 0);
  fP2Metadata->SetVideoDataSize(int64_t(video->fEssenceBytesWritten));
  fP2Metadata->SetValidAudioFlag(fNumberOfAudioChannels > 0);
  for (int32_t channel = 0; channel < fNumberOfAudioChannels; ++channel) {
    MXFClipFile* audio = File(size_t(channel) + 1);
    if (audio) fP2Metadata->SetAudioDataSize(channel, int64_t(audio->fEssenceBytesWritten));
  }
  int64_t now = SecondsSince1970();
  fP2Metadata->SetLastUpdateDate(now);
  fP2Metadata->SetEndDate(now);

  // The new clip is whole: it takes the place of any clip of its name. The
  // old clip's XML goes first, so the folder never pairs it with the new
  // essence; the essence files take their names; the new XML comes last.
  // A kill in between leaves essence without an XML, which no P2 reader
  // takes for a clip.
  if (fP2Paths->IsP2()) {
    const std::u16string xml = fP2Paths->ClipXMLPath();
    DeleteFileW(xml.c_str());
    if (fWriteXMP) DeleteFileW(fP2Paths->XMPPath());
  }
  for (const auto& [partial, final] : fPartial) MoveFileExW(partial.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING);
  fPartial.clear();
  WriteSideFile(fP2Paths->ClipXMLPath(), [&](std::ostream& out) { fP2Metadata->WriteXML(out); });
  if (fWriteXMP)
    WriteSideFile(fP2Paths->XMPPath(), [&](std::ostream& out) {
      for (const char* line : kXMPLines) out << line;
    });
}

uint32_t MXFClipWriter::Impl::GetBytesPerEditUnit() const {
  return fFiles.empty() ? 0 : fFiles.front()->fBytesPerEditUnit;
}
