// The process's session with the FireWire video driver's control device
// "\\.\ZARNFWVideo": a 92-byte header the driver checks before each ring
// write, the notification ring it maps into the process, and the thread
// that drains the ring at time-critical priority and hands each entry to
// DeliverNotification.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32/types.h"

class VideoClientModeApiSession {
 public:
  VideoClientModeApiSession();
  virtual ~VideoClientModeApiSession();
  VideoClientModeApiSession(const VideoClientModeApiSession&) = delete;
  VideoClientModeApiSession& operator=(const VideoClientModeApiSession&) = delete;

  // True when the driver did not accept the session.
  virtual bool Failed();
  // One ring entry's type and payload; nothing here.
  virtual void DeliverNotification(uint32_t type, const uint8_t* payload);

  // Request n with the selector and the parameter word: the driver's u32
  // answer, 0 when the device is not open or the request fails.
  uint32_t SendRequest(uint32_t n, uint32_t selector, uint64_t parameter);
  // The gateway entry for a registration; 0 when not attached.
  uint64_t GetGatewayEntry();
  // A record the driver delivers directly (kernel sessions).
  static uint32_t DirectCallback(uint8_t* record);

  uint8_t* Header() { return fHeader; }
  uint8_t* Ring() const;
  bool IsAttached() const { return fAttached.load(); }

 protected:
  static DWORD WINAPI NotificationThread(LPVOID header);
  void Drain();

  alignas(8) uint8_t fHeader[96] = {};
  std::atomic<bool> fAttached{false};
  HANDLE* fDevice = nullptr;  // the holder of the open handle
  HANDLE fEvent = nullptr;
  HANDLE fAttachEvent = nullptr;
  HANDLE fThread = nullptr;
  DWORD fThreadId = 0;
};

class Video_ClientModeApiSession : public VideoClientModeApiSession {
 public:
  // Type 1 calls the callback of the entry's payload when it is one this
  // process registered; every other type is consumed and ignored.
  void DeliverNotification(uint32_t type, const uint8_t* payload) override;
};
