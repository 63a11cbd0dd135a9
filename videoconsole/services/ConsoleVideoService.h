// What the console's application and controls ask of the video library:
// the list of video services, one service's identity and the few settings
// of a device's configuration that they touch. On the machine it is the
// library itself (LibraryVideoServices: the complete service factory, its
// services and their configurations, with the configurations' own polls
// and register rules); the narrow interface lets the application's cases
// also run over a table of devices of a test's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/core/UString.h"
#include "video/lib/VideoConfig.h"

namespace Orvanta {

// Software IDs of the device models.
inline constexpr uint32_t kSoftwareIDSarvex = 1;
inline constexpr uint32_t kSoftwareIDGantrelSDI = 2;
inline constexpr uint32_t kSoftwareIDQuiven3 = 20;
inline constexpr uint32_t kSoftwareIDQuiven4 = 36;

// Status bit: the device has gone.
inline constexpr uint32_t kStatusDeviceGone = VideoConfig::kStatusDisconnected;

// The library's write modes of the configuration setters: the cached copy
// only, the device now, the device when the value changed.
inline constexpr int kWriteCached = VideoConfig::kStoreOnly;
inline constexpr int kWriteAlways = VideoConfig::kWriteAlways;
inline constexpr int kWriteWhenChanged = VideoConfig::kWriteWhenChanged;

class ConsoleVideoConfig;

// Told on the UI thread when a configuration it listens to has new values
// from its device (at the configuration's poll).
class ConsoleVideoConfigListener {
 public:
  virtual ~ConsoleVideoConfigListener() = default;
  virtual void ConfigChanged(ConsoleVideoConfig& config) = 0;
};

// The SD de-interlacing modes of a FireWire unit, as their field holds
// them.
inline constexpr uint32_t kDeinterlace60i = 0;
inline constexpr uint32_t kDeinterlace30p = 0x4000;
inline constexpr uint32_t kDeinterlace24p = 0x8000;

// One device's configuration, as far as the console uses it.
class ConsoleVideoConfig {
 public:
  ConsoleVideoConfig();
  virtual ~ConsoleVideoConfig();
  ConsoleVideoConfig(const ConsoleVideoConfig&) = delete;
  ConsoleVideoConfig& operator=(const ConsoleVideoConfig&) = delete;

  // The listeners are told when the configuration's poll found new values.
  // A listener removes itself before it goes.
  void AddListener(ConsoleVideoConfigListener* listener);
  void RemoveListener(ConsoleVideoConfigListener* listener);
  // A FireWire configuration (GetFireWireConfig answers it), or a PCI one.
  virtual bool IsFireWire() const = 0;
  virtual bool IsPCI() const = 0;
  virtual uint32_t GetSoftwareID() = 0;
  virtual UString GetName() = 0;
  // Bit 28 (kStatusDeviceGone) once the device has gone.
  virtual uint32_t GetStatus() = 0;
  bool IsConnected() { return (GetStatus() & kStatusDeviceGone) == 0; }
  // FireWire units: the playback-only mode (written whenever it changes)
  // and the playback clock source (0 Internal, 0x10000 REF In SD, 0x20000
  // REF In HD, 0x30000 Selected Input).
  virtual bool IsPlaybackOnly() = 0;
  virtual void SetPlaybackOnly(bool on) = 0;
  virtual uint32_t GetPlaybackClockSource() = 0;
  virtual void SetPlaybackClockSource(uint32_t value, int writeMode) = 0;
  // FireWire units: the up-conversion sharpness (the whole low byte of its
  // register; the console shows 0 to 63) and the SD de-interlacing mode
  // (kDeinterlace60i, 30p or 24p; both bits set is no mode).
  virtual uint32_t GetUpConvertSharpness() = 0;
  virtual void SetUpConvertSharpness(uint32_t value, int writeMode) = 0;
  virtual uint32_t GetSDDeinterlacing() = 0;
  virtual void SetSDDeinterlacing(uint32_t value, int writeMode) = 0;
  // The video library's own configuration of the device, through which
  // the window's setting controls read and write every setting (its
  // FireWireVideoConfig and FireWireConfigMode objects, or its
  // PCIVideoConfig); null for a table of a test's own.
  virtual VideoConfig* GetLibraryConfig() { return nullptr; }

 protected:
  // The poll found new values: every listener is told.
  void TellListeners();

 private:
  std::vector<ConsoleVideoConfigListener*> fListeners;
};
using ConsoleVideoConfigPtr = std::shared_ptr<ConsoleVideoConfig>;

// A value handle of one video service.
struct ConsoleVideoService {
  uint64_t id = 0;  // the device's unique id
  UString name;
  uint32_t softwareID = 0;
  bool firmwareUpdateMode = false;
  // Makes a new configuration of the device; null when it has none.
  std::function<ConsoleVideoConfigPtr()> createConfig;

  ConsoleVideoConfigPtr CreateVideoConfig() const { return createConfig ? createConfig() : nullptr; }
};

// The list of the machine's video services: PCI cards first, then FireWire
// units.
class VideoServiceSource {
 public:
  virtual ~VideoServiceSource() = default;
  // Drops the list and scans again.
  virtual void UpdateServiceList() = 0;
  // Scans once on first use.
  virtual int GetNumServices() = 0;
  // Throws the unsigned value -50 for an index out of range.
  virtual ConsoleVideoService GetNthService(int index) = 0;
};

}  // namespace Orvanta
