// The drivers' MIDI devices over the port class's filters: every MIDI
// subdevice with a render pin is an output, one with a capture pin also an
// input, named by the friendly name its driver wrote for its interface.
#include <cstring>
#include <string>

#include "platform/ks/KsUser.h"
#include "platform/ks/adapter.h"
#include "platform/ks/ports.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/winmm/driver_devices.h"

namespace platform::winmm {
namespace {

std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return text;
}

std::u16string GuidText(const GUID& g) {
  char buffer[40];
  std::snprintf(buffer, sizeof(buffer), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return std::u16string(buffer, buffer + std::strlen(buffer));
}

// The friendly name stored for interface `link` ("\??\<instance>#<category>\<reference>").
std::string FriendlyOf(const std::u16string& link, const std::u16string& subdevice) {
  std::u16string name = subdevice;
  const std::u16string rest = link.size() > 4 ? link.substr(4) : link;
  const size_t slash = rest.rfind(u'\\');
  const size_t hash = rest.rfind(u'#', slash);
  if (slash != std::u16string::npos && hash != std::u16string::npos) {
    const std::u16string category = rest.substr(hash + 1, slash - hash - 1);
    const std::u16string key = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\" +
                               category + u"\\##?#" + rest.substr(0, slash) + u"\\#" + rest.substr(slash + 1) +
                               u"\\Device Parameters";
    platform::RegistryValue value;
    if (platform::RegistryQueryValue(key, u"FriendlyName", &value) == ERROR_SUCCESS && value.type == REG_SZ)
      name = platform::RegistryDataToString(value.data);
  }
  std::string narrow;
  for (char16_t c : name) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return narrow;
}

class KsMidiPin final : public DriverMidiPin {
 public:
  bool Open(const std::u16string& path, bool input) {
    fInput = input;
    return fPin.Open(path) && fPin.CreateMidi(input ? 3 : 0) && fPin.SetState(KSSTATE_RUN);
  }
  ~KsMidiPin() override { fPin.Close(); }
  bool Write(const uint8_t* bytes, size_t length) override {
    return fPin.Write(bytes, static_cast<ULONG>(length));
  }
  size_t Read(uint8_t* bytes, size_t room) override {
    ULONG got = 0;
    return fPin.Read(bytes, static_cast<ULONG>(room), &got) ? got : 0;
  }
  void Wait() override { fPin.WaitForPeriod(INFINITE); }
  void Wake() override { fPin.Wake(); }

 private:
  platform::ks::KsPin fPin;
  bool fInput = false;
};

class KsMidiDevices final : public DriverMidiDevices {
 public:
  std::vector<Device> Outputs() override { return List(false); }
  std::vector<Device> Inputs() override { return List(true); }
  std::unique_ptr<DriverMidiPin> Open(const Device& device, bool input) override {
    auto pin = std::make_unique<KsMidiPin>();
    if (!pin->Open(device.path, input)) return nullptr;
    return pin;
  }

 private:
  static std::vector<Device> List(bool input) {
    const std::u16string render = Upper(GuidText(KSCATEGORY_RENDER));
    std::vector<Device> list;
    for (const auto& s : platform::ks::Subdevices()) {
      PVOID midi = nullptr;
      if (!s.port || !NT_SUCCESS(s.port->QueryInterface(IID_IPortMidi, &midi))) continue;
      auto* port = static_cast<platform::ks::PortMidi*>(static_cast<IPortMidi*>(midi));
      const bool capture = port->Description() && port->Description()->PinCount > 3;
      port->Release();
      if (input && !capture) continue;
      for (const auto& link : s.interfaceLinks) {
        if (Upper(link).find(render) == std::u16string::npos) continue;
        list.push_back({FriendlyOf(link, s.name), u"\\\\?\\" + link.substr(4)});
        break;
      }
    }
    return list;
  }
};

}  // namespace

void UseDriverMidiDevices() { SetDriverMidiDevices(std::make_shared<KsMidiDevices>()); }

}  // namespace platform::winmm
