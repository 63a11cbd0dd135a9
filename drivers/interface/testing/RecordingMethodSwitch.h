// A method switch for tests of the control path, installed in place of the
// driver's selector switch (see ApiMethodHost.h). Every numbered operation
// above 0 that reaches a session is recorded (session, caller mode,
// selector, ParamBlock address and its first bytes) and answered by the
// handler set for its selector; a selector without a handler answers the
// default result and touches nothing. The host notifications (a client
// registered through a handle, a session detaching) are recorded too.
//
// Client libraries test their stubs against it: each stub's selector and
// ParamBlock layout show in the recorded call, and a handler plays the
// driver's part (reads the arguments through the ParamBlockReader, writes
// the StatusBlock and caller buffers, answers the result). Handlers run in
// the caller's thread with the session's drain gate held, as a real
// operation does; a fault raised by the reader ends the request with the
// fault's status.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "drivers/interface/shell/ApiMethodHost.h"
#include "drivers/interface/shell/ParamBlockReader.h"

namespace interface_testing {

struct MethodCall {
  uint64_t sessionId;  // the session's opaque reference
  KPROCESSOR_MODE mode;
  uint32_t selector;
  uint64_t paramBlock;
  // The ParamBlock's bytes the operation reads (its size in the selector
  // table, at most kRecordedParamBytes), as far as the memory there can be
  // read; none for a selector the table does not serve.
  std::vector<uint8_t> paramBytes;
};

struct ClientRegistration {
  uint32_t clientId;
  uint64_t sessionId;
  FILE_OBJECT* fileObject;
};

struct SessionDetach {
  uint64_t sessionId;
  FILE_OBJECT* fileObject;  // null for a kernel client's session
};

class RecordingMethodSwitch : public ApiMethodHost {
 public:
  static constexpr uint32_t kRecordedParamBytes = 256;
  using Handler = std::function<uint32_t(const MethodCall& call, ParamBlockReader& reader)>;

  RecordingMethodSwitch() = default;
  virtual ~RecordingMethodSwitch() = default;
  RecordingMethodSwitch(const RecordingMethodSwitch&) = delete;
  RecordingMethodSwitch& operator=(const RecordingMethodSwitch&) = delete;

  // An empty handler removes the selector's handler.
  void SetHandler(uint32_t selector, Handler handler);
  // The result of selectors without a handler (0 unless set).
  void SetDefaultResult(uint32_t result);

  std::vector<MethodCall> Calls();
  std::vector<ClientRegistration> Registrations();
  std::vector<SessionDetach> Detaches();
  // Forgets the recorded calls and notifications; handlers stay.
  void ClearRecords();

  uint32_t CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) override;
  void ClientRegistered(uint32_t clientId, uint64_t sessionId, FILE_OBJECT* fileObject) override;
  void SessionDetaching(uint64_t sessionId, FILE_OBJECT* fileObject) override;

 private:
  std::mutex fMutex;
  std::map<uint32_t, Handler> fHandlers;
  uint32_t fDefaultResult = 0;
  std::vector<MethodCall> fCalls;
  std::vector<ClientRegistration> fRegistrations;
  std::vector<SessionDetach> fDetaches;
};

}  // namespace interface_testing
