// A stand-in for the Quiven4 audio driver's control object, registered in
// this process under the driver's class for as long as it lives: it answers
// from settings a test sets, records what it was asked, and calls the
// console's listener from a thread of its own, as the driver does.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "videoconsole/audio/Quiven4AudioControl.h"

namespace videoconsole_test {

class FakeQuiven4Server {
 public:
  FakeQuiven4Server();
  ~FakeQuiven4Server();
  FakeQuiven4Server(const FakeQuiven4Server&) = delete;
  FakeQuiven4Server& operator=(const FakeQuiven4Server&) = delete;

  // The driver's settings.
  uint32_t enabledBanks[2] = {0, 0};  // by direction: output, input; bit n = bank type n
  uint32_t phones = 0;
  LONG phonesStatus = 0;
  std::map<uint32_t, std::vector<std::u16string>> optionNames;
  std::map<uint32_t, uint32_t> optionValues;
  LONG optionStatus = 0;
  std::u16string versions[2];
  // Refuses the control interface (an older driver).
  bool refuseInterface = false;

  // What the console asked, in order: "IsBankEnabled 0 1", "SetEnabledBanks 15 1",
  // "GetOptionItemName 3 0", "SetListener set", "SetListener null", ...
  std::vector<std::string> calls;
  // The references on the object now.
  ULONG References() const;
  // Whether a listener is registered.
  bool HasListener();

  // Calls the registered listener on the server's thread and returns when
  // that call has returned.
  void NotifyFromItsThread();
  // Changes a setting as the driver's own panel would, and tells.
  void ChangeOptionValue(uint32_t option, uint32_t value);

  class Object;
  class Factory;

 private:
  void ThreadMain();

  Object* fObject;
  Factory* fFactory;
  DWORD fCookie = 0;
  std::mutex fLock;
  std::condition_variable fWake;
  ZARNAsio::Quiven4AudioAPI::Listener* fListener = nullptr;
  int fRequested = 0;
  int fDone = 0;
  bool fQuit = false;
  std::thread fThread;
};

}  // namespace videoconsole_test
