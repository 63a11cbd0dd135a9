// A library object that hears the FireWire video driver's notifications.
// A class derived from it names its own type to the virtual base, calls
// Register at the end of its constructor and Unregister at the start of
// its destructor: only the calls at the level of the most derived class
// take effect, so no notification reaches a half-built object.
#pragma once

#include <cstdint>

#include "video/lib/VideoDriverClientBase.h"

class VideoDriverClient : public virtual VideoDriverClientBase {
 public:
  VideoDriverClient();
  ~VideoDriverClient() override;
  VideoDriverClient(const VideoDriverClient&) = delete;
  VideoDriverClient& operator=(const VideoDriverClient&) = delete;

  // The driver's notification (code, node, two arguments), under the
  // global mutex on the session's notification thread.
  virtual void HandleNotification(uint32_t code, uint32_t node, uint32_t a, uint32_t b);

  bool GetIsValidClient() const { return fClientID != 0; }
  uint32_t GetID() const { return fClientID; }
  bool IsRegistered() const { return fRegistered; }

 protected:
  void Register();
  void Unregister();

 private:
  uint32_t fClientID = 0;
  bool fRegistered = false;
};
