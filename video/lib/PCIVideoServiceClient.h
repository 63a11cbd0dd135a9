// One connection (user client) to one service of the PCI video driver's
// service host. Each operation is one numbered driver method with fixed
// input and output records; a connection whose open failed answers every
// method as not open. The remove lock keeps the client while a driver
// notification is being handed to its owner, and TearDown waits for every
// such hold before it closes the connection. A notification is handed over
// under the library's global lock, taken before the hold.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "platform/win32/types.h"
#include "video/lib/PCIVideoRecords.h"

namespace Orvanta {
class RemoveLock;
}

class PCIVideoServiceClient {
 public:
  // The owner of a connection: hears its driver notifications on the
  // service host's notification thread.
  class Client {
   public:
    virtual ~Client() = default;
    virtual void Notify(const PCIVideoUserClientNotificationMessage* message, uint32_t size) = 0;
  };

  PCIVideoServiceClient(unsigned long service, Client* owner, UserClientType type);
  virtual ~PCIVideoServiceClient();
  PCIVideoServiceClient(const PCIVideoServiceClient&) = delete;
  // Takes over the other's remove lock and connection. The other is left
  // torn down (not open, connection 0) so that its own TearDown neither
  // waits on the lock it gave away nor closes the connection this object
  // now uses; this object's earlier connection is closed first.
  PCIVideoServiceClient& operator=(PCIVideoServiceClient& other);

  bool Lock();
  void Unlock();
  bool OpenedSuccessfully() const { return fOpened; }
  unsigned long GetHandle() const { return fConnection; }
  void SetHandle(unsigned long connection) { fConnection = static_cast<uint32_t>(connection); }
  unsigned long GetService() const { return fService; }
  bool IsTornDown() const { return fTornDown; }
  // Hands a driver notification of this connection to the owner.
  void HandleNotification(const PCIVideoUserClientNotificationMessage& message);

  uint32_t MapBuffer(void* buffer, uint64_t bytes, bool capture);
  uint32_t UnmapBuffer();
  // On 0, `pending` tells whether the engine waits for its reference.
  uint32_t StartVideo(int slots, int waitMs, uint32_t* frameCounter, bool& pending);
  uint32_t StopVideo();
  bool SendTimecode(uint32_t timecode, uint32_t flag, uint32_t frame);
  uint32_t SetVideoActive(bool active);
  // True with present false when the device no longer answers.
  bool GetDeviceStatus(bool& locked, bool& present);
  bool ReadQuadlet(uint32_t address, uint32_t& value);
  bool ReadQuadlets(uint32_t address, uint32_t& q0, uint32_t& q1, uint32_t& q2, uint32_t& q3);
  bool WriteQuadlets(uint32_t address, uint32_t q0, uint32_t q1, uint32_t q2, uint32_t q3);
  // 0 granted or released, 1 busy (ask again), 2 refused or failed.
  uint32_t SetIsochPriority(uint32_t priority, const WCHAR* name);
  UString GetVideoClientName();
  bool WaitForNthFrame(int32_t frame, uint32_t timeoutMs);
  bool SetProperty(uint32_t key, uint32_t value);
  bool GetProperty(uint32_t key, uint32_t& value);
  bool GetFrameTimeInfo(uint32_t& frame, uint64_t& time);
  // At most 7 bytes; more sends nothing.
  void Send9Pin(const uint8_t* bytes, uint32_t count, bool flag);
  // Needs room for 128 bytes; answers the bytes copied.
  uint32_t Receive9Pin(uint8_t* destination, uint32_t capacity);

 protected:
  void TearDown();
  // The generic call: 0, the Windows error of the request, or not open.
  uint32_t StructureIStructureO(uint32_t selector, const void* in, uint32_t inSize, void* out, uint32_t outSize);

 private:
  // A call that counts as done: the request succeeded (0).
  bool Succeeded(uint32_t selector, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* error = nullptr);

  std::unique_ptr<Orvanta::RemoveLock> fRemoveLock;
  uint32_t fService;
  Client* fOwner;
  uint32_t fConnection = 0;
  bool fOpened = false;
  bool fTornDown = false;
};
