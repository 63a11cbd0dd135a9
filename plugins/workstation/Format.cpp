#include "plugins/workstation/Format.h"

#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "video/codec/Compressor.h"
#include "video/lib/VideoConfig.h"

namespace RJVideoPlugIn {

namespace {
// The server's own live format objects: a host may hand any IFormat, and
// only these may be taken apart, so it is looked up, never cast on trust.
std::mutex gLiveMutex;
std::set<const IFormat*>& LiveFormats() {
  static std::set<const IFormat*> live;
  return live;
}
}  // namespace

HRESULT CopyText(const UString& text, WCHAR* buffer, uint32_t bytes) {
  const uint64_t needed = (static_cast<uint64_t>(text.Length()) + 1) * sizeof(WCHAR);
  if (!buffer || bytes < needed) return kErrBufferTooSmall;
  std::memcpy(buffer, text.CStr(), needed);
  return S_OK;
}

Format::Format(const VideoFormat& format, const VideoConfigPtr& config) : fFormat(format), fConfig(config) {
  ModuleAddRef();
  std::lock_guard<std::mutex> lock(gLiveMutex);
  LiveFormats().insert(static_cast<IFormat*>(this));
}

Format::~Format() {
  {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    LiveFormats().erase(static_cast<IFormat*>(this));
  }
  ModuleRelease();
}

HRESULT Format::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(iid == kIID_IUnknown) && !(iid == IID_IFormat) && !(iid == IID_IFormatV2)) return E_NOINTERFACE;
  *object = static_cast<IFormatV2*>(this);
  AddRef();
  return S_OK;
}

ULONG Format::AddRef() { return fRefs.Add(); }

ULONG Format::Release() {
  const ULONG left = fRefs.Remove();
  if (left == 0) delete this;
  return left;
}

Format* Format::FromHost(IFormat* format) {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  if (!format || LiveFormats().count(format) == 0) return nullptr;
  return static_cast<Format*>(format);
}

HRESULT Format::GetName(WCHAR* buffer, uint32_t bufferBytes) {
  UString name;
  try {
    if (fConfig.get()) name = fConfig->GetFormatDescription(fFormat, UString());
    else name = fFormat.Name();
  } catch (...) {
    return kErrStartFailed;
  }
  return CopyText(name, buffer, bufferBytes);
}

int32_t Format::GetWidth() { return static_cast<int32_t>(fFormat.Width()); }
int32_t Format::GetHeight() { return static_cast<int32_t>(fFormat.Height()); }
uint32_t Format::GetBytesPerFrame() { return static_cast<uint32_t>(fFormat.BytesPerFrame()); }
uint32_t Format::GetFourCC() { return static_cast<uint32_t>(fFormat.QTFormat()); }
bool Format::IsHD() { return fFormat.IsHD(); }

HRESULT Format::GetFrameRate(int32_t index, double* rate) {
  if (!rate) return E_POINTER;
  if (index < 0 || static_cast<unsigned long>(index) >= fFormat.GetNumPossibleFrameRates()) return kErrIndex;
  *rate = fFormat.GetNthPossibleFrameRate(static_cast<unsigned long>(index));
  return S_OK;
}

bool Format::IsCompressible(unsigned long code) {
  static constexpr unsigned long kCodes[] = {FourCC("dv5n"), FourCC("dv5p"), FourCC("dvc "), FourCC("dvh2"),
                                             FourCC("dvh3"), FourCC("dvh5"), FourCC("dvh6"), FourCC("dvhp"),
                                             FourCC("dvhq"), FourCC("dvpp"), FourCC("FR10"), FourCC("FRL0"),
                                             FourCC("FRM0"), FourCC("FRPr")};
  for (unsigned long c : kCodes)
    if (c == code) return true;
  return false;
}

bool Format::CanCompress() { return IsCompressible(fFormat.QTFormat()); }

HRESULT Format::Compress(const void* source, void* destination, uint32_t sourceBytes, uint32_t destinationBytes) {
  if (!fCompressor) {
    if (!CanCompress()) return kErrNoBlackFrame;
    fCompressor.reset(new (std::nothrow) Orvanta::Compressor);
    if (!fCompressor) return kErrCannotMake;
    fCompressor->SetFormat(fFormat, 4);
  }
  const uint64_t pictureBytes =
      static_cast<uint64_t>(fFormat.Height()) * static_cast<uint64_t>(fFormat.Width()) * 2;
  if (destinationBytes != GetBytesPerFrame() || sourceBytes != pictureBytes) return kErrByteCount;
  if ((reinterpret_cast<uintptr_t>(source) & 15) != 0 || (reinterpret_cast<uintptr_t>(destination) & 15) != 0)
    return kErrUnaligned;
  fCompressor->CompressFrame(static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(source),
                             static_cast<int32_t>(fFormat.Width() * 2));
  return S_OK;
}

int32_t Format::GetScanType() {
  const long height = fFormat.Height();
  if (height == 720) return 2;
  if (height == 1080) {
    switch (fFormat.GetFlags() & VideoFormat::kScanMask) {
      case VideoFormat::kInterlaced:
        return 1;
      case VideoFormat::kProgressive:
        return 2;
      case VideoFormat::kSegmentedFrame:
        return 3;
      default:
        return 0;
    }
  }
  return 1;
}

}  // namespace RJVideoPlugIn
