// What the console needs of the video library, behind interfaces of its
// own: the list of video services (CompleteVideoServiceFactory), one
// service's identity (VideoService) and the few settings of a device's
// configuration that the application itself touches (VideoConfig). The
// machine's implementation (MachineVideoServices) reads the video drivers
// directly; the library's factory, services and configurations take its
// place one for one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/core/UString.h"

namespace Orvanta {

// Software IDs of the device models.
inline constexpr uint32_t kSoftwareIDSarvex = 1;
inline constexpr uint32_t kSoftwareIDGantrelSDI = 2;
inline constexpr uint32_t kSoftwareIDQuiven3 = 20;
inline constexpr uint32_t kSoftwareIDQuiven4 = 36;

// Status bit: the device has gone.
inline constexpr uint32_t kStatusDeviceGone = 1u << 28;

// The write modes of the configuration setters: 0 the cached copy only, 1
// the device now, 2 the device when the value changed.
inline constexpr int kWriteCached = 0;
inline constexpr int kWriteAlways = 1;
inline constexpr int kWriteWhenChanged = 2;

class ConsoleVideoConfig;
class Timer;

// Told on the UI thread when a configuration it listens to has new values
// from its device.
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
  static constexpr double kPollSeconds = 0.1;

  ConsoleVideoConfig();
  virtual ~ConsoleVideoConfig();
  ConsoleVideoConfig(const ConsoleVideoConfig&) = delete;
  ConsoleVideoConfig& operator=(const ConsoleVideoConfig&) = delete;

  // While a listener is added the device is read again every tenth of a
  // second and the listeners are told of what changed. A listener removes
  // itself before it goes.
  void AddListener(ConsoleVideoConfigListener* listener);
  void RemoveListener(ConsoleVideoConfigListener* listener);
  // One poll: reads the device again and tells the listeners when a value
  // changed.
  void Poll();
  // A FireWire configuration (GetFireWireConfig answers it), or a PCI one.
  virtual bool IsFireWire() const = 0;
  virtual bool IsPCI() const = 0;
  virtual uint32_t GetSoftwareID() = 0;
  virtual UString GetName() = 0;
  // Bit 28 (kStatusDeviceGone) once the device has gone.
  virtual uint32_t GetStatus() = 0;
  bool IsConnected() { return (GetStatus() & kStatusDeviceGone) == 0; }
  // FireWire units: the playback-only mode and the playback clock source
  // (0 Internal, 0x10000 REF In SD, 0x20000 REF In HD, 0x30000 Selected
  // Input).
  virtual bool IsPlaybackOnly() = 0;
  virtual void SetPlaybackOnly(bool on, int writeMode) = 0;
  virtual uint32_t GetPlaybackClockSource() = 0;
  virtual void SetPlaybackClockSource(uint32_t value, int writeMode) = 0;
  // FireWire units: the up-conversion sharpness (the whole low byte of its
  // register; the console shows 0 to 63) and the SD de-interlacing mode
  // (kDeinterlace60i, 30p or 24p; both bits set is no mode).
  virtual uint32_t GetUpConvertSharpness() = 0;
  virtual void SetUpConvertSharpness(uint32_t value, int writeMode) = 0;
  virtual uint32_t GetSDDeinterlacing() = 0;
  virtual void SetSDDeinterlacing(uint32_t value, int writeMode) = 0;

 protected:
  // Reads the device again; true when a value that the device holds has
  // changed (the cached copies of what was not written yet stay).
  virtual bool Update() { return false; }

 private:
  class PollTimer;
  std::vector<ConsoleVideoConfigListener*> fListeners;
  std::unique_ptr<PollTimer> fPoll;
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
