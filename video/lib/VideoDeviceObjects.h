// The objects a video service creates beside its configuration, isoc,
// modes and formats: the firmware updater and the 9-pin deck port. Each
// device family implements them; here is what they share.
#pragma once

#include "video/lib/VideoMode.h"

class FirmwareUpdater {
 public:
  virtual ~FirmwareUpdater();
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
