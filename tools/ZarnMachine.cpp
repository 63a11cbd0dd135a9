// zarn-machine: boots the simulated machine with the software bus and the
// interface driver, opens the interface driver's control device the way a
// user program does and speaks its protocol (attach, the API version check,
// detach), plugs the machine description's units into the simulated buses
// (the built-in default: one FireWire Tavrikmk3), prints what the Plug and
// Play manager made of them (the functional device, the published device
// interfaces, the software-bus children, or why the start was refused; for
// a PCI card, the card driver's device and the card's model and rate read
// through the card's client library),
// lists the USB interfaces behind the service host as the console's
// enumeration does (the default machine plugs one), pulls the units again,
// unloads the drivers and reports anything they left behind. Exit status 0 when every step succeeded and every unload was
// clean.
//
//   zarn-machine [--machine <description file>] [--capture <folder>]
//   zarn-machine serve [--machine <description file>]
//   zarn-machine status
//   zarn-machine stop
//   zarn-machine installed
//
// serve boots the machine and the description's units and serves them to
// the programs that attach (the socket machine.sock in the machine root)
// until zarn-machine stop, SIGINT or SIGTERM; the served default machine
// (no --machine) also has a Mackie Control on the MIDI ports "Mackie
// Control", which every attached program lists. status lists the attached
// programs (process id, name, open handles per device and MIDI port), the
// machine's devices, its MIDI ports and how much of the package it holds;
// stop tells the programs and ends the machine. installed lists the
// package entry by entry (tools/package/Package.h): each program file,
// module, registration, driver file, image and Resources folder, and
// whether the machine root holds it.
//
// Both the demo and serve install the package on the machine root first,
// as the package's setup does; serve installs the driver files too and
// loads the drivers from them.
//
// --capture writes what each FireWire unit captured of the host's stream
// as "<folder>/<unit name>.wav" (24-bit, one channel per output) before the
// units are pulled; with serve, when the machine stops (the captures of its
// attached programs' streams).
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/bus/BusDriver.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/shell/ControlDevice.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "drivers/midi/include/UsbMidi.h"
#include "drivers/midi/interface/InterfaceMidiAdapter.h"
#include "drivers/midi/port/ZarnMidiDriver.h"
#include "drivers/midi/usb/UsbMidiDriver.h"
#include "drivers/wave/card/AudioBoss.h"
#include "drivers/wave/interface/AudioBoss.h"
#include "drivers/wave/WavePackages.h"
#include "drivers/interface/shell/DriverShell.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "drivers/video/fwvideo/DriverApi.h"
#include "drivers/video/fwvideo/FWVideoDevice.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "drivers/video/fwvideo/FWVideoProtocol.h"
#include "drivers/video/fwvideo/FireWireNode.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/MixerRecords.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "drivers/video/pci/PCIVideoAdapter.h"
#include "hardware/Hardware.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "hardware/firewire/FireWireUnit.h"
#include "hardware/pcicard/PciKqrCard.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "hardware/pcivideo/VideoCardBridge.h"
#include "platform/ks/adapter.h"
#include "hardware/MachineDescription.h"
#include "hardware/servicehost/PennaplexServiceHost.h"
#include "hardware/usb/PennaplexUnit.h"
#include "framework/core/UString.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/PennaplexInterfaceList.h"
#include "mixer/model/device/DeviceTypeName.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/DriverPackage.h"
#include "platform/wdm/Machine.h"
#include "hardware/surfaces/MackieSurface.h"
#include "platform/wdm/MachineServer.h"
#include "platform/winmm/driver_devices.h"
#include "platform/winmm/mmsystem.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/files.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_messages.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/sync.h"
#include "tools/package/Package.h"

