// The pedal service's hidden main window. It watches the interface driver's
// device interface, registers with the driver as a client of kind 2 while
// an interface is there, and types the key combination of each pedal event
// into whatever window has the keyboard focus. Connecting and disconnecting
// happen on its 500 ms timer; the driver's events arrive on the session's
// notification thread, which only records a disconnect and types the keys.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "drivers/interface/shell/ControlProtocol.h"
#include "platform/mfc/afxwin.h"
#include "platform/ui/dbt.h"

namespace zarnfw {
class DriverListener;
}

namespace pedalservice {

class ZFWAKeys : public CWnd {
 public:
  static constexpr const char16_t* kTitle = u"ZARN FireWire Pedal Service";
  static constexpr UINT kTickMs = 500;
  enum State : uint32_t { kIdle = 0, kConnect = 1, kDisconnect = 2 };
  // The driver's events the service acts on.
  static constexpr uint32_t kDeviceRemoved = 8;
  static constexpr uint32_t kPedalKey = 64;
  static constexpr WORD kCtrl = 17, kAlt = 18, kShift = 16;

  ZFWAKeys();
  ~ZFWAKeys() override;

  // The hidden window (class of the class library, no cursor, background or
  // icon; never shown). FALSE when it could not be made.
  BOOL Create();

  // On the notification thread: the listener's callback form (context, event
  // code, a, b).
  static void OnDriverNotification(uint64_t context, uint32_t code, uint32_t a, uint32_t b);
  static void PlayKeystroke(uint32_t keyLParam, uint32_t packedKey);
  static void SendKey(WORD code, bool down);

  uint32_t State() const { return fState.load(); }
  bool HasClient() const { return fClient != nullptr; }
  uint32_t ClientId() const;
  UINT_PTR Timer() const { return fTimer; }

 protected:
  int OnCreate(LPCREATESTRUCTW create) override;
  void OnDestroy() override;
  BOOL OnDeviceChange(UINT event, DWORD_PTR data) override;
  BOOL OnQueryEndSession() override { return TRUE; }
  void OnTimer(UINT_PTR id) override;
  // The window owns its object: deleted after the last message.
  void PostNcDestroy() override { delete this; }

 private:
  void DeleteClient();

  ClientTarget fTarget{};
  std::unique_ptr<zarnfw::DriverListener> fClient;
  std::atomic<uint32_t> fState{kIdle};
  UINT_PTR fTimer = 0;
  HDEVNOTIFY fNotification = nullptr;
};

}  // namespace pedalservice
