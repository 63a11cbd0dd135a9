#include "clientapi/fw/ConfigChangeScope.h"

#include "clientapi/fw/FWCnslException.h"
#include "clientapi/fw/InterfaceOperations.h"

namespace zarnfw {

namespace {
constexpr const char* kSourceFile = "configclasses";
}

ConfigChangeScope::ConfigChangeScope() {
  FWCnslException record(kSourceFile, __LINE__);
  fCount = BeginConfigChange(record.Status());
  ThrowIfDriverError(record);
  fOpen = 1;
}

ConfigChangeScope::~ConfigChangeScope() {
  if (!fOpen || fCount == 0) return;
  FWCnslException record(kSourceFile, __LINE__);
  EndConfigChange(record.Status(), fCount);
}

}  // namespace zarnfw
