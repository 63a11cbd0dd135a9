// The first base of every control: the hover notification and an empty
// hook. The console has no flyover (tooltip) window, so a hover shows
// nothing.
#pragma once

namespace smpte_console {

class FlyOverClient {
 public:
  virtual ~FlyOverClient() = default;
  virtual void MouseEntered() {}
  virtual void FlyOverHook() {}
};

}  // namespace smpte_console
