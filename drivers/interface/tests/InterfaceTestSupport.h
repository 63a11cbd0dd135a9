// Test support for the interface driver's shell: the driver machine with
// the two operations the tests use installed on its recording switch, a
// user-mode client of the control device, and memory a program cannot touch.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "platform/win32/types.h"

namespace interface_test {

using interface_testing::RecordingMethodSwitch;

// Selector 3: reads the StatusBlock and one u32, writes the u32 as the
// status code and answers it plus one.
constexpr uint32_t kEchoSelector = 3;
// Selector 6 (RegisterClient): reads a kind and a ClientTarget, keeps the
// target with the session's reference in its third word, answers this id.
constexpr uint32_t kRegisteredClientId = 0x8000;

class DriverMachine : public interface_testing::InterfaceDriverMachine {
 public:
  DriverMachine();
  RecordingMethodSwitch& Host() { return Switch(); }
  // The target that the last RegisterClient stored.
  ClientTarget LastTarget();

 private:
  std::mutex fMutex;
  ClientTarget fLastTarget{};
};

// A user program's end of the protocol: a handle on the control device, a
// ClientBlock and an auto-reset event.
class UserClient {
 public:
  UserClient();
  ~UserClient();
  bool IsOpen() const;
  HANDLE Device() const { return fDevice; }
  HANDLE Event() const { return fEvent; }
  ClientBlock& Block() { return *fBlock; }

  // Sends request n (1 attach, 2 detach, 3 call, 4 gateway) with a full
  // MethodRequest; answers the result word. `ok` and `returned` receive
  // what DeviceIoControl reported.
  uint32_t Send(uint32_t n, uint32_t selector, uint64_t argument, BOOL* ok = nullptr, DWORD* returned = nullptr);
  uint32_t Attach() { return Send(1, 0, kUserAttachValue); }
  NotificationRing* Ring() const;
  // Reads the pending records (kind and inline payload), advancing the read
  // index as the console's notification thread does.
  struct Record {
    uint32_t kind;
    std::vector<uint8_t> payload;
  };
  std::vector<Record> Drain(uint32_t payloadBytes);
  void Close();

 private:
  HANDLE fDevice;
  HANDLE fEvent;
  ClientBlock* fBlock;
};

// Memory that a user program cannot touch: a page without access.
class NoAccessPage {
 public:
  NoAccessPage();
  ~NoAccessPage();
  void* Address() const { return fPage; }

 private:
  void* fPage;
};

}  // namespace interface_test
