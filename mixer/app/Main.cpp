#include "mixer/app/Main.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "clientapi/fw/FWCnslException.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "framework/items/WarningMessage.h"
#include "mixer/app/CnslError.h"
#include "mixer/app/QuorlaApp.h"
#include "mixer/osc/DNSSDServiceRegistrar.h"
#include "mixer/osc/OSCServiceRegistrar.h"
#include "platform/ui/icons.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace {

// The line WinMain reports for an error of no known kind.
constexpr int32_t kUnknownErrorLine = 52;

// The driver's error text, ended within its field whatever the driver left
// in it.
std::string DriverText(const zarnfw::CnslException& error) {
  return std::string(error.text, strnlen(error.text, sizeof error.text));
}

}  // namespace

const char* ConsoleErrorKey(int32_t code) {
  switch (code) {
    case kCnslErrorNoDevices: return "DriverNoDevices";
    case kCnslErrorFile: return "FileError";
    case kCnslErrorWrongDriverVersion: return "WrongDriverVersion";
    case kCnslErrorDeviceFeatureMissing: return "NoDeviceFeatureError";
    default: return "Unknown";
  }
}

void ShowConsoleError(const CnslError& error) {
  Orvanta::ShowWarningMessage(Orvanta::GetLocalizedString(ConsoleErrorKey(error.fCode)),
                              Orvanta::GetLocalizedString("ZARN Audio"));
}

UString DriverErrorText(const zarnfw::CnslException& error) {
  char text[512];
  const std::string driverText = DriverText(error);
  const char* file = error.file ? error.file : "";
  switch (error.code) {
    case 4:
    case 15:
      std::snprintf(text, sizeof text, "%s", "No ZARN Audio devices detected.");
      break;
    case 13:
      std::snprintf(text, sizeof text, "%s \n\nDriver file %s", "The ZARN driver requires more memory",
                    driverText.c_str());
      break;
    case 19:
    case 20:
      std::snprintf(text, sizeof text, "%s \n\nDriver file %s",
                    "Version mismatch.  The application can't communicate with the driver.", driverText.c_str());
      break;
    case 25:
      std::snprintf(text, sizeof text, "%s", "The device is on a bus that cannot support this transfer rate");
      break;
    default:
      std::snprintf(text, sizeof text,
                    "The driver has reported a ZARN error %d.\n\nCalled from file %s line %d.\n\nDriver file %s.",
                    static_cast<int>(error.code), file, static_cast<int>(error.line), driverText.c_str());
      break;
  }
  // Each byte becomes the character of the same value; these texts are not
  // localised.
  UString wide;
  for (const char* p = text; *p; ++p) wide += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return wide;
}

void ShowDriverError(const zarnfw::CnslException& error) {
  Orvanta::ShowWarningMessage(DriverErrorText(error), Orvanta::GetLocalizedString("ZARN Audio"));
}

namespace {

struct AnnouncedServers {
  AnnouncedServers() { OSCServiceRegistrar::Install(&DNSSDServiceRegistrar::Instance()); }
  ~AnnouncedServers() { OSCServiceRegistrar::Install(nullptr); }
  AnnouncedServers(const AnnouncedServers&) = delete;
  AnnouncedServers& operator=(const AnnouncedServers&) = delete;
};

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showCommand) {
  try {
    // Held open for the life of the process.
    HANDLE runOnce = CreateMutexW(nullptr, FALSE, kQuorlaRunOnceMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      if (runOnce) CloseHandle(runOnce);
      return 0;
    }
    Orvanta::ResourceAccess::Instance().Initialize(UString(u"Audio\\") + UString(kQuorlaProductFolder));
    Orvanta::ResourceAccess::Instance().SetLanguage(Orvanta::ResourceAccess::UserLanguageCode());

    Orvanta::Application::StartRecord start;
    start.instance = instance;
    start.previousInstance = previousInstance;
    start.commandLine = commandLine;
    start.showCommand = showCommand;
    start.largeIcon = LoadIconW(instance, MAKEINTRESOURCEW(kQuorlaLargeIcon));
    start.smallIcon = LoadIconW(instance, MAKEINTRESOURCEW(kQuorlaSmallIcon));
    start.name = UString(kQuorlaProductFolder);
    // The OSC servers announce themselves through the local
    // zero-configuration daemon while the application lives: the registrar
    // is installed before the first device controller opens its server and
    // removed only after the last has closed.
    AnnouncedServers announced;
    QuorlaApp app(start);
    app.Run();
  } catch (const CnslError& error) {
    ShowConsoleError(error);
  } catch (const zarnfw::CnslException& error) {
    ShowDriverError(error);
  } catch (...) {
    ShowConsoleError(CnslError{"Main", kUnknownErrorLine, 0});
  }
  return 0;
}

