// The transmit module: one transmit plug-in per video device the library
// finds, whose instances take the frames the editor pushes while the user
// edits, convert them to the device's playback format and play them with
// their timecode. The editor reaches it through the table of callbacks
// that TransmitEntry fills.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoService.h"

namespace premiere_host {
struct BasicSuite;
struct TransmitStandardParms;
struct TransmitInstanceRecord;
struct TransmitPushRecord;
}  // namespace premiere_host

namespace Orvanta {
class Compressor;
}
class VideoMode;

namespace zarn {

// The stored transmit settings block: "ZARNXmit", 0, then 1 for 10-bit.
inline constexpr size_t kTransmitSettingsSize = 10;
// The stored format (library four-character codes) of a settings block.
uint32_t StoredTransmitFormat(const char* block, int64_t size);
// Writes the block for a format, reusing a block of the right size.
void WriteTransmitSettings(premiere_host::TransmitStandardParms* parms, uint32_t format);

// The library's four-character code of a host pixel format; 0 when refused.
uint32_t LibraryFormatOfHostFormat(uint32_t hostFormat);
// The host pixel format of a library format at a line count.
uint32_t HostFormatOfLibraryFormat(uint32_t libraryFormat, int32_t lines);

// One plug-in per device, from Startup to Shutdown.
struct TransmitterPlugin {
  VideoService fService;
  VideoConfigPtr fConfig;
  premiere_host::BasicSuite* fBasicSuite = nullptr;
  const void* fPPixSuite = nullptr;
  const void* fPPix2Suite = nullptr;
  const void* fTimeSuite = nullptr;

  explicit TransmitterPlugin(const VideoService& service) : fService(service) {}
};

// One instance per host instance, from CreateInstance to DisposeInstance.
class TransmitInstance : public VideoConfig::Listener {
 public:
  explicit TransmitInstance(TransmitterPlugin& plugin);
  ~TransmitInstance() override;
  TransmitInstance(const TransmitInstance&) = delete;
  TransmitInstance& operator=(const TransmitInstance&) = delete;

  void AudioStarted() override {}
  // A change of the 1080-line scan mode sets the playback mode up anew.
  void ConfigChanged() override;
  void StatusChanged(unsigned long) override {}

  int32_t ActivateDeactivate(bool videoActive);
  int32_t PushVideo(const premiere_host::TransmitInstanceRecord& instance, const premiere_host::TransmitPushRecord& push);

  bool IsFormatReady() const { return fFormatReady; }
  // The engine's playback mode while video is active, else null.
  VideoMode* GetPlaybackMode();

 private:
  bool IsPCI();
  // The scan bits of a progressive 1080-line PCI format: 768 (segmented
  // frame) while the card's input is a segmented-frame signal, else 512.
  VideoFormat::Flags ProgressiveScanOfInput();
  VideoFormat::Flags FormatFlags(int32_t lines, int32_t fieldType);
  void PlayFrame(void* frame, int32_t width, int32_t height);
  void SendTimecode(const premiere_host::TransmitInstanceRecord& instance, int64_t time, float rate,
                    VideoFrame& frame);

  premiere_host::BasicSuite* fBasicSuite;
  const void* fPPixSuite;
  const void* fPPix2Suite;
  const void* fTimeSuite;
  VideoConfigPtr fConfig;
  VideoIsocPtr fIsoc;
  bool fFormatReady = false;
  VideoFormat fFormat;
  VideoFormat fHardwareFormat;
  std::unique_ptr<uint8_t[]> fBuffer;
  unsigned long fBufferSize = 0;
  int32_t fLastTimecodeFrame = -1;
  std::unique_ptr<Orvanta::Compressor> fCompressor;
};

// The module's entry: flag 0 unloads, any other fills the callbacks.
int32_t TransmitEntry(int32_t flag, void (**callbacks)());

// The module state as tests see it.
bool TransmitModuleLoaded();
uint32_t TransmitNextServiceIndex();

}  // namespace zarn
