#include "mixer/app/program/ControlSurfaceSetup.h"

#include <cstdint>

#include "clientapi/fw/InterfaceOperations.h"
#include "framework/core/UString.h"
#include "framework/items/ApplicationName.h"
#include "framework/items/Preference.h"
#include "hardware/surfaces/MackieSurface.h"
#include "mixer/app/Main.h"
#include "mixer/app/PlugInRequests.h"
#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "surface/SurfaceList.h"

namespace control_surface_setup {
namespace {

// The plug-in's menu title, which names its per-unit choice.
constexpr char16_t kPlugInName[] = u"Quorla Control Surfaces";
// The unit's info strings the console names it by.
constexpr uint32_t kInfoStringName = 0;
constexpr uint32_t kInfoStringSerial = 3;
constexpr uint32_t kInfoStringLength = 255;

UString InfoString(uint64_t id, uint32_t kind, bool* ok) {
  WCHAR text[kInfoStringLength + 1] = {};
  StatusBlock status{};
  zarnfw::GetDeviceInfoString(&status, id, kind, text, kInfoStringLength);
  if (status.code != 0) *ok = false;
  text[kInfoStringLength] = 0;
  return UString(reinterpret_cast<const char16_t*>(text));
}

// The console's name before its application object exists, so the choice
// lands in the console's own preferences file.
bool ConsoleName(UString& name) {
  name = UString(kQuorlaProductFolder);
  return true;
}

}  // namespace

bool ConfigureDefaultSurface() {
  const uint32_t in = SurfaceList::FindMidiInByName(kDefaultSurfacePort);
  const uint32_t out = SurfaceList::FindMidiOutByName(kDefaultSurfacePort);
  if (in == kUnresolvedPort || out == kUnresolvedPort) return false;
  if (SurfaceList::ReadSurfaceList().empty()) SurfaceList::WriteSurfaceList({{in, out, kSurfaceMackie, 0, 0}});
  return true;
}

std::unique_ptr<hardware::MackieSurface> AddDefaultSurface() {
  auto surface = std::make_unique<hardware::MackieSurface>(kDefaultSurfacePort);
  ConfigureDefaultSurface();
  return surface;
}

void EnableForUnits() {
  Orvanta::SetApplicationNameSource(&ConsoleName);
  for (uint32_t index = 0;; ++index) {
    StatusBlock status{};
    uint64_t id = 0;
    zarnfw::GetDeviceIdAtIndex(&status, &id, sizeof id, index);
    if (status.code != 0 || id == 0) break;
    bool ok = true;
    UString group = UString(u"ZARN ") + InfoString(id, kInfoStringName, &ok);
    group += UString(u"_");
    group += InfoString(id, kInfoStringSerial, &ok);
    group += UString(u"_");
    group += UString(kPlugInName);
    if (!ok) continue;
    try {
      Orvanta::Preference preferences(group);
      int32_t enabled = 0;
      if (!preferences.GetSInt32(UString(u"Enabled"), enabled)) preferences.SetSInt32(UString(u"Enabled"), 1);
    } catch (...) {
      // No preferences: the user enables the plug-in from the menu.
    }
  }
  Orvanta::SetApplicationNameSource(nullptr);
  // The console loads the tree again under its own name.
  Orvanta::Preference::ForgetTree();
}

}  // namespace control_surface_setup
