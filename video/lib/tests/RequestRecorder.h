// A filter driver above a named device of the booted machine that writes
// down every device-control request passing it (its code, its lengths and
// its input as the caller gave it) before passing it on unchanged, so that
// a test reads the library's requests as the driver below receives them.
// An answerer may instead complete a request itself, so that the caller
// gets a reply the driver below never sends. One recorder at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/wdm/Machine.h"
#include "platform/win32/clock.h"

struct RecordedRequest {
  uint32_t code = 0;
  uint32_t inputBytes = 0;
  uint32_t outputBytes = 0;
  std::vector<uint8_t> input;  // the caller's input buffer, as it was
  std::vector<uint8_t> extra;  // what the inspector copied besides
  platform::Ticks at = 0;      // the machine clock when it was sent
  uint32_t Word(size_t at) const { return Load<uint32_t>(at); }
  uint64_t Quad(size_t at) const { return Load<uint64_t>(at); }
  template <typename T>
  T Load(size_t at) const {
    T value{};
    if (at + sizeof value <= input.size()) std::memcpy(&value, input.data() + at, sizeof value);
    return value;
  }
};

class RequestRecorder {
 public:
  // Runs in the request's dispatch, before it goes on: may copy what the
  // input points at (the caller's memory is this process's).
  using Inspector = std::function<void(RecordedRequest&)>;
  // Runs after the inspector: true when it answered the request (it is
  // then completed with success and never reaches the driver below).
  using Answerer = std::function<bool(const RecordedRequest&)>;

  // Attaches above the device ("\Device\..." or "\DosDevices\...").
  RequestRecorder(platform::wdm::Machine& machine, const char16_t* deviceName, Inspector inspector = nullptr,
                  Answerer answerer = nullptr);
  // Detaches, when Detach was not called.
  ~RequestRecorder();
  RequestRecorder(const RequestRecorder&) = delete;
  RequestRecorder& operator=(const RequestRecorder&) = delete;

  bool Attached() const { return fAttached; }
  // Unloads the filter; true when it left nothing behind. No request of
  // the caller may be inside it then.
  bool Detach();
  // The requests recorded since the last time.
  std::vector<RecordedRequest> Take();

 private:
  platform::wdm::Machine& fMachine;
  bool fAttached = false;
};
