// The connection that a USB interface's core device keeps open while the
// interface is in use; it receives the service's method results for its
// owner and remembers whether the interface streams, so that closing it
// first stops the stream (property call 4 with 5, 0).
#pragma once

#include "mixer/Source/Device/usb/PennaplexServiceClient.h"

class PennaplexAudioUserClient : public PennaplexServiceClient {
 public:
  PennaplexAudioUserClient(const PennaplexService& service, void* owner, NotificationTarget target);
  ~PennaplexAudioUserClient() override;

  bool Open() override;
  void Close() override;
  void SetStarted(bool started) { fStarted = started; }
  bool IsStarted() const { return fStarted; }

 private:
  bool fStarted = false;
};
