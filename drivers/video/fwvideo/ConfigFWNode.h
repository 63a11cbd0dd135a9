// The configuration node (software version 20 or 36): the 'isoc' and
// 'avid' claims of the video engine, the stored default configuration and
// its upload over an asynchronous stream, the deferred upload on the
// node's timer thread, and the notification address the unit writes its
// register changes to (quadlets 24/28).
#pragma once

#include "drivers/video/fwvideo/FifoAddressRange.h"
#include "drivers/video/fwvideo/FireWireNode.h"
#include "drivers/video/fwvideo/FWVideoTimerThread.h"

class ConfigFWNode final : public FireWireNode, private TimerCallback {
 public:
  static constexpr ULONG kMaxAvid = 128;
  static constexpr ULONG kUploadDelayMs = 1000;

  ConfigFWNode(const FWVideoNodeContext& context, ULONG deviceType);
  ~ConfigFWNode() override;

  void OnSystemSleep() override;
  void OnPowerUp() override;
  ULONG GetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key) override;
  ULONG SetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key, ULONG value) override;
  void UploadConfig(FWVideoApiStatus* status, ULONG operation, const UCHAR* data, ULONG length) override;
  void OnBusReset() override;
  void RefreshNotifyAddress() override { Rearm(); }

  bool TimerArmed() const { return fTimer && fTimer->IsArmed(); }

 private:
  bool Init() override;
  void Rearm();
  bool Upload(FWVideoApiStatus* status, const UCHAR* data, ULONG length);
  void OnTimer() override;
  static void OnNotify(void* owner, ULONG offset, ULONG length, const UCHAR* data);
  void Lock();
  void Unlock();

  FifoAddressRange fRange;
  FWVideoTimerThread* fTimer = nullptr;
  UCHAR* fStored = nullptr;
  ULONG fStoredLength = 0;
  bool fDifferentLoaded = false;
  ULONG fIsocOwner = 0;
  LONG fIsocLevel = 0;
  ULONG fAvid[kMaxAvid] = {};
  ULONG fAvidCount = 0;
};
