// One open user-client connection to a USB interface's service, with the
// service's six methods: quadlet reads and writes (0, 1), block reads and
// writes of up to eight quadlets (2, 3) and two property calls (4, 5).
// Each method is true only when the call reached the service and the
// service's status word is 0; nothing is stored otherwise. No lock of its
// own: each thread uses its own client.
#pragma once

#include <cstdint>
#include <functional>

#include "mixer/Source/Device/usb/PennaplexService.h"

class PennaplexServiceClient {
 public:
  // Receives a method result of the service: (user word, a, b).
  using NotificationTarget = void (*)(void* user, uint32_t a, uint32_t b);
  using FirmwareProgress = std::function<void(uint32_t percent)>;
  static constexpr uint32_t kBlockWords = 8;

  explicit PennaplexServiceClient(const PennaplexService& service, void* user = nullptr,
                                  NotificationTarget target = nullptr);
  virtual ~PennaplexServiceClient();
  PennaplexServiceClient(const PennaplexServiceClient&) = delete;
  PennaplexServiceClient& operator=(const PennaplexServiceClient&) = delete;

  // False when already open; otherwise opens a user client at the
  // process-wide host.
  virtual bool Open();
  virtual void Close();
  bool IsOpen() const { return fOpen; }
  uint32_t ConnectionID() const { return fConnectionID; }
  const PennaplexService& Service() const { return fService; }

  // True when the host's call answered 0.
  bool CallMethod(uint32_t selector, const void* in, uint32_t inSize, void* out, uint32_t outSize);

  bool ReadQuadlet(uint32_t address, uint32_t* value);
  bool WriteQuadlet(uint32_t address, uint32_t value);
  // Mode bit 0: a fixed-size read of exactly 8 quadlets.
  bool ReadQuadlets(uint32_t mode, uint32_t address, uint32_t stride, uint32_t count, uint32_t* destination);
  bool WriteQuadlets(uint32_t address, uint32_t stride, uint32_t count, const uint32_t* values);
  // Made whether or not the client is open (a closed one fails in the host).
  bool CallSelector4(uint32_t a, uint32_t b);
  bool CallSelector5(uint32_t a, uint32_t* value);

  // Writes a firmware image into the interface (WriteFirmwareImage): 0
  // written, 1 refused, 2 the interface failed.
  int WriteFirmware(const uint8_t* image, uint32_t length, uint32_t serial, const FirmwareProgress& progress = {});

  // The forwarding function the host calls for a method result of the
  // client's connection (on the host's notification thread, host lock held).
  static void NotifyClient(void* client, uint32_t a, uint32_t b);

 private:
  PennaplexService fService;
  void* fUser;
  NotificationTarget fTarget;
  uint32_t fConnectionID = 0;
  bool fOpen = false;
};
