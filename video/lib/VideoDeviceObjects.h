// The objects a video service creates beside its configuration, isoc,
// modes and formats: the firmware updater and the 9-pin deck port. Each
// device family implements them; here is what they share.
#pragma once

#include "video/lib/VideoMode.h"

// Reprograms a device's flash from the image shipped with the library.
// Update runs on one thread while another reads the state, the progress
// fraction and the time estimate (seconds).
class FirmwareUpdater {
 public:
  virtual ~FirmwareUpdater();
  virtual uint32_t GetBootloaderVersion() = 0;
  virtual bool GetImageVersion(int& version, int& year, int& month, int& day) = 0;
  virtual bool IsDevicePresent() = 0;
  virtual void Update() = 0;
  virtual uint32_t GetState() = 0;
  virtual double GetProgress() = 0;
  virtual double GetTimeEstimate() = 0;
};

class Sony9PinPort {
 public:
  virtual ~Sony9PinPort();
  // The port of a family that has none: never opens, sends and reads
  // nothing.
  virtual bool Open();
  virtual void Write(const void* data, uint32_t length, bool flag);
  virtual uint32_t Read(void* buffer, uint32_t length);
};
