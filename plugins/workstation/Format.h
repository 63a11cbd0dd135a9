// One playback format of a device as the host sees it: its size, code,
// rates and scan, and the compression of '2vuy' pictures into it.
#pragma once

#include <memory>

#include "plugins/workstation/Module.h"
#include "plugins/workstation/RJVideoPlugInInterfaces.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"

namespace Orvanta {
class Compressor;
}

namespace RJVideoPlugIn {

class Format final : public IFormatV2 {
 public:
  Format(const VideoFormat& format, const VideoConfigPtr& config);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetName(WCHAR* buffer, uint32_t bufferBytes) override;
  int32_t STDMETHODCALLTYPE GetWidth() override;
  int32_t STDMETHODCALLTYPE GetHeight() override;
  uint32_t STDMETHODCALLTYPE GetBytesPerFrame() override;
  uint32_t STDMETHODCALLTYPE GetFourCC() override;
  bool STDMETHODCALLTYPE IsHD() override;
  HRESULT STDMETHODCALLTYPE GetFrameRate(int32_t index, double* rate) override;
  bool STDMETHODCALLTYPE CanCompress() override;
  HRESULT STDMETHODCALLTYPE Compress(const void* source, void* destination, uint32_t sourceBytes,
                                     uint32_t destinationBytes) override;
  int32_t STDMETHODCALLTYPE GetScanType() override;

  const VideoFormat& GetVideoFormat() const { return fFormat; }
  // A format object of this server behind a host's pointer, or null.
  static Format* FromHost(IFormat* format);

  // The codes a '2vuy' picture can be compressed into.
  static bool IsCompressible(unsigned long fourCC);

 private:
  ~Format();

  RefCount fRefs;
  VideoFormat fFormat;
  VideoConfigPtr fConfig;
  std::unique_ptr<Orvanta::Compressor> fCompressor;
};

// Copies a text and its terminator into a host's wide buffer of `bytes`
// bytes; kErrBufferTooSmall when it does not fit.
HRESULT CopyText(const UString& text, WCHAR* buffer, uint32_t bytes);

}  // namespace RJVideoPlugIn
