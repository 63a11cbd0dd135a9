#include "consoles/pedal-service/ZFWAKeys.h"

#include <cstddef>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/DriverListener.h"
#include "clientapi/fw/InterfaceApi.h"
#include "platform/ui/input.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace pedalservice {

namespace {

// The interface driver's device interface.
constexpr GUID kInterfaceClass = {0x8CE6EECA, 0xFE3B, 0x4CE3, {0x88, 0xF4, 0x16, 0xA1, 0xB9, 0x6A, 0x56, 0x5B}};
constexpr UINT_PTR kTimerId = 0x5046;

// The modifier bits of a packed key and the keys they stand for, in the
// order they are pressed and released.
struct Modifier {
  uint32_t bit;
  WORD key;
};
constexpr Modifier kModifiers[] = {{1, ZFWAKeys::kCtrl}, {2, ZFWAKeys::kAlt}, {4, ZFWAKeys::kShift}};

}  // namespace

ZFWAKeys::ZFWAKeys() {
  fTarget.callback = clientapi::CallbackWord(&ZFWAKeys::OnDriverNotification);
  fTarget.context = clientapi::ContextWord(this);
}

ZFWAKeys::~ZFWAKeys() { DeleteClient(); }

BOOL ZFWAKeys::Create() {
  LPCWSTR className = AfxRegisterWndClass(0);
  return CreateEx(0, className, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, nullptr, nullptr);
}

uint32_t ZFWAKeys::ClientId() const { return fClient ? fClient->ClientId() : 0; }

int ZFWAKeys::OnCreate(LPCREATESTRUCTW) {
  struct {
    DEV_BROADCAST_DEVICEINTERFACE_W header;
    WCHAR name[8];
  } filter{};
  filter.header.dbcc_size = static_cast<DWORD>(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name));
  filter.header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.header.dbcc_classguid = kInterfaceClass;
  fNotification = RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (!fNotification) return -1;
  fTimer = SetTimer(kTimerId, kTickMs);
  fState.store(kConnect);
  return 0;
}

void ZFWAKeys::DeleteClient() {
  // Unregistering waits for a notification that is being delivered, so no
  // event reaches this object once the client is gone.
  try {
    fClient.reset();
  } catch (...) {
    // The client is gone all the same.
  }
}

void ZFWAKeys::OnDestroy() {
  // The client first: the notification thread calls into this object until
  // it is gone.
  DeleteClient();
  if (fTimer) KillTimer(fTimer);
  fTimer = 0;
  if (fNotification) UnregisterDeviceNotification(fNotification);
  fNotification = nullptr;
  PostQuitMessage(0);
}

BOOL ZFWAKeys::OnDeviceChange(UINT event, DWORD_PTR data) {
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (header && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE && event == DBT_DEVICEARRIVAL)
    fState.store(kConnect);
  return TRUE;
}

void ZFWAKeys::OnTimer(UINT_PTR id) {
  if (id != kTimerId) return;
  const uint32_t state = fState.exchange(kIdle);
  try {
    if (state == kConnect && !fClient) {
      // A driver that is missing or not ready refuses quietly; the next
      // arrival tries again.
      fClient = std::make_unique<zarnfw::DriverListener>(fTarget, true, zarnfw::DriverListener::Quiet{});
      if (fClient->ClientId() == 0) fClient.reset();
    } else if (state == kDisconnect) {
      DeleteClient();
      zarnfw::ReleaseDriverSession();
    }
  } catch (...) {
    // The service shows nothing; the next tick or arrival tries again.
  }
}

void ZFWAKeys::OnDriverNotification(uint64_t context, uint32_t code, uint32_t a, uint32_t b) {
  auto* window = reinterpret_cast<ZFWAKeys*>(static_cast<uintptr_t>(context));
  if (!window) return;
  if ((code & kDeviceRemoved) && a == 0) window->fState.store(kDisconnect);
  if (code & kPedalKey) PlayKeystroke(a, b);
}

void ZFWAKeys::PlayKeystroke(uint32_t keyLParam, uint32_t packedKey) {
  if (keyLParam == 0) return;
  for (const Modifier& m : kModifiers)
    if (packedKey & m.bit) SendKey(m.key, true);
  const WORD key = static_cast<WORD>(packedKey >> 8);
  SendKey(key, true);
  SendKey(key, false);
  for (const Modifier& m : kModifiers)
    if (packedKey & m.bit) SendKey(m.key, false);
}

void ZFWAKeys::SendKey(WORD code, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = code;
  input.ki.wScan = code;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  input.ki.time = 0;
  input.ki.dwExtraInfo = 0;
  SendInput(1, &input, sizeof input);
}

}  // namespace pedalservice
