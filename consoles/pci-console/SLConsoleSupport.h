// What the console's three parts share: the checked driver call, the
// scoped update flag and the configuration-change scope.
#pragma once

#include <string>
#include <utility>

#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "consoles/pci-console/SLConsole.h"

namespace pci_console {

// A driver call whose status, when set, is thrown as a ZARN_Exception.
template <class... Params, class... Args>
uint32_t Checked(uint32_t (*call)(StatusBlock*, Params...), Args&&... args) {
  StatusBlock status{};
  const uint32_t result = call(&status, std::forward<Args>(args)...);
  zarn::ZARN_Exception::ThrowIfError(status);
  return result;
}

// Driver text in the ANSI code page.
std::string Narrow(const char16_t* text);
// printf into a ComboItem's 64 bytes: texts from the driver have any
// length, so the result is cut at 63 characters and terminated.
void SetItemText(ComboItem* item, const char* format, ...);

// "assert failed" with the source line, to the debugger output.
void TraceAssert(int line);

}  // namespace pci_console

// While it lives the console is changing controls itself: every event
// entry point returns at once.
class SLScopedFlag {
 public:
  explicit SLScopedFlag(SLConsole* console) : fConsole(console), fPrevious(console->fUpdating) {
    console->fUpdating = 1;
  }
  ~SLScopedFlag() { fConsole->fUpdating = fPrevious; }
  SLScopedFlag(const SLScopedFlag&) = delete;
  SLScopedFlag& operator=(const SLScopedFlag&) = delete;

 private:
  SLConsole* fConsole;
  uint32_t fPrevious;
};

// One driver configuration change: refused (application error 2) while
// another client streams; the token goes with the calls made inside it.
class SLConfigChangeScope {
 public:
  explicit SLConfigChangeScope(SLConsole* console);
  ~SLConfigChangeScope();
  SLConfigChangeScope(const SLConfigChangeScope&) = delete;
  SLConfigChangeScope& operator=(const SLConfigChangeScope&) = delete;
  uint32_t Token() const { return fToken; }

 private:
  SLConsole* fConsole;
  uint32_t fToken = 0;
};
