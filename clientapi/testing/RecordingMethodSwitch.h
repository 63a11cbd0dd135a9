// A method switch behind a real control device for the client library's
// tests: every numbered operation that reaches the driver side is recorded
// (selector and session) and handed to the test's handler, which reads the
// ParamBlock from the client's memory as the driver does.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "drivers/interface/shell/ApiMethodHost.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/ParamBlockReader.h"

namespace clientapi_testing {

class RecordingMethodSwitch : public ApiMethodHost {
 public:
  // Answers one operation; the reader stands at +0 of the ParamBlock.
  using Handler = std::function<uint32_t(ApiSession& session, uint32_t selector, ParamBlockReader& reader)>;

  // Without a handler: operation `registerSelector` (6) reads a kind and a
  // ClientTarget, keeps the target with the session's reference and answers
  // the next client id; every other operation reads its StatusBlock and
  // answers the preset result.
  uint32_t CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) override;
  void ClientRegistered(uint32_t, uint64_t, FILE_OBJECT*) override {}
  void SessionDetaching(uint64_t sessionId, FILE_OBJECT*) override;

  void SetHandler(Handler handler);
  void SetResult(uint32_t result);

  struct Call {
    uint32_t selector;
    uint64_t sessionId;
  };
  std::vector<Call> Calls();
  size_t CallCount();
  // The targets registered so far, each with its session's reference.
  std::vector<ClientTarget> Targets();
  std::vector<uint64_t> DetachedSessions();
  void Clear();

  static constexpr uint32_t kFirstClientId = 0x8000;

 private:
  std::mutex fMutex;
  Handler fHandler;
  uint32_t fResult = 0;
  uint32_t fNextClient = kFirstClientId;
  std::vector<Call> fCalls;
  std::vector<ClientTarget> fTargets;
  std::vector<uint64_t> fDetached;
};

}  // namespace clientapi_testing
