// The kernel API client of the parent drivers: a session on the parent's
// gateway, opened on first use, through which a driver calls the parent's
// numbered operations without a user handle, and the driver-wide
// dispatcher every operation goes through. ZFWAKernelClient talks to the
// interface driver ("\DosDevices\ZARNFWA"), SLKernelClient to the PCI card
// driver ("\DosDevices\ZARNSL"); the wave drivers and the interface MIDI
// driver share this source.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"

struct DRIVER_OBJECT;

// The callback of a ClientTarget a kernel client registers. Kind 0 (buffer
// switch): (context, address of the time information, input block, output
// block). Kinds 1 and 2: (context, the three 32-bit values after the
// target). Kind 3: (context, address of the payload after the target, 0, 0).
typedef void (*KernelTargetCallback)(uint64_t context, uint64_t a, uint64_t b, uint64_t c);

// A pointer as the 64-bit address the parent's ParamBlocks and client
// block carry.
inline uint64_t BlockAddress(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// The API version these drivers are built for.
constexpr uint32_t kWaveClientApiVersion = 26;
// The error a caller's StatusBlock receives when no session could be had.
constexpr uint32_t kErrorNoParentSession = 15;

class ParentKernelClient {
 public:
  virtual ~ParentKernelClient();
  // True when the parent did not open the session.
  virtual bool IsNotOpen() const { return fOpened == 0; }
  // The parent's notification for this client (kind, payload).
  virtual void OnNotification(uint32_t kind, const void* payload, uint32_t size);

  // Numbered operation `selector` with the ParamBlock at `paramBlock`.
  uint32_t Call(uint32_t selector, void* paramBlock);
  // CheckApiVersion: 0 when the parent accepts this client.
  uint32_t CheckVersion();
  const ClientBlock& Block() const { return fBlock; }
  uint64_t GatewayAddress() const { return fGateway; }

  // Builds a client on the parent's control device; null when pool is short.
  static ParentKernelClient* Create(const char16_t* controlDeviceName);

  // Non-paged pool tagged "ZARN", zero-filled; null when pool is short.
  static void* operator new(size_t bytes) noexcept;
  static void operator delete(void* p);

 protected:
  ParentKernelClient() = default;
  void Open(const char16_t* controlDeviceName);

 private:
  static void NotificationEntry(uint64_t clientBlock, uint32_t kind, const void* payload, uint32_t size);

  ClientBlock fBlock{};
  uint64_t fGateway = 0;
  // The driver of the parent's control device, whose code the gateway runs.
  DRIVER_OBJECT* fParent = nullptr;
  uint8_t fOpened = 0;
};

class ZFWAKernelClient : public ParentKernelClient {
 public:
  static constexpr const char16_t* kControlDevice = u"\\DosDevices\\ZARNFWA";
};

class SLKernelClient : public ParentKernelClient {
 public:
  static constexpr const char16_t* kControlDevice = u"\\DosDevices\\ZARNSL";
};

// Dispatchers: the operation's result, or 0 when it was not called (no
// session: error 15 in the caller's StatusBlock; refused version: the
// parent's answer there; dispatcher disabled: nothing touched). `size` is
// the ParamBlock's size and is not passed on.
uint32_t ZFWAKernelDispatch(uint32_t selector, void* paramBlock, uint32_t size);
uint32_t SLKernelDispatch(uint32_t selector, void* paramBlock, uint32_t size);
typedef uint32_t (*KernelDispatchFunction)(uint32_t selector, void* paramBlock, uint32_t size);

// The dispatcher-enabled flag (1 at load); cleared at the bus child's
// detach, set again at reattach.
void ZFWAKernelSetEnabled(bool enabled);
bool ZFWAKernelEnabled();
void SLKernelSetEnabled(bool enabled);
// Destroys the driver's client (closing its session); the next call while
// enabled builds a new one.
void ZFWAKernelDestroyClient();
void SLKernelDestroyClient();
// The driver's client, or null (tests and the session's own checks).
ParentKernelClient* ZFWAKernelCurrentClient();
ParentKernelClient* SLKernelCurrentClient();
