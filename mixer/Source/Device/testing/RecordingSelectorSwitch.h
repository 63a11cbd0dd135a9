// The interface driver's real selector switch with a log in front of it: every
// numbered operation a client sends is noted as its name and its number
// arguments ("SetMixInputSolo 0 5 1"; device ids, addresses and buffers
// left out) and then served by the driver as usual. Tests of the core
// devices read from it which operations reached the driver, in order. A
// test may also answer one text operation itself, to play a driver that
// writes its buffer in a way the real one never does.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ParamBlockReader.h"

namespace coredevice_testing {

class RecordingSelectorSwitch : public SelectorSwitch {
 public:
  // Fills the caller's text buffer (its capacity in characters) and
  // answers the operation's result; the StatusBlock stays clear.
  using TextAnswer = std::function<uint32_t(char16_t* buffer, uint32_t capacity)>;

  uint32_t CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) override {
    const BufferDescriptor buffer = Record(session, selector, paramBlock);
    TextAnswer answer;
    {
      std::lock_guard<std::mutex> lock(fLock);
      auto it = fTextAnswers.find(selector);
      if (it != fTextAnswers.end()) answer = it->second;
    }
    // The test runs in the caller's process, so the buffer is its to write.
    if (answer && buffer.address)
      return answer(reinterpret_cast<char16_t*>(static_cast<uintptr_t>(buffer.address)), buffer.capacity);
    return SelectorSwitch::CallMethod(session, selector, paramBlock);
  }

  // An empty answer gives the selector back to the driver.
  void AnswerText(uint32_t selector, TextAnswer answer) {
    std::lock_guard<std::mutex> lock(fLock);
    if (answer)
      fTextAnswers[selector] = std::move(answer);
    else
      fTextAnswers.erase(selector);
  }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(fLock);
    return fCalls;
  }
  // The operations that change something on the interface, in order.
  std::vector<std::string> Sends() {
    std::vector<std::string> sends;
    for (const std::string& call : Calls())
      if (IsSend(call)) sends.push_back(call);
    return sends;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(fLock);
    fCalls.clear();
  }

  static bool IsSend(const std::string& call) {
    for (const char* prefix : {"Set", "Commit", "Apply", "Reset", "Recall", "GetDeviceOptionText"})
      if (call.rfind(prefix, 0) == 0) return true;
    return false;
  }

 private:
  // The operation's buffer, when it has one.
  BufferDescriptor Record(ApiSession& session, uint32_t selector, uint64_t paramBlock) {
    BufferDescriptor buffer{};
    const Entry* entry = EntryOf(selector);
    if (selector == 0 || !entry || !entry->name) return buffer;
    std::string text = entry->name;
    ParamBlockReader reader(paramBlock, session.Mode());
    reader.Status();
    for (const char* k = entry->kinds; *k; ++k) {
      switch (*k) {
        case 'd': case 'p': reader.U64(); break;
        case 'b': buffer = reader.Buffer(); break;
        case 't': reader.Target(); break;
        case 'y': text += " " + std::to_string(reader.Byte()); break;
        case 'u': text += " " + std::to_string(reader.U32()); break;
        default: reader.U32(); break;
      }
    }
    std::lock_guard<std::mutex> lock(fLock);
    fCalls.push_back(text);
    return buffer;
  }

  std::mutex fLock;
  std::vector<std::string> fCalls;
  std::map<uint32_t, TextAnswer> fTextAnswers;
};

}  // namespace coredevice_testing