namespace {

std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

int gFailures = 0;

void Step(bool ok, const char* what, const std::string& detail = {}) {
  std::printf("  %-44s %s%s%s\n", what, ok ? "ok" : "FAILED", detail.empty() ? "" : ": ", detail.c_str());
  if (!ok) ++gFailures;
}

// A user session on the video driver's control device that lists its
// nodes: each node's handle and its device type (property 0).
void ListVideoNodes() {
  std::printf("%s\n", Narrow(kFWVideoUserDeviceName).c_str());
  HANDLE device = CreateFileW(kFWVideoUserDeviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  Step(device != INVALID_HANDLE_VALUE, "open the video control device");
  if (device == INVALID_HANDLE_VALUE) return;
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  alignas(8) uint8_t header[kHeaderBytes] = {};
  const uint32_t magic = kHeaderMagic, magic2 = kHeaderMagic2, size = kHeaderBytes;
  const uint64_t eventHandle = reinterpret_cast<uint64_t>(event);
  std::memcpy(header + kHeaderMagicAt, &magic, 4);
  std::memcpy(header + kHeaderSizeAt, &size, 4);
  std::memcpy(header + kHeaderMagic2At, &magic2, 4);
  std::memcpy(header + kHeaderEventAt, &eventHandle, 8);
  auto send = [&](uint32_t function, uint32_t selector, uint64_t argument) {
    alignas(8) uint8_t block[kCallBlockBytes] = {};
    const uint64_t at = reinterpret_cast<uint64_t>(header);
    std::memcpy(block + kCallHeaderAt, &at, 8);
    std::memcpy(block + kCallArgumentAt, &argument, 8);
    std::memcpy(block + kCallSelectorAt, &selector, 4);
    uint32_t result = 0;
    DWORD bytes = 0;
    if (!DeviceIoControl(device, FWVideoIoctl(function), block, sizeof block, &result, sizeof result, &bytes, nullptr))
      return 0u;
    return result;
  };
  Step(send(1, 0, kFWVideoOpenUser) == 1, "open a video session");
  // Records: the status address, then the selector's fields.
  struct {
    uint64_t status;
    uint32_t fields[8];
  } record{};
  FWVideoApiStatus status{};
  record.status = reinterpret_cast<uint64_t>(&status);
  record.fields[0] = 1;  // a client of kind 1
  const uint32_t client = send(3, kFWVideoApiRegisterClient, reinterpret_cast<uint64_t>(&record));
  char id[24];
  std::snprintf(id, sizeof id, "id 0x%06X", client);
  Step(client != 0, "register a video client", id);
  const uint32_t nodes = send(3, kFWVideoApiGetNodeCount, reinterpret_cast<uint64_t>(&record));
  std::printf("    video nodes: %u\n", nodes);
  for (uint32_t i = 0; i < nodes; ++i) {
    record = {};
    record.status = reinterpret_cast<uint64_t>(&status);
    record.fields[0] = i;
    const uint32_t handle = send(3, kFWVideoApiGetNthNode, reinterpret_cast<uint64_t>(&record));
    record = {};
    record.status = reinterpret_cast<uint64_t>(&status);
    record.fields[0] = client;
    record.fields[1] = handle;
    record.fields[2] = 0;  // the device type
    const uint32_t type = send(3, kFWVideoApiGetNodeProperty, reinterpret_cast<uint64_t>(&record));
    std::printf("      node %u: device type %u\n", handle, type);
  }
  Step(send(2, 0, 0) == 1, "close the video session");
  CloseHandle(device);
  CloseHandle(event);
}

// One user session on the interface driver's control device.
void TalkToInterfaceDriver() {
  std::printf("%s\n", Narrow(kInterfaceDriverUserDeviceName).c_str());
  HANDLE device = CreateFileW(kInterfaceDriverUserDeviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  Step(device != INVALID_HANDLE_VALUE, "open the control device");
  if (device == INVALID_HANDLE_VALUE) return;
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ClientBlock block;
  InitClientBlock(block);
  block.eventHandle = reinterpret_cast<uint64_t>(event);

  auto send = [&](uint32_t code, uint32_t selector, uint64_t argument, uint32_t* result) {
    MethodRequest request{};
    request.clientBlock = reinterpret_cast<uint64_t>(&block);
    request.argument = argument;
    request.selector = selector;
    DWORD bytes = 0;
    *result = 0;
    return DeviceIoControl(device, code, &request, sizeof(request), result, sizeof(*result), &bytes, nullptr) != 0;
  };

  uint32_t result = 0;
  bool ok = send(kIoctlApiAttach, 0, kUserAttachValue, &result) && result == 1 && block.ringAddress != 0;
  Step(ok, "attach a session", "result " + std::to_string(result));
  if (ok) {
    const auto* ring = reinterpret_cast<NotificationRing*>(static_cast<uintptr_t>(block.ringAddress));
    uint32_t regionSize = 0;
    std::memcpy(&regionSize, ring, sizeof(regionSize));
    Step(regionSize == kRingRegionSize, "map the notification ring", std::to_string(regionSize) + " bytes");
    ok = send(kIoctlApiCall, 0, kDriverApiVersion, &result) && result == 0;
    Step(ok, "check the API version", "version " + std::to_string(kDriverApiVersion) + " answers " +
                                          std::to_string(result));
    ok = send(kIoctlApiDetach, 0, 0, &result);
    Step(ok, "detach the session");
  }
  CloseHandle(event);
  Step(CloseHandle(device) != 0, "close the control device");
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  return text;
}

// Enabled device interfaces of a class, as a program's notification sees them.
std::vector<std::u16string> EnabledInterfaces(const GUID& guid) {
  std::vector<std::u16string> links;
  GUID filter = guid;
  PVOID entry = nullptr;
  IoRegisterPlugPlayNotification(
      EventCategoryDeviceInterfaceChange, PNPNOTIFY_DEVICE_INTERFACE_INCLUDE_EXISTING_INTERFACES, &filter, nullptr,
      [](PVOID record, PVOID context) {
        auto* r = static_cast<PDEVICE_INTERFACE_CHANGE_NOTIFICATION>(record);
        auto* out = static_cast<std::vector<std::u16string>*>(context);
        if (r->Event == GUID_DEVICE_INTERFACE_ARRIVAL)
          out->emplace_back(r->SymbolicLinkName->Buffer, r->SymbolicLinkName->Length / sizeof(WCHAR));
        return static_cast<NTSTATUS>(STATUS_SUCCESS);
      },
      &links, &entry);
  if (entry) IoUnregisterPlugPlayNotification(entry);
  return links;
}

void PrintInterfaces() {
  const auto perInterface = EnabledInterfaces(FunctionalDeviceBase::kDeviceInterface);
  const auto main = EnabledInterfaces(ControlDevice::kMainInterface);
  std::printf("    interfaces: %zu per-interface, %zu main\n", perInterface.size(), main.size());
  for (const auto& link : perInterface) std::printf("      %s\n", Narrow(link).c_str());
  for (const auto& link : main) std::printf("      %s (main)\n", Narrow(link).c_str());
}

void PrintChildren(platform::wdm::Machine& machine, PDEVICE_OBJECT softwareBus) {
  if (!softwareBus) return;
  const auto children = machine.Children(softwareBus);
  std::printf("    software-bus children: %zu\n", children.size());
  for (PDEVICE_OBJECT child : children) {
    platform::wdm::Machine::DeviceInfo info;
    if (!machine.Describe(child, &info)) continue;
    std::printf("      %s  service %s%s\n", Narrow(info.instancePath).c_str(),
                info.service.empty() ? "(none)" : Narrow(info.service).c_str(),
                info.driverless ? ", no driver installed" : "");
  }
}

// The PCI card: the card driver started it, and its client library reads
// the card's model and sample rate through the control device.
void PrintCard(platform::wdm::Machine& machine, PDEVICE_OBJECT pdo, const platform::wdm::Machine::DeviceInfo& info) {
  Step(info.service == sl::kServiceName, "the card driver serves it", Narrow(info.service));
  Step(info.started && sl::CardDevice() != nullptr, "the card device started",
       info.started ? Narrow(sl::kDeviceName) : std::string("start failed"));
  if (!info.started) return;
  StatusBlock s{};
  WCHAR model[32] = {};
  zarn::GetCardModelName(&s, model, sizeof model);
  const std::string modelText = Narrow(std::u16string_view(reinterpret_cast<const char16_t*>(model)));
  Step(s.code == 0 && !modelText.empty(), "GetCardModelName", s.code ? "error " + std::to_string(s.code) : modelText);
  StatusBlock r{};
  const uint32_t rate = zarn::GetSampleRate(&r);
  Step(r.code == 0 && rate != 0, "GetSampleRate", r.code ? "error " + std::to_string(r.code) : std::to_string(rate) + " Hz");
  std::printf("    card model %s, rate %u Hz\n", modelText.c_str(), rate);
  // The wave child the card driver enumerates from its service's list.
  for (PDEVICE_OBJECT child : machine.Children(pdo)) {
    platform::wdm::Machine::DeviceInfo childInfo;
    if (!machine.Describe(child, &childInfo)) continue;
    std::printf("    card child %s%s\n", Narrow(childInfo.instancePath).c_str(),
                childInfo.driverless ? ", no driver installed" : "");
    Step(childInfo.service == u"ZSLWave64" && childInfo.started, "the card's wave driver started on its wave child",
         childInfo.started ? Narrow(childInfo.service) : std::string("not started"));
  }
}

// What the Plug and Play manager made of one plugged unit.
void PrintUnit(platform::wdm::Machine& machine, platform::bus::Buses& buses, const hardware::Unit& unit,
               uint32_t slot) {
  std::printf("  %s %s, product %u, unique id %s\n", hardware::FamilyName(unit.Family()), unit.Name().c_str(),
              unit.ProductId(), Hex(unit.UniqueId()).c_str());
  if (unit.Family() == hardware::BusFamily::kFireWire)
    std::printf("    firmware version 0x%06X\n", static_cast<const hardware::FireWireUnit&>(unit).FirmwareVersion());
  PDEVICE_OBJECT pdo = buses.ChildOf(slot);
  platform::wdm::Machine::DeviceInfo info;
  const bool known = pdo && machine.Describe(pdo, &info);
  Step(known, "the bus reports the unit", known ? Narrow(info.instancePath) : std::string("no child"));
  if (!known) return;
  if (dynamic_cast<const hardware::PciKqrCard*>(&unit)) return PrintCard(machine, pdo, info);
  if (auto* usb = dynamic_cast<const hardware::PennaplexUnit*>(&unit)) {
    // The family's interfaces are the service host's, which publishes one
    // service for each.
    std::printf("    model %u, serial %08X, firmware %08X\n", usb->Model(), usb->Serial(), usb->Quadlet(0));
    Step(info.service == hardware::PennaplexServiceHost::kServiceName, "the service host serves it",
         Narrow(info.service));
    hardware::PennaplexServiceHost* host = hardware::PennaplexServiceHost::Instance();
    bool published = false;
    if (host)
      for (uint32_t id : host->ServiceIds()) published = published || host->UnitOf(id).get() == usb;
    Step(info.started && published, "a service of the interface is published");
    return;
  }
  if (unit.Name() == hardware::kPciBridgeUnitName || dynamic_cast<const hardware::VideoCardBridge*>(&unit)) {
    // A PCI-to-PCI bridge is the system's: no driver of the package binds
    // to it (the card's driver sets the card's bridge up through the
    // card). What the machine made of it is said as it is.
    const bool bridgeClass = std::find(info.compatibleIds.begin(), info.compatibleIds.end(), u"PCI\\CC_0604") !=
                             info.compatibleIds.end();
    std::printf("    a PCI-to-PCI bridge%s: %s, %s\n", bridgeClass ? " (class 0x0604)" : "",
                info.service.empty() ? "no function driver" : ("function driver " + Narrow(info.service)).c_str(),
                info.started ? "started" : info.failed ? "failed" : info.driverless ? "left to the system" : "stopped");
    Step(bridgeClass && info.service.empty() && !info.failed, "no function driver binds to the bridge",
         info.service.empty() ? Narrow(info.instancePath) : Narrow(info.service));
    return;
  }
  if (dynamic_cast<const hardware::PciVideoCard*>(&unit)) {
    // A PCI video card: the video card driver, a port-class adapter with a
    // wave subdevice per stereo endpoint.
    Step(info.service == pcivideo::kPCIVideoServiceName, "the video card driver serves it", Narrow(info.service));
    Step(info.started, "the card started");
    std::printf("    wave subdevices: %zu\n", platform::ks::Subdevices().size());
    return;
  }
  if (dynamic_cast<const hardware::FwVideoUnit*>(&unit)) {
    // A video interface's unit: the video driver's function device with
    // the unit's node.
    Step(info.service == kFWVideoServiceName, "the video driver serves it", Narrow(info.service));
    FWVideoDevice* video = pdo->AttachedDevice ? FWVideoDevice::Of(pdo->AttachedDevice) : nullptr;
    const bool started = info.started && video && video->State() == FWVideoDevice::kStarted && video->Node();
    std::printf("    video device type %u\n", started ? static_cast<unsigned>(video->Node()->DeviceType()) : 0u);
    Step(started, "video function device started with its node");
    return;
  }
  Step(info.service == kInterfaceDriverServiceName, "the interface driver serves it", Narrow(info.service));
  FunctionalDeviceBase* device = pdo->AttachedDevice ? FunctionalDeviceBase::Of(pdo->AttachedDevice) : nullptr;
  auto* functional = device ? static_cast<FunctionalDevice*>(device) : nullptr;
  Driver* model = functional ? functional->Model() : nullptr;
  if (info.started && device) {
    std::printf("    functional device %s, state %u, model %s\n", Narrow(platform::wdm::DeviceName(device->DeviceObject())).c_str(),
                device->State(), model ? "bound" : "none");
    Step(true, "functional device started");
  } else {
    // The model factory refused the start: the unit runs without a driver
    // model, which fails the run.
    char why[96];
    if (!ModelFactory::FindProduct(unit.ProductId()))
      std::snprintf(why, sizeof why, "product %u has no driver model", unit.ProductId());
    else
      std::snprintf(why, sizeof why, "status 0x%08X", functional ? static_cast<unsigned>(functional->StartFailure()) : 0u);
    Step(false, "functional device started", std::string("start refused: ") + why);
  }
  Step(model != nullptr, "model bound",
       model ? "model " + std::to_string(model->GetModelDescriptorId()) + ", product " + std::to_string(model->GetProductId())
             : std::string("no driver model"));
}

// Each FireWire unit's capture of the host's stream as a WAV file named
// after the unit; a unit that never streamed has none.
void WriteCaptures(hardware::Hardware& hardware, const std::vector<uint32_t>& slots, const std::string& folder) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  Step(!made, ("the capture folder " + folder).c_str(), made ? made.message() : std::string("ready"));
  if (made) return;
  for (uint32_t slot : slots) {
    auto unit = std::dynamic_pointer_cast<hardware::FireWireUnit>(hardware.Find(slot));
    if (!unit) continue;
    std::string name;
    for (char c : unit->Name()) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    const std::string path = (std::filesystem::path(folder) / (name + ".wav")).string();
    std::string error;
    if (unit->WriteCaptureWav(path, &error))
      Step(true, ("capture of " + unit->Name()).c_str(), path);
    else if (error == "the unit has not streamed")
      std::printf("  capture of %s: none, the unit has not streamed\n", unit->Name().c_str());
    else
      Step(false, ("capture of " + unit->Name()).c_str(), error);
  }
}

// The host's end of a mixer-message link, as a console keeps it: its own
// state and sequence, the peer's last state and sequence.
struct MixerLinkPeer {
  uint8_t state = 0, peer = 0, sequence = 0, received = 0;
  void Receive(const MixerMessageRecord& r) {
    if (r.length < 4 || r.length % 4 || r.length > 248 || r.data[0] > 2) {
      state = 0;
      return;
    }
    const uint8_t a = r.data[0];
    const bool gap = static_cast<uint8_t>(received + 1) != r.data[1];
    received = r.data[1];
    if (gap && state == 2) {
      state = 0;
      return;
    }
    if (gap && state == 1) return;
    static constexpr uint8_t kNext[3][3] = {{1, 1, 0}, {1, 2, 2}, {0, 2, 2}};
    state = kNext[state][a];
    peer = a;
  }
  MixerMessageRecord Packet(const std::vector<uint8_t>& payload) {
    MixerMessageRecord r{};
    r.data[0] = state;
    r.data[1] = sequence++;
    uint32_t n = 2;
    if (state == 2)
      for (uint8_t b : payload) r.data[n++] = b;
    while (n < 4 || n % 4) r.data[n++] = 0;
    r.length = n;
    return r;
  }
};

// The mixer of an effects-mixer unit through the numbered API: the message
// size (193), the unit's packets read (194) and the host's sent (195) until
// the link forms, a fader value written to the unit's store; with audio
// running, the meter stream (196) and the analysis samples (204).
void TalkToEffectsMixer(hardware::EffectsMixerUnit& unit) {
  std::printf("  mixer messages with %s\n", unit.Name().c_str());
  StatusBlock s{};
  uint64_t id = 0;
  zarnfw::GetDeviceIdAtIndex(&s, &id, sizeof id, 0);
  Step(s.code == 0 && id != 0, "the unit is a device of the driver");
  if (s.code != 0 || id == 0) return;
  const uint32_t client = zarnfw::RegisterClient(&s, 1, ClientTarget{});
  zarnfw::SetMixerNotify(&s, client, 1);
  Step(s.code == 0, "listen for mixer messages", "client " + std::to_string(client));
  const uint32_t size = zarnfw::GetMixerMessageMaxSize(&s, id);
  Step(size == 248, "GetMixerMessageMaxSize (193)", std::to_string(size) + " bytes");
  MixerLinkPeer link;
  // "f", address of mix 0 input 0's fader, 0.5.
  const uint32_t fader = 0x02020300;
  const float half = 0.5f;
  std::vector<uint8_t> message = {'f'};
  for (int i = 0; i < 4; ++i) message.push_back(static_cast<uint8_t>(fader >> (8 * i)));
  uint32_t bits;
  std::memcpy(&bits, &half, 4);
  for (int i = 0; i < 4; ++i) message.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  int ticks = 0, linkedAt = -1;
  uint32_t packets = 0;
  for (; ticks < 90; ++ticks) {
    MixerMessageRecord in{};
    do {
      in = MixerMessageRecord{};
      zarnfw::ReadMixerMessage(&s, id, &in);
      if (in.length) {
        ++packets;
        link.Receive(in);
      }
    } while (in.length && s.code == 0);
    if (link.state == 2 && linkedAt < 0) linkedAt = ticks;
    MixerMessageRecord out = link.Packet(linkedAt >= 0 && ticks == linkedAt ? message : std::vector<uint8_t>{});
    zarnfw::SendMixerMessage(&s, id, &out);
    if (linkedAt >= 0 && unit.Mixer().FloatAt(fader) == half) break;
    Sleep(33);
  }
  Step(packets > 0, "ReadMixerMessage (194)", std::to_string(packets) + " packets from the unit");
  Step(linkedAt >= 0, "SendMixerMessage (195): the link forms",
       linkedAt >= 0 ? "linked after " + std::to_string(linkedAt + 1) + " ticks" : "state " + std::to_string(link.state));
  Step(unit.Mixer().FloatAt(fader) == half, "a fader message reaches the unit's store");

  // A knob turned on the unit's front panel: mix 1 input 2's pan, reported
  // to the host as an "f" message with its wire address and value.
  if (linkedAt >= 0) {
    const uint32_t pan = hardware::EffectsMixer::MixInput(1, 2, 2);
    const float turned = -0.5f;
    uint8_t expected[9] = {'f'};
    std::memcpy(expected + 1, &pan, 4);
    std::memcpy(expected + 5, &turned, 4);
    bool heard = false;
    for (int tick = 0; tick < 90 && !heard; ++tick) {
      // The unit reports a turn only while its link is up: on a busy
      // machine the link may have dropped and formed again meanwhile, so
      // the knob is turned again now and then until the host hears it.
      if (tick % 10 == 0) unit.Mixer().TurnKnob(pan, turned);
      MixerMessageRecord in{};
      do {
        in = MixerMessageRecord{};
        zarnfw::ReadMixerMessage(&s, id, &in);
        if (!in.length) break;
        link.Receive(in);
        for (uint32_t k = 2; k + sizeof expected <= in.length && !heard; ++k)
          heard = std::memcmp(in.data + k, expected, sizeof expected) == 0;
      } while (s.code == 0 && !heard);
      MixerMessageRecord out = link.Packet({});
      zarnfw::SendMixerMessage(&s, id, &out);
      if (!heard) Sleep(33);
    }
    Step(heard, "a knob turned on the unit: an \"f\" message",
         heard ? "mix 1 input 2 pan -0.5" : "nothing heard");
  }

  // Audio runs: the unit's meter stream rides in its frames.
  // As the console does: its client starts audio.
  StatusBlock a{};
  zarnfw::StartClientAudio(&a, client);
  const bool started = a.code == 0;
  Step(started, "start audio", started ? std::string() : std::string(a.text, strnlen(a.text, sizeof a.text)));
  uint32_t meterBytes = 0;
  MeterQueueBlock block{};
  // The engine locks to the unit before the first meter frame: on a busy
  // machine (or under a sanitizer) that takes seconds, so up to ten.
  for (int i = 0; started && i < 500 && (meterBytes == 0 || block.count == 0); ++i) {
    Sleep(20);
    PeekRequest request{64, 0};
    MixerMessageRecord bytes{};
    zarnfw::PeekMixerMessage(&s, id, &request, reinterpret_cast<uint32_t*>(&bytes));
    meterBytes += bytes.length;
    if (block.count == 0) zarnfw::ReadMeterBlock(&s, id, &block);
  }
  Step(meterBytes > 0, "PeekMixerMessage (196): the meter stream", std::to_string(meterBytes) + " bytes");
  Step(block.count == 192, "ReadMeterBlock (204): analysis samples", std::to_string(block.count) + " bytes each");
  if (started) zarnfw::StopClientAudio(&s, client);
  zarnfw::SetMixerNotify(&s, client, 0);
  zarnfw::UnregisterClient(&s, client);
  zarnfw::DestroyApiSession();
}

// The USB interfaces as the console's enumeration lists them: name, unique
// ID and type, through the service host's client.
void ListUsbInterfaces(size_t plugged) {
  std::printf("%s\n", Narrow(PXUserServiceHost::Instance().DevicePath()).c_str());
  std::vector<PennaplexInterfaceEntry> entries;
  ListPennaplexInterfaces([](int32_t type) { return DeviceTypeName(type).Units(); }, entries);
  for (const PennaplexInterfaceEntry& e : entries)
    std::printf("    \"%s\", unique ID \"%s\", type %d\n", Narrow(e.name).c_str(), Narrow(e.uniqueID).c_str(),
                e.deviceType);
  Step(entries.size() == plugged, "the console's listing finds them all",
       std::to_string(entries.size()) + " of " + std::to_string(plugged));
}

// The machine's devices for the status report: each physical device with
// its driver and state, then the drivers loaded from their files.
std::string DeviceLines(platform::wdm::Machine& machine) {
  std::string drivers = "drivers\n";
  for (const zarn_package::Entry& entry : zarn_package::Table()) {
    if (entry.kind != zarn_package::Kind::kDriverFile) continue;
    const std::string image = machine.DriverImage(entry.driver.service);
    if (!image.empty()) drivers += "  " + Narrow(entry.driver.service) + "  " + Narrow(entry.place) + "\n";
  }
  std::string text = "devices\n";
  for (PDEVICE_OBJECT pdo : machine.Devices()) {
    std::vector<PDEVICE_OBJECT> all{pdo};
    for (PDEVICE_OBJECT child : machine.Children(pdo)) all.push_back(child);
    for (PDEVICE_OBJECT device : all) {
      platform::wdm::Machine::DeviceInfo info;
      if (!machine.Describe(device, &info)) continue;
      text += "  " + Narrow(info.instancePath) + "  " + (info.service.empty() ? "(no driver)" : Narrow(info.service)) +
              (info.started ? ", started" : info.failed ? ", failed" : "") + "\n";
    }
  }
  return text + drivers;
}

// zarn-machine serve: the machine as a process of its own.
// The function drivers Plug and Play loads on the children the interface
// driver and the USB MIDI driver add to the software bus, the card's wave
// driver for the wave child the PCI card driver enumerates, and the USB
// MIDI driver for the USB MIDI interfaces.
void InstallChildDrivers(platform::wdm::Machine& machine) {
  platform::wdm::InstallLinkedDriver(machine, wave::InterfaceWaveDriverPackage(), &wave::ZFWAWaveDriverEntry);
  platform::wdm::InstallLinkedDriver(machine, wave::CardWaveDriverPackage(), &wave::sl::ZSLWaveDriverEntry);
  InstallZfwaMidiDriver(machine);
  InstallUsbMidiDriver(machine);
  InstallZarnMidiDriver(machine);
}

// Unloads those that Plug and Play loaded, each checked for what it left.
void UnloadChildDrivers(platform::wdm::Machine& machine, bool report) {
  for (const char16_t* service :
       {u"ZFWAWave64", u"ZSLWave64", kZfwaMidiServiceName, kZarnMidiServiceName, kUsbMidiServiceName}) {
    if (!machine.Driver(service)) continue;
    platform::wdm::UnloadReport unload;
    machine.UnloadDriver(service, &unload);
    if (report)
      Step(unload.Clean(), ("unload " + Narrow(service)).c_str(),
           unload.Clean() ? std::string("nothing left behind") : unload.Describe());
  }
}

// The machine's own MIDI ports, as its programs list them.
std::string MidiPortLines() {
  std::string text;
  for (UINT i = 0; i < midiInGetNumDevs(); ++i) {
    MIDIINCAPSA caps{};
    if (midiInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
      text += std::string("MIDI input \"") + caps.szPname + "\"\n";
  }
  for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
    MIDIOUTCAPSA caps{};
    if (midiOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
      text += std::string("MIDI output \"") + caps.szPname + "\"\n";
  }
  return text;
}

// The package's line of the status report: how much of it the machine
// holds (zarn-machine installed lists it entry by entry).
std::string PackageSummary() {
  const std::string listing = zarn_package::Listing();
  const size_t last = listing.rfind("package: ");
  return last == std::string::npos ? std::string() : listing.substr(last);
}

// What each FireWire unit of a served machine captured of the host's
// stream, as "<folder>/<unit name>.wav", when the machine stops: its
// programs (the mixer console's --capture among them) leave the units'
// captures to the machine.
void WriteServedCaptures(hardware::Hardware& hardware, const std::vector<uint32_t>& slots, const std::string& folder) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    std::fprintf(stderr, "zarn-machine: no capture folder %s: %s\n", folder.c_str(), made.message().c_str());
    return;
  }
  for (uint32_t slot : slots) {
    auto unit = std::dynamic_pointer_cast<hardware::FireWireUnit>(hardware.Find(slot));
    if (!unit) continue;
    std::string name;
    for (char c : unit->Name()) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    const std::string path = (std::filesystem::path(folder) / (name + ".wav")).string();
    std::string error;
    if (unit->WriteCaptureWav(path, &error))
      std::printf("zarn-machine: the capture of %s is in %s\n", unit->Name().c_str(), path.c_str());
    else
      std::printf("zarn-machine: no capture of %s: %s\n", unit->Name().c_str(), error.c_str());
  }
  std::fflush(stdout);
}

int Serve(const hardware::MachineDescription& description, bool defaultMachine, const std::string& captureFolder) {
  // The signals that end the machine are taken by a thread of their own.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  int status = 0;
  {
    platform::wdm::Machine machine;
    hardware::Hardware hardware;
    platform::bus::Buses buses(machine, hardware);
    PDEVICE_OBJECT softwareBus = nullptr;
    hardware::PennaplexServiceHost::Install(machine, hardware, buses);
    // The package is installed as its setup installs it: the programs,
    // modules, images and art, and the drivers from their files, as their
    // INF files would install them. Each driver loads by its service key's
    // ImagePath: the software bus, the interface driver and the video
    // driver now, the card drivers and the child drivers when Plug and
    // Play finds a device they serve.
    std::string why;
    bool booted = true;
    zarn_package::Report installed;
    zarn_package::Options options;
    options.machine = &machine;
    if (!zarn_package::Install(options, &installed)) {
      for (const std::string& problem : installed.problems) {
        std::fprintf(stderr, "zarn-machine: the package: %s\n", problem.c_str());
        // Without its drivers the machine cannot boot; a program or image
        // that is missing leaves only what needs it without it.
        for (const zarn_package::Entry& entry : zarn_package::Table())
          if (entry.kind == zarn_package::Kind::kDriverFile && problem.rfind(entry.what + ":", 0) == 0) {
            why = problem;
            booted = false;
          }
      }
    }
    auto load = [&](std::u16string_view service) {
      if (!booted) return;
      const NTSTATUS loaded = machine.LoadDriver(service);
      if (NT_SUCCESS(loaded)) return;
      char code[16];
      std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(loaded));
      const std::string error = machine.LoadError(service);
      why = "loading " + Narrow(std::u16string(service)) + " failed with " + code + (error.empty() ? "" : ": " + error);
      booted = false;
    };
    if (booted && !NT_SUCCESS(machine.AddRootDevice(kChildBusServiceName, {kSoftwareBusRootId}, &softwareBus))) {
      const std::string error = machine.LoadError(kChildBusServiceName);
      why = "the software bus did not start" + (error.empty() ? std::string() : ": " + error);
      booted = false;
    }
    load(hardware::PennaplexServiceHost::kServiceName);
    load(kInterfaceDriverServiceName);
    load(kFWVideoServiceName);
    booted = booted && NT_SUCCESS(buses.Start());
    platform::wdm::SettleKernel();
    std::vector<uint32_t> slots;
    if (booted) {
      slots = hardware.Apply(description);
      platform::wdm::SettleKernel();
    }
    // The drivers' MIDI ports (ZarnMidi64's and zfwamidi's) are the
    // machine's, beside its devices' own: attached programs list and open
    // them through the machine.
    if (booted) platform::winmm::UseDriverMidiDevices();
    // The control surface of the default machine, on ports of the machine.
    std::unique_ptr<hardware::MackieSurface> surface;
    if (defaultMachine) surface = std::make_unique<hardware::MackieSurface>("Mackie Control");
    platform::wdm::MachineServer server;
    server.SetStatusLines([&machine] { return DeviceLines(machine) + MidiPortLines() + PackageSummary(); });
    std::string error;
    if (!booted) {
      std::fprintf(stderr, "zarn-machine: the machine did not boot%s%s\n", why.empty() ? "" : ": ", why.c_str());
      status = 1;
    } else if (!server.Start(&error)) {
      std::fprintf(stderr, "zarn-machine: %s\n", error.c_str());
      status = 2;
    } else {
      std::printf("zarn-machine: serving %s\n", platform::machine::SocketPath().c_str());
      std::fflush(stdout);
      std::thread signalWaiter([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.RequestStop();
      });
      server.WaitForStopRequest();
      server.Stop();
      std::printf("zarn-machine: the machine stopped\n");
      // A stop request that came by message leaves the signal thread
      // waiting: it is woken with a signal of its own.
      pthread_kill(signalWaiter.native_handle(), SIGTERM);
      signalWaiter.join();
    }
    platform::winmm::SetDriverMidiDevices(nullptr);
    if (!captureFolder.empty() && booted) WriteServedCaptures(hardware, slots, captureFolder);
    for (uint32_t slot : slots)
      if (auto mixer = std::dynamic_pointer_cast<hardware::EffectsMixerUnit>(hardware.Find(slot))) mixer->StopClock();
    for (uint32_t slot : slots) hardware.Pull(slot);
    platform::wdm::SettleKernel();
    if (softwareBus) machine.RemoveDevice(softwareBus);
    platform::wdm::SettleKernel();
    UnloadChildDrivers(machine, false);
    if (machine.Driver(kFWVideoServiceName)) machine.UnloadDriver(kFWVideoServiceName);
    if (machine.Driver(hardware::PennaplexServiceHost::kServiceName))
      machine.UnloadDriver(hardware::PennaplexServiceHost::kServiceName);
    if (machine.Driver(kInterfaceDriverServiceName)) machine.UnloadDriver(kInterfaceDriverServiceName);
    if (machine.Driver(sl::kServiceName)) machine.UnloadDriver(sl::kServiceName);
    if (machine.Driver(pcivideo::kPCIVideoServiceName)) machine.UnloadDriver(pcivideo::kPCIVideoServiceName);
    std::string left;
    buses.Stop(&left);
    if (machine.Driver(u"ZarnBus")) machine.UnloadDriver(u"ZarnBus");
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "installed") {
    // What the machine root holds of the package, entry by entry, read
    // through the serving machine when one serves the root.
    if (argc > 2) {
      std::fprintf(stderr, "usage: zarn-machine installed\n");
      return 2;
    }
    platform::machine::AttachToServingMachine();
    std::fputs(zarn_package::Listing().c_str(), stdout);
    return 0;
  }
  if (command == "status" || command == "stop") {
    std::string text;
    const bool ok = command == "status" ? platform::machine::QueryMachineStatus(&text)
                                        : platform::machine::RequestMachineStop(&text);
    if (!ok) {
      std::fprintf(stderr, "zarn-machine: %s\n", text.c_str());
      return 1;
    }
    std::fputs(command == "status" ? text.c_str() : "zarn-machine: the machine stops\n", stdout);
    return 0;
  }
  const bool serve = command == "serve";
  std::printf("zarn-machine: machine root %s\n", platform::MachineRoot().c_str());
  // The default machine's Tavrikmk3 runs its effects mixer; the served
  // machine is by default the main job's, on which the console runs.
  hardware::MachineDescription description =
      serve ? hardware::MachineDescription::MainJob() : hardware::MachineDescription::Default(true);
  if (!serve) {
    // And one USB interface of the family behind the service host.
    hardware::UnitDescription usb;
    usb.family = hardware::BusFamily::kUsb;
    usb.name = "Pennaplex";
    usb.model = hardware::PennaplexUnit::kModelFirst;
    usb.product = hardware::PennaplexUnit::kProductFirst;
    usb.vendor = hardware::kSimulatedVendorId & 0xFFFF;
    usb.serial = 0x00012345;
    usb.firmware = 0x150003;
    usb.unique = 0x524E000001320001ull;
    description.units.push_back(usb);
  }
  std::string captureFolder;
  bool defaultMachine = true;
  for (int i = serve ? 2 : 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--capture") == 0 && i + 1 < argc) {
      captureFolder = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--machine") == 0 && i + 1 < argc) {
      defaultMachine = false;
      std::string error;
      if (!hardware::MachineDescription::Load(argv[++i], &description, &error)) {
        std::fprintf(stderr, "zarn-machine: %s\n", error.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr,
                   "usage: zarn-machine [--machine <description file>] [--capture <folder>]\n"
                   "       zarn-machine serve [--machine <description file>] [--capture <folder>]\n"
                   "       zarn-machine status | stop | installed\n");
      return 2;
    }
  }
  if (serve) return Serve(description, defaultMachine, captureFolder);
  {
    platform::wdm::Machine machine;
    hardware::Hardware hardware;
    platform::bus::Buses buses(machine, hardware);
    char status[32];

    // The package on the machine root, as its setup leaves it (this
    // machine links its drivers: their files are the served machine's).
    zarn_package::Report installed;
    const bool packaged = zarn_package::Install({}, &installed);
    Step(packaged, "install the package",
         packaged ? std::to_string(installed.installed) + " entries installed, " + std::to_string(installed.current) +
                        " already in place"
                  : installed.problems.front());

    PDEVICE_OBJECT softwareBus = nullptr;
    const NTSTATUS bus = AddSoftwareBus(machine, &softwareBus);
    std::snprintf(status, sizeof status, "status 0x%08X", static_cast<unsigned>(bus));
    Step(NT_SUCCESS(bus), "load the software bus ZarnBus", status);
    Step(InstallInterfaceDriver(machine), "install the interface driver");
    const NTSTATUS loaded = machine.LoadDriver(kInterfaceDriverServiceName);
    std::snprintf(status, sizeof status, "status 0x%08X", static_cast<unsigned>(loaded));
    Step(NT_SUCCESS(loaded), ("load " + Narrow(kInterfaceDriverServiceName)).c_str(), status);
    // The card driver loads when Plug and Play finds a card it serves.
    Step(sl::InstallSLDriver(machine), "install the card driver");
    pcivideo::InstallPCIVideoDriver(machine);
    Step(InstallFWVideoDriver(machine), "install the video driver");
    InstallChildDrivers(machine);
    const NTSTATUS videoLoaded = machine.LoadDriver(kFWVideoServiceName);
    std::snprintf(status, sizeof status, "status 0x%08X", static_cast<unsigned>(videoLoaded));
    Step(NT_SUCCESS(videoLoaded), ("load " + Narrow(kFWVideoServiceName)).c_str(), status);
    hardware::PennaplexServiceHost::Install(machine, hardware, buses);
    const NTSTATUS hostLoaded = machine.LoadDriver(hardware::PennaplexServiceHost::kServiceName);
    std::snprintf(status, sizeof status, "status 0x%08X", static_cast<unsigned>(hostLoaded));
    Step(NT_SUCCESS(hostLoaded), "load the USB interfaces' service host", status);
    const NTSTATUS started = buses.Start();
    std::snprintf(status, sizeof status, "status 0x%08X", static_cast<unsigned>(started));
    Step(NT_SUCCESS(started), "start the 1394, USB and PCI Express buses", status);
    platform::wdm::SettleKernel();
    if (NT_SUCCESS(loaded)) {
      TalkToInterfaceDriver();

      std::printf("plug %zu unit(s)\n", description.units.size());
      const std::vector<uint32_t> slots = hardware.Apply(description);
      platform::wdm::SettleKernel();
      for (uint32_t slot : slots)
        if (auto unit = hardware.Find(slot)) PrintUnit(machine, buses, *unit, slot);
      for (uint32_t slot : slots)
        if (auto mixer = std::dynamic_pointer_cast<hardware::EffectsMixerUnit>(hardware.Find(slot)))
          TalkToEffectsMixer(*mixer);
      PrintInterfaces();
      PrintChildren(machine, softwareBus);
      // The video control device exists while a video unit does.
      bool video = false;
      for (uint32_t slot : slots) video = video || std::dynamic_pointer_cast<hardware::FwVideoUnit>(hardware.Find(slot));
      if (NT_SUCCESS(videoLoaded) && video) ListVideoNodes();
      size_t usbInterfaces = 0;
      for (uint32_t slot : slots)
        usbInterfaces += std::dynamic_pointer_cast<hardware::PennaplexUnit>(hardware.Find(slot)) ? 1 : 0;
      if (NT_SUCCESS(hostLoaded) && usbInterfaces) ListUsbInterfaces(usbInterfaces);

      // A bus reset from the machine program: the generation grows by one.
      const uint32_t generation = buses.Generation1394();
      buses.Reset1394();
      buses.Settle1394();
      std::snprintf(status, sizeof status, "generation %u", buses.Generation1394());
      Step(buses.Generation1394() == generation + 1, "reset the 1394 bus", status);

      if (!captureFolder.empty()) WriteCaptures(hardware, slots, captureFolder);

      // The card's client library lets its session go before the card does.
      zarn::DestroyApiSession();
      std::printf("pull the unit(s)\n");
      // The effects mixers stop writing to the host first: while a pulled
      // unit's device goes away the host buffers it writes into may already
      // be freed.
      for (uint32_t slot : slots)
        if (auto mixer = std::dynamic_pointer_cast<hardware::EffectsMixerUnit>(hardware.Find(slot))) mixer->StopClock();
      for (uint32_t slot : slots) hardware.Pull(slot);
      platform::wdm::SettleKernel();
      bool gone = true;
      for (uint32_t slot : slots) gone = gone && buses.ChildOf(slot) == nullptr;
      Step(gone, "the buses no longer report them");
      if (usbInterfaces) {
        // The last removal leaves no service: the console's host client
        // closes itself on its notification thread.
        bool closed = false;
        for (int i = 0; i < 500 && !(closed = !PXUserServiceHost::Instance().IsOpen()); ++i) Sleep(2);
        Step(closed, "the host client closed on the last removal");
      }
      // Removal runs on the Plug and Play worker, one unit after the other,
      // and a unit's removal needs the interface driver's API lock. While
      // the driver loads its preferences after the units arrived it holds
      // that lock waiting for a mixer's first image (up to 25 s when the
      // unit is pulled before it answers, on a loaded machine): the
      // interfaces are counted once that wait let the removals through.
      std::vector<std::u16string> left = EnabledInterfaces(FunctionalDeviceBase::kDeviceInterface);
      for (int i = 0; i < 15000 && !left.empty(); ++i) {
        Sleep(2);
        left = EnabledInterfaces(FunctionalDeviceBase::kDeviceInterface);
      }
      std::string names;
      for (const auto& link : left) names += (names.empty() ? "" : " ") + Narrow(link);
      Step(left.empty(), "no per-interface interface is left", names);

      // The software bus goes first: what it keeps for its clients is
      // freed with it, before the interface driver's unload is checked.
      if (softwareBus) {
        machine.RemoveDevice(softwareBus);
        softwareBus = nullptr;
        platform::wdm::SettleKernel();
        DriverShell* shell = DriverShell::Instance();
        Step(shell && !shell->Control()->BusConnected(), "remove the software bus",
             "the control device let it go");
      }
      UnloadChildDrivers(machine, true);
      if (NT_SUCCESS(videoLoaded)) {
        platform::wdm::UnloadReport video;
        machine.UnloadDriver(kFWVideoServiceName, &video);
        Step(video.Clean(), ("unload " + Narrow(kFWVideoServiceName)).c_str(),
             video.Clean() ? std::string("nothing left behind") : video.Describe());
      }
      if (NT_SUCCESS(hostLoaded)) {
        PXUserServiceHost::Instance().Close();
        platform::wdm::UnloadReport host;
        machine.UnloadDriver(hardware::PennaplexServiceHost::kServiceName, &host);
        Step(host.Clean(), "unload the USB interfaces' service host",
             host.Clean() ? std::string("nothing left behind") : host.Describe());
      }
      platform::wdm::UnloadReport report;
      machine.UnloadDriver(kInterfaceDriverServiceName, &report);
      Step(report.Clean(), ("unload " + Narrow(kInterfaceDriverServiceName)).c_str(),
           report.Clean() ? std::string("nothing left behind") : report.Describe());
      if (machine.Driver(sl::kServiceName)) {
        platform::wdm::UnloadReport cardReport;
        machine.UnloadDriver(sl::kServiceName, &cardReport);
        Step(cardReport.Clean(), ("unload " + Narrow(sl::kServiceName)).c_str(),
             cardReport.Clean() ? std::string("nothing left behind") : cardReport.Describe());
      }
      if (machine.Driver(pcivideo::kPCIVideoServiceName)) {
        platform::wdm::UnloadReport videoCards;
        machine.UnloadDriver(pcivideo::kPCIVideoServiceName, &videoCards);
        Step(videoCards.Clean(), ("unload " + Narrow(pcivideo::kPCIVideoServiceName)).c_str(),
             videoCards.Clean() ? std::string("nothing left behind") : videoCards.Describe());
      }
    }
    std::string left;
    Step(buses.Stop(&left), "unload the bus drivers", left.empty() ? std::string("nothing left behind") : left);
    if (machine.Driver(u"ZarnBus")) {
      if (softwareBus) machine.RemoveDevice(softwareBus);
      platform::wdm::UnloadReport report;
      machine.UnloadDriver(u"ZarnBus", &report);
      Step(report.Clean(), "unload ZarnBus", report.Clean() ? std::string("nothing left behind") : report.Describe());
    }
  }
  std::printf("machine shut down: %s\n", gFailures ? "with failures" : "all steps succeeded");
  return gFailures ? 1 : 0;
}
