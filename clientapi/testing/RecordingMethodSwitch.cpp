#include "clientapi/testing/RecordingMethodSwitch.h"

#include "drivers/interface/shell/ApiSession.h"

namespace clientapi_testing {

uint32_t RecordingMethodSwitch::CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fCalls.push_back({selector, session.Id()});
    handler = fHandler;
  }
  ParamBlockReader reader(paramBlock, session.Mode());
  if (handler) return handler(session, selector, reader);
  reader.Status();
  if (selector == 6) {
    reader.U32();
    ClientTarget target = reader.Target();
    target.session = session.Id();
    std::lock_guard<std::mutex> lock(fMutex);
    fTargets.push_back(target);
    return fNextClient++;
  }
  std::lock_guard<std::mutex> lock(fMutex);
  return fResult;
}

void RecordingMethodSwitch::SessionDetaching(uint64_t sessionId, FILE_OBJECT*) {
  std::lock_guard<std::mutex> lock(fMutex);
  fDetached.push_back(sessionId);
}

void RecordingMethodSwitch::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(fMutex);
  fHandler = std::move(handler);
}

void RecordingMethodSwitch::SetResult(uint32_t result) {
  std::lock_guard<std::mutex> lock(fMutex);
  fResult = result;
}

std::vector<RecordingMethodSwitch::Call> RecordingMethodSwitch::Calls() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fCalls;
}

size_t RecordingMethodSwitch::CallCount() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fCalls.size();
}

std::vector<ClientTarget> RecordingMethodSwitch::Targets() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fTargets;
}

std::vector<uint64_t> RecordingMethodSwitch::DetachedSessions() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDetached;
}

void RecordingMethodSwitch::Clear() {
  std::lock_guard<std::mutex> lock(fMutex);
  fCalls.clear();
  fTargets.clear();
  fDetached.clear();
  fHandler = nullptr;
  fResult = 0;
}

}  // namespace clientapi_testing
