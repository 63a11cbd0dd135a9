#include "framework/items/ApplicationName.h"

#include "framework/items/ResourceAccess.h"

namespace Orvanta {

namespace {
ApplicationNameSource gSource = nullptr;
}  // namespace

void SetApplicationNameSource(ApplicationNameSource source) { gSource = source; }

UString GetApplicationName() {
  UString name;
  if (gSource && gSource(name)) return name;
  return ResourceAccess::Instance().GetProductName();
}

}  // namespace Orvanta
