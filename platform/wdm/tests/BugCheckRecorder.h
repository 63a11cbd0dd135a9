// Records the kernel's bug checks for the scope's lifetime, so a test can
// see that a rule the kernel enforces was broken (and the process goes on).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/wdm/irql.h"

namespace wdmtest {

class BugCheckRecorder {
 public:
  BugCheckRecorder() {
    fPrevious = platform::wdm::SetBugCheckHandler([this](const std::string& message, ULONG code) {
      std::lock_guard<std::mutex> lock(fLock);
      fMessages.push_back(message);
      fCodes.push_back(code);
    });
  }
  ~BugCheckRecorder() { platform::wdm::SetBugCheckHandler(std::move(fPrevious)); }
  BugCheckRecorder(const BugCheckRecorder&) = delete;
  BugCheckRecorder& operator=(const BugCheckRecorder&) = delete;

  size_t Count() {
    std::lock_guard<std::mutex> lock(fLock);
    return fMessages.size();
  }
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(fLock);
    return fMessages;
  }
  std::vector<ULONG> Codes() {
    std::lock_guard<std::mutex> lock(fLock);
    return fCodes;
  }
  bool Saw(const std::string& part) {
    std::lock_guard<std::mutex> lock(fLock);
    for (auto& m : fMessages)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(fLock);
    fMessages.clear();
    fCodes.clear();
  }

 private:
  std::mutex fLock;
  std::vector<std::string> fMessages;
  std::vector<ULONG> fCodes;
  platform::wdm::BugCheckHandler fPrevious;
};

}  // namespace wdmtest
