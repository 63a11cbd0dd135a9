// Requests of attached programs that the machine server leaves to a layer of
// the machine's own program: a layer above platform/win32 (the MIDI ports
// of platform/winmm) takes the kinds it serves here, and the server hands
// it each such request with what it needs to answer the program, list a
// handle against it and tell it things later. A request of such a kind
// that no layer took is answered Unserved.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/machine_messages.h"
#include "platform/win32/types.h"

namespace platform::machine {

struct ServiceCall {
  pid_t process = 0;
  // The answer on the request's own connection; false when it failed.
  std::function<bool(const Message&)> answer;
  // Lists a handle of the machine's table as the program's, under `name`:
  // the machine closes it when the program goes. False when the program
  // went meanwhile (the caller then closes it).
  std::function<bool(HANDLE handle, const std::u16string& name)> keep;
  // Whether the program holds `handle` under a name that starts `prefix`.
  std::function<bool(uint64_t handle, std::u16string_view prefix)> holds;
  // Says a message on the program's life connection, from any thread and
  // after the request was answered; false once the program is gone.
  std::function<bool(const Message&)> tell;
};

// False closes the program's connection (a request it had no right to make).
using Service = std::function<bool(const Message& request, const ServiceCall& call)>;

// Whether `kind` is a request that a service takes.
bool IsServiceKind(Kind kind);
// The layer that serves the kind; one per kind, the last one set.
void SetService(Kind kind, Service service);
// Null when no layer took the kind.
Service ServiceFor(Kind kind);

}  // namespace platform::machine
