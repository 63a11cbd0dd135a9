// Brackets a configuration change of the interface driver: opened by the
// constructor, closed by the destructor.
#pragma once

#include <cstdint>

namespace zarnfw {

class ConfigChangeScope {
 public:
  // Throws FWCnslException when the change cannot be opened.
  ConfigChangeScope();
  // Closes the change; a driver error here is dropped.
  ~ConfigChangeScope();
  ConfigChangeScope(const ConfigChangeScope&) = delete;
  ConfigChangeScope& operator=(const ConfigChangeScope&) = delete;

  uint32_t Count() const { return fCount; }

 private:
  uint32_t fCount = 0;
  uint8_t fOpen = 0;
};

}  // namespace zarnfw
