#include "drivers/interface/testing/RecordingMethodSwitch.h"

#include <cstring>

#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/shell/ApiSession.h"
#include "platform/wdm/pool.h"
#include "platform/wdm/probe.h"

namespace interface_testing {

namespace {

// User memory the probe reads, or kernel memory; a range that wraps past
// the end of the address space is neither (the arena counts it as kernel
// only so that user probes refuse it).
bool Readable(const void* p, size_t n) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  if (n == 0 || a + n < a) return false;
  return platform::wdm::IsReadableUserMemory(p, n) || platform::wdm::Pool::IsKernelAddress(p, n);
}

// The longest readable prefix of the ParamBlock, at most `limit` bytes (the
// operation's block size): never more than the operation would read, so a
// caller's block of just that size is not read past its end.
std::vector<uint8_t> CopyReadablePrefix(uint64_t address, uint32_t limit) {
  const auto* p = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
  if (!p) return {};
  size_t n = limit;
  while (n > 0 && !Readable(p, n)) n = n > 8 ? n / 2 : n - 1;
  if (n == 0) return {};
  // Kernel memory is ours to copy; the client's goes through the kernel's
  // copy, which no sanitizer takes for an access of ours.
  if (platform::wdm::Pool::IsKernelAddress(p, n)) return std::vector<uint8_t>(p, p + n);
  std::vector<uint8_t> bytes(n);
  if (!platform::wdm::CopyFromUserMemory(bytes.data(), p, n)) return {};
  return bytes;
}

// The operation's ParamBlock size in the selector table, at most
// kRecordedParamBytes; nothing for a selector the table does not serve.
uint32_t RecordedBytes(uint32_t selector) {
  const uint32_t size = SelectorSwitch::ParamBlockSize(selector);
  return size < RecordingMethodSwitch::kRecordedParamBytes ? size : RecordingMethodSwitch::kRecordedParamBytes;
}

}  // namespace

void RecordingMethodSwitch::SetHandler(uint32_t selector, Handler handler) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (handler) fHandlers[selector] = std::move(handler);
  else fHandlers.erase(selector);
}

void RecordingMethodSwitch::SetDefaultResult(uint32_t result) {
  std::lock_guard<std::mutex> lock(fMutex);
  fDefaultResult = result;
}

std::vector<MethodCall> RecordingMethodSwitch::Calls() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fCalls;
}

std::vector<ClientRegistration> RecordingMethodSwitch::Registrations() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fRegistrations;
}

std::vector<SessionDetach> RecordingMethodSwitch::Detaches() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDetaches;
}

void RecordingMethodSwitch::ClearRecords() {
  std::lock_guard<std::mutex> lock(fMutex);
  fCalls.clear();
  fRegistrations.clear();
  fDetaches.clear();
}

uint32_t RecordingMethodSwitch::CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) {
  MethodCall call{session.Id(), session.Mode(), selector, paramBlock,
                  CopyReadablePrefix(paramBlock, RecordedBytes(selector))};
  Handler handler;
  uint32_t result;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fCalls.push_back(call);
    auto it = fHandlers.find(selector);
    if (it != fHandlers.end()) handler = it->second;
    result = fDefaultResult;
  }
  // Outside the lock: a handler may look at the records, and a fault it
  // raises must leave no lock held.
  if (!handler) return result;
  ParamBlockReader reader(paramBlock, session.Mode());
  return handler(call, reader);
}

void RecordingMethodSwitch::ClientRegistered(uint32_t clientId, uint64_t sessionId, FILE_OBJECT* fileObject) {
  std::lock_guard<std::mutex> lock(fMutex);
  fRegistrations.push_back({clientId, sessionId, fileObject});
}

void RecordingMethodSwitch::SessionDetaching(uint64_t sessionId, FILE_OBJECT* fileObject) {
  std::lock_guard<std::mutex> lock(fMutex);
  fDetaches.push_back({sessionId, fileObject});
}

}  // namespace interface_testing