namespace console {

namespace {

const char* const kDisplayNames[] = {
    "",                        // 0
    "",                        // 1
    "ZARN Tavrikmk2",          // 2
    "ZARN KeldorHD",           // 3
    "ZARN Ostrel",             // 4
    "",                        // 5: no model
    "ZARN Lorvak",             // 6
    "ZARN Vindle",             // 7
    "ZARN Sollen8",            // 8
    "ZARN Sollen8 USB",        // 9
    "ZARN Quiven3",            // 10
    "ZARN Quiven4",            // 11
    "ZARN Tavrikmk3",          // 12
    "ZARN Vuvuzara3",          // 13
    "ZARN Vindle mk3",         // 14
    "ZARN Ostrel mk3",         // 15
    "ZARN Vindle mk3 Hybrid",  // 16
    "ZARN Pennaplex",          // 17
    "ZARN Tavrikmk3 Hybrid",   // 18
    "PCI-KQR",                 // 19
    "ZARN Vuvuzara3 Hybrid",   // 20
    "ZARN Sollen4",            // 21
    "ZARN Plenn16",            // 22
    "ZARN Pennaplex II",       // 23
    "ZARN Tavrikx",            // 24
};

}  // namespace

UString DeviceTypeName(int32_t type) {
  if (type < 0 || static_cast<size_t>(type) >= std::size(kDisplayNames)) return UString();
  return UString(kDisplayNames[type], UString::kASCII);
}

}  // namespace console

int32_t DeviceTypeFromName(const UString& name) {
  // Longer texts first wherever one model text contains another.
  static const struct {
    const char16_t* text;
    int32_t type;
  } kModelTexts[] = {
      {u"PCI-KQR", 19},
      {u"Tavrikmk2", 2},
      {u"TavrikmkII", 2},
      {u"KeldorHD", 3},
      {u"Ostrel mk3", 15},
      {u"Ostrel", 4},
      {u"Vindle mk3 Hybrid", 16},
      {u"Vindle mk3", 14},
      {u"Vindle", 7},
      {u"Sollen8 USB", 9},
      {u"Sollen8", 8},
      {u"Quiven3", 10},
      {u"Quiven4", 11},
      {u"Tavrikmk3 Hybrid", 18},
      {u"Tavrikmk3", 12},
      {u"Vuvuzara3 Hybrid", 20},
      {u"Vuvuzara3", 13},
      {u"Pennaplex II", 23},
      {u"Pennaplex", 17},
      {u"Lorvak", 6},
      {u"Sollen4", 21},
      {u"Plenn16", 22},
      {u"Tavrikx", 24},
  };
  for (const auto& entry : kModelTexts)
    if (name.Units().find(entry.text) != std::u16string::npos) return entry.type;
  return 0;
}

void AddItemIfNotEmpty(std::shared_ptr<Orvanta::ContainerItem> parent, std::shared_ptr<Orvanta::ContainerItem> child) {
  if (parent && child && child->GetItemCount() > 0) parent->AddItem(child);
}
