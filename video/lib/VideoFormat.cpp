#include "video/lib/VideoFormat.h"

#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/PCIVideoFormat.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoService.h"

namespace {

std::unique_ptr<VideoFormatImpl> FromService(const VideoService& service, unsigned long code,
                                             VideoFormat::Flags flags) {
  std::unique_ptr<VideoFormatImpl> impl = service.CreateVideoFormatImpl(code, flags);
  if (!impl) impl = std::make_unique<UnknownVideoFormat>();
  return impl;
}

std::unique_ptr<VideoFormatImpl> FromConfig(const VideoConfigPtr& config, unsigned long code,
                                            VideoFormat::Flags flags) {
  if (!config.get()) return std::make_unique<UnknownVideoFormat>();
  return FromService(config->GetVideoService(), code, flags);
}

}  // namespace

VideoFormat::VideoFormat(std::unique_ptr<VideoFormatImpl> impl)
    : fImpl(impl ? std::move(impl) : std::make_unique<UnknownVideoFormat>()) {}

VideoFormat::VideoFormat(const VideoService& service) : fImpl(FromService(service, FourCC("2vuy"), k525Lines)) {}

VideoFormat::VideoFormat(const VideoService& service, unsigned long code, Flags flags)
    : fImpl(FromService(service, code, flags)) {}

VideoFormat::VideoFormat(const VideoConfigPtr& config) : fImpl(FromConfig(config, FourCC("2vuy"), k525Lines)) {}

VideoFormat::VideoFormat(const VideoConfigPtr& config, unsigned long code, Flags flags)
    : fImpl(FromConfig(config, code, flags)) {}

VideoFormat::VideoFormat(const VideoFormat& other) : fImpl(other.fImpl->Copy()) {}

VideoFormat& VideoFormat::operator=(const VideoFormat& other) {
  if (other.fImpl.get() != fImpl.get()) fImpl = other.fImpl->Copy();
  return *this;
}

VideoFormat::~VideoFormat() = default;

bool VideoFormat::operator==(const VideoFormat& other) const { return fImpl->Equals(*other.fImpl); }
bool VideoFormat::operator!=(const VideoFormat& other) const { return !(*this == other); }

bool VideoFormat::IsValid() const { return fImpl->IsValid(); }
unsigned long VideoFormat::QTFormat() const { return fImpl->QTFormat(); }
bool VideoFormat::IsNTSC() const { return fImpl->IsNTSC(); }
unsigned long VideoFormat::BytesPerFrame() const { return fImpl->BytesPerFrame(); }
unsigned long VideoFormat::GetMaxBytesPerFrame(unsigned long softwareID) const {
  return fImpl->GetMaxBytesPerFrame(softwareID);
}
long VideoFormat::Width() const { return fImpl->Width(); }
long VideoFormat::Height() const { return fImpl->Height(); }
UString VideoFormat::Name() const { return fImpl->Name(); }
VideoFormat::Flags VideoFormat::GetFlags() const { return fImpl->GetFlags(); }
bool VideoFormat::IsBottomFieldFirst() const { return fImpl->IsBottomFieldFirst(); }
unsigned long VideoFormat::GetNumPossibleFrameRates() const { return fImpl->GetNumPossibleFrameRates(); }
double VideoFormat::GetNthPossibleFrameRate(unsigned long n) const { return fImpl->GetNthPossibleFrameRate(n); }
bool VideoFormat::IsHD() const { return Height() > 719; }

const PCIVideoFormat* VideoFormat::GetPCIVideoFormat() const {
  return dynamic_cast<const PCIVideoFormat*>(fImpl.get());
}

const FireWireVideoFormat* VideoFormat::GetFireWireVideoFormat() const {
  return dynamic_cast<const FireWireVideoFormat*>(fImpl.get());
}

VideoFormat VideoFormat::GetHardwareFormat(const VideoConfigPtr& config) const {
  return VideoFormat(fImpl->CopyHardwareFormat(config));
}

// ---- the implementations' shared base ----

VideoFormatImpl::~VideoFormatImpl() = default;
VideoFormat::Flags VideoFormatImpl::GetFlags() const { return VideoFormat::kNoFlags; }

// ---- no format ----

std::unique_ptr<VideoFormatImpl> UnknownVideoFormat::Copy() const { return std::make_unique<UnknownVideoFormat>(); }
std::unique_ptr<VideoFormatImpl> UnknownVideoFormat::CopyHardwareFormat(const VideoConfigPtr&) const {
  return std::make_unique<UnknownVideoFormat>();
}
bool UnknownVideoFormat::IsValid() const { return false; }
unsigned long UnknownVideoFormat::QTFormat() const { return kCode; }
bool UnknownVideoFormat::IsNTSC() const { return false; }
bool UnknownVideoFormat::Equals(const VideoFormatImpl&) const { return false; }
unsigned long UnknownVideoFormat::BytesPerFrame() const { return 1; }
unsigned long UnknownVideoFormat::GetMaxBytesPerFrame(unsigned long) const { return 1; }
long UnknownVideoFormat::Width() const { return 1; }
long UnknownVideoFormat::Height() const { return 1; }
UString UnknownVideoFormat::Name() const { return UString(); }
VideoFormat::Flags UnknownVideoFormat::GetFlags() const { return VideoFormat::kNoFlags; }
bool UnknownVideoFormat::IsBottomFieldFirst() const { return false; }
unsigned long UnknownVideoFormat::GetNumPossibleFrameRates() const { return 0; }
double UnknownVideoFormat::GetNthPossibleFrameRate(unsigned long) const { return 0.0; }
