// The mixer console's entry and its start-up services: the run-once check,
// the warning boxes for errors that reach the top, the console's table of
// device type names, and two helpers of the configurations file.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "platform/ui/ui_types.h"

struct CnslError;
namespace zarnfw {
struct CnslException;
}
namespace Orvanta {
class ContainerItem;
}

// The name that keeps a second console from starting on the same machine.
inline constexpr char16_t kQuorlaRunOnceMutexName[] = u"ZARNQuorlaFXRunOnce";
// The product folder below "Audio\" that the resources are found in.
inline constexpr char16_t kQuorlaProductFolder[] = u"Quorla FX";
// The icon resources of the application's windows.
inline constexpr int kQuorlaLargeIcon = 107;
inline constexpr int kQuorlaSmallIcon = 108;

// Runs the console: refuses a second instance, points the resource locator
// at the console's resources and language, builds QuorlaApp, runs it and
// destroys it. Whatever escapes is shown in a warning box. Answers 0.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showCommand);

void ShowConsoleError(const CnslError& error);
void ShowDriverError(const zarnfw::CnslException& error);

// The formatted text of a driver error (at most 511 bytes), as
// ShowDriverError shows it.
UString DriverErrorText(const zarnfw::CnslException& error);
// The localised key of a console error's text.
const char* ConsoleErrorKey(int32_t code);

namespace console {

// The console's display name of a device type code ("ZARN Tavrikmk3"; empty
// for 0, 1, 5 and every code above 24). The configurations file stores it as
// a configuration's device name.
UString DeviceTypeName(int32_t type);

}  // namespace console

// The type code whose model text occurs in a device name; 0 when none does.
// Longer model texts are tested before the shorter texts they contain.
int32_t DeviceTypeFromName(const UString& name);

// Appends `child` to `parent` when both exist and the child holds at least
// one item; an empty group is left out.
void AddItemIfNotEmpty(std::shared_ptr<Orvanta::ContainerItem> parent, std::shared_ptr<Orvanta::ContainerItem> child);
