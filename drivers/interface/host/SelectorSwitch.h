// The selector switch of the numbered API: decodes an operation's ParamBlock
// (the StatusBlock address, then the arguments in the operation's order),
// obtains the DriverHoster and calls the operation's method. Installed as
// the sessions' method host (ApiSession::SetMethodHost).
//
// Argument kinds of the table: 'd' u64 device id, 'b' 12-byte buffer
// descriptor, 'p' u64 caller address, 't' 24-byte ClientTarget, 'y' one
// byte, 'u' u32, 'x' a u32 the client sends and the driver does not read.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ApiMethodHost.h"
#include "drivers/interface/shell/ControlProtocol.h"

class DriverHoster;

class SelectorSwitch : public ApiMethodHost {
 public:
  static constexpr uint32_t kLastSelector = 208;
  static constexpr uint32_t kMaxArguments = 6;

  struct Entry {
    const char* name;  // null: the selector is not served
    const char* kinds;
    bool returnsValue;
  };
  // The table row of a selector; null above the last selector.
  static const Entry* EntryOf(uint32_t selector);
  // Bytes of the ParamBlock that the operation reads (the StatusBlock
  // address included, the unread u32s too); 0 for an unserved selector.
  static uint32_t ParamBlockSize(uint32_t selector);
  // True for every served selector: each has its method in the host.
  static bool IsBuilt(uint32_t selector);

  struct Arguments {
    uint64_t value[kMaxArguments];  // in table order; a buffer's address, 0 for a target
    BufferDescriptor buffer;
    ClientTarget target;
  };

  SelectorSwitch() = default;
  virtual ~SelectorSwitch() = default;
  SelectorSwitch(const SelectorSwitch&) = delete;
  SelectorSwitch& operator=(const SelectorSwitch&) = delete;

  uint32_t CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) override;
  void ClientRegistered(uint32_t clientId, uint64_t sessionId, FILE_OBJECT* fileObject) override;
  void SessionDetaching(uint64_t sessionId, FILE_OBJECT* fileObject) override;

 private:
  static uint32_t Dispatch(DriverHoster& host, ApiSession& session, uint32_t selector, StatusBlock* status,
                           const Arguments& args);
};
