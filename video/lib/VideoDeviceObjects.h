// The objects a video service creates beside its configuration, isoc,
// modes and formats: the firmware updater and the 9-pin deck port. Each
// device family implements them; here is what they share.
#pragma once

#include "video/lib/VideoMode.h"

// Updates a PCI card's firmware from the image the driver package holds.
// Update runs on a worker thread; state, progress and estimate are guarded
// by the updater's own lock, so the UI thread reads them while it runs.
class FirmwareUpdater {
 public:
  // GetState: 1 comparing, 2 writing, 3 verifying, 4 verifying again,
  // 5 finished, 6 the card already had this firmware, 7 failed and the
  // card no longer answers, 8 verification failed, 9 any other error.
  static constexpr int kComparing = 1;
  static constexpr int kWriting = 2;
  static constexpr int kVerifying = 3;
  static constexpr int kVerifyingAgain = 4;
  static constexpr int kFinished = 5;
  static constexpr int kAlreadyCurrent = 6;
  static constexpr int kOffline = 7;
  static constexpr int kVerifyFailed = 8;
  static constexpr int kError = 9;
  // The library's error code thrown when the card does not answer.
  static constexpr unsigned long kNotResponding = 31;

  virtual ~FirmwareUpdater();
  // The version word of the firmware the card runs; throws kNotResponding.
  virtual uint32_t GetCurrentVersion() = 0;
  // False when the package holds no valid image for the card.
  virtual bool GetFileVersion(uint32_t& version, uint32_t& year, uint32_t& month, uint32_t& day) = 0;
  virtual bool IsDeviceResponding() = 0;
  // Compares, writes and verifies; leaves a final state (5 to 9).
  virtual void Update() = 0;
  virtual int GetState() = 0;
  // 0 to 1 (0 outside states 1-4).
  virtual double GetProgress() = 0;
  // Seconds left (0 outside states 1-3).
  virtual double GetSecondsRemaining() = 0;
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
