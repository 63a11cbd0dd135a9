// The MIDI port driver on the booted machine: a simulated select-family
// interface (kind 3) on the USB bus, the USB MIDI driver and the software
// bus under it, and programs reaching its ports through WINMM. The ports'
// names and device-class entries, output on two ports framed by F5 p and
// read back by mido at the interface's outputs, and input at an interface
// input arriving as MIM_DATA.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/midi/port/ZarnMidiDriver.h"
#include "drivers/midi/tests/MidoStream.h"
#include "drivers/midi/tests/UsbMidiMachine.h"
#include "platform/ks/adapter.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/Mido.h"
#include "platform/winmm/driver_devices.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

namespace {

using hardware::UsbMidiUnit;
using usbmiditest::Bytes;

class ZarnMidiMachine : public usbmiditest::UsbMidiMachine {
 protected:
  void InstallMidiFunctionDriver() override { InstallZarnMidiDriver(*fMachine); }
  void SetUp() override {
    UsbMidiMachine::SetUp();
    platform::winmm::UseDriverMidiDevices();
  }
  void TearDown() override {
    platform::winmm::SetDriverMidiDevices(nullptr);
    UsbMidiMachine::TearDown();
  }
  static std::vector<std::string> Names(bool input) {
    std::vector<std::string> names;
    const UINT n = input ? midiInGetNumDevs() : midiOutGetNumDevs();
    for (UINT i = 0; i < n; ++i) {
      if (input) {
        MIDIINCAPSA caps{};
        EXPECT_EQ(midiInGetDevCapsA(i, &caps, sizeof(caps)), MMSYSERR_NOERROR);
        names.push_back(caps.szPname);
      } else {
        MIDIOUTCAPSA caps{};
        EXPECT_EQ(midiOutGetDevCapsA(i, &caps, sizeof(caps)), MMSYSERR_NOERROR);
        names.push_back(caps.szPname);
      }
    }
    return names;
  }
  static UINT IdOf(const std::string& name, bool input) {
    const auto names = Names(input);
    for (UINT i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    ADD_FAILURE() << "no port " << name;
    return 0xFFFF;
  }
};

const std::u16string kKeyStart = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\";

std::u16string ParametersKey(const char16_t* category, const std::u16string& subdevice) {
  return kKeyStart + category + u"\\##?#ZarnUSB64#ZarnMidi64#0100#" + category + u"\\#" + subdevice +
         u"\\Device Parameters";
}

// The USB MIDI driver numbers a select-family interface from 0x100 (its
// subclass times 256): the subdevice names carry it in hexadecimal, the
// instance path as "%04x".
TEST_F(ZarnMidiMachine, AKindThreeInterfaceGetsItsNamedPorts) {
  auto unit = Plug(UsbMidiUnit::kProductXt);
  std::vector<std::u16string> subdevices;
  for (const auto& s : platform::ks::Subdevices()) subdevices.push_back(s.name);
  ASSERT_EQ(subdevices.size(), 9u);
  EXPECT_EQ(subdevices[0], u"MFRXT100Port0");
  EXPECT_EQ(subdevices[2], u"MFRXT100Port2");
  const auto outputs = Names(false);
  ASSERT_EQ(outputs.size(), 9u);
  EXPECT_EQ(outputs[0], "MFRXT: Sync In - Out All");
  EXPECT_EQ(outputs[1], "Port 1 on MFRXT");
  EXPECT_EQ(outputs[2], "Port 2 on MFRXT");
  EXPECT_EQ(Names(true).size(), 9u);
  // The three device-class entries, render and capture as the wave
  // drivers assign the two categories.
  for (const char16_t* category : {u"{65E8773E-8F56-11D0-A3B9-00A0C9223196}", u"{65E8773D-8F56-11D0-A3B9-00A0C9223196}",
                                   u"{6994AD04-93EF-11D0-A3CC-00A0C9223196}"}) {
    platform::RegistryValue value;
    ASSERT_EQ(platform::RegistryQueryValue(ParametersKey(category, u"MFRXT100Port1"), u"FriendlyName", &value),
              ERROR_SUCCESS);
    EXPECT_EQ(platform::RegistryDataToString(value.data), u"Port 1 on MFRXT");
  }
  fHardware.Pull(fUnits[0].first);
  fUnits.clear();
  Step(20);
  Wait(2100);
  EXPECT_TRUE(platform::ks::Subdevices().empty());
  platform::RegistryValue value;
  EXPECT_NE(platform::RegistryQueryValue(ParametersKey(u"{6994AD04-93EF-11D0-A3CC-00A0C9223196}", u"MFRXT100Port1"),
                                         u"FriendlyName", &value),
            ERROR_SUCCESS);
}

// The AV's index is the number its identity exchange read, wider than 16
// bits: its device-class entries stand under the child's whole instance,
// so WINMM finds their friendly names, and go with the interface.
TEST_F(ZarnMidiMachine, AKindFourInterfaceIsNamedUnderItsWholeInstance) {
  auto unit = std::make_shared<UsbMidiUnit>(
      "av", UsbMidiUnit::DescriptorOf(UsbMidiUnit::kProductAv, UsbMidiUnit::ProfileOf(UsbMidiUnit::kProductAv)),
      0x5A524E0000000301ull, UsbMidiUnit::ProfileOf(UsbMidiUnit::kProductAv));
  PlugThroughStart(unit);
  const auto subdevices = platform::ks::Subdevices();
  ASSERT_FALSE(subdevices.empty());
  const std::u16string first = subdevices[0].name;
  ASSERT_EQ(first.substr(0, 5), u"MCVAV");
  ASSERT_GT(first.size(), 5u + 6u + 4u);  // more than four digits of index
  ASSERT_EQ(first.substr(first.size() - 6), u"Port99");
  const std::u16string index = first.substr(5, first.size() - 11);
  // The sync port first and then the numbered ones: the AV has no
  // "Sync In - Out All" port 0.
  std::vector<std::string> expected = {"MCVAV: SYNC/ADAT"};
  for (int p = 1; p <= 8; ++p) expected.push_back("Port " + std::to_string(p) + " on MCVAV");
  EXPECT_EQ(Names(false), expected);
  EXPECT_EQ(subdevices.size(), expected.size());
  for (const auto& s : subdevices) EXPECT_FALSE(s.name.ends_with(u"Port0"));
  const std::u16string key = kKeyStart + u"{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\##?#ZarnUSB64#ZarnMidi64#" + index +
                             u"#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\#" + first + u"\\Device Parameters";
  platform::RegistryValue value;
  ASSERT_EQ(platform::RegistryQueryValue(key, u"FriendlyName", &value), ERROR_SUCCESS);
  EXPECT_EQ(platform::RegistryDataToString(value.data), u"MCVAV: SYNC/ADAT");
  fHardware.Pull(fUnits[0].first);
  fUnits.clear();
  Step(20);
  Wait(2100);
  EXPECT_TRUE(platform::ks::Subdevices().empty());
  EXPECT_NE(platform::RegistryQueryValue(key, u"FriendlyName", &value), ERROR_SUCCESS);
}

TEST_F(ZarnMidiMachine, ProgramsWriteToTwoPortsThroughWinmm) {
  auto unit = Plug(UsbMidiUnit::kProductXt);
  HMIDIOUT two = nullptr, five = nullptr;
  ASSERT_EQ(midiOutOpen(&two, IdOf("Port 2 on MFRXT", false), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutOpen(&five, IdOf("Port 5 on MFRXT", false), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  unit->ClearOutPackets();
  EXPECT_EQ(midiOutShortMsg(two, 0x403C90), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutShortMsg(two, 0x403E90), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutShortMsg(five, 0x647B0), MMSYSERR_NOERROR);
  char sysex[] = {'\xF0', 0x7D, 0x01, 0x02, '\xF7'};
  MIDIHDR header{};
  header.lpData = sysex;
  header.dwBufferLength = sizeof(sysex);
  ASSERT_EQ(midiOutPrepareHeader(two, &header, sizeof(header)), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutLongMsg(two, &header, sizeof(header)), MMSYSERR_NOERROR);
  Tick(40);
  // On the wire: F5 p before each change of port and none while it stays.
  Bytes wire;
  for (const auto& p : unit->OutPackets())
    for (uint8_t b : p.bytes) {
      if (b == 0xFF) break;  // the packet's fill
      wire.push_back(b);
    }
  const Bytes expected = {0xF5, 0x00, 0xF5, 0x02, 0x90, 0x3C, 0x40, 0x3E, 0x40, 0xF5, 0x05, 0xB0,
                          0x47, 0x06, 0xF5, 0x02, 0xF0, 0x7D, 0x01, 0x02, 0xF7};
  EXPECT_NE(std::search(wire.begin(), wire.end(), expected.begin() + 2, expected.end()), wire.end());
  // What left the interface's outputs, read by mido.
  const auto lines = platform::testing::RunMido(
      {unit->OutputBytes(2), unit->OutputBytes(5)}, miditest::kMidoStream, "xt");
  ASSERT_EQ(lines.size(), 2u) << "python3-mido (scripts/packages.txt) did not run";
  EXPECT_EQ(lines[0], "90 3C 40|90 3E 40|F0 7D 01 02 F7");
  EXPECT_EQ(lines[1], "B0 47 06");
  EXPECT_EQ(midiOutUnprepareHeader(two, &header, sizeof(header)), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutClose(two), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutClose(five), MMSYSERR_NOERROR);
}

struct Received {
  std::mutex lock;
  std::vector<DWORD> messages;
  Bytes sysex;
};

void CALLBACK_Input(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
  auto* r = reinterpret_cast<Received*>(instance);
  std::lock_guard<std::mutex> hold(r->lock);
  if (message == MIM_DATA) r->messages.push_back(static_cast<DWORD>(p1));
  if (message == MIM_LONGDATA) {
    auto* header = reinterpret_cast<MIDIHDR*>(p1);
    r->sysex.insert(r->sysex.end(), header->lpData, header->lpData + header->dwBytesRecorded);
  }
}

TEST_F(ZarnMidiMachine, InputAtAnInterfaceInputReachesItsPort) {
  auto unit = Plug(UsbMidiUnit::kProductXt);
  Received three, zero;
  HMIDIIN in3 = nullptr, in0 = nullptr;
  ASSERT_EQ(midiInOpen(&in3, IdOf("Port 3 on MFRXT", true), reinterpret_cast<DWORD_PTR>(CALLBACK_Input),
                       reinterpret_cast<DWORD_PTR>(&three), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  ASSERT_EQ(midiInOpen(&in0, IdOf("MFRXT: Sync In - Out All", true), reinterpret_cast<DWORD_PTR>(CALLBACK_Input),
                       reinterpret_cast<DWORD_PTR>(&zero), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  char buffer[64];
  MIDIHDR header{};
  header.lpData = buffer;
  header.dwBufferLength = sizeof(buffer);
  ASSERT_EQ(midiInPrepareHeader(in3, &header, sizeof(header)), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInAddBuffer(in3, &header, sizeof(header)), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in3), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in0), MMSYSERR_NOERROR);
  // A real-time byte inside the message goes to port 0; the message goes on.
  unit->ReceiveAtInput(3, {0x90, 0x3C, 0xF8, 0x40, 0xF0, 0x7D, 0x11, 0x22, 0xF7});
  // WINMM's readers are threads of their own: the wait is in real time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    Tick(1);
    platform::winmm::WaitForDelivery();
    std::lock_guard<std::mutex> hold(three.lock);
    std::lock_guard<std::mutex> holdZero(zero.lock);
    if (!three.messages.empty() && !three.sysex.empty() && !zero.messages.empty()) break;
  }
  platform::winmm::WaitForDelivery();
  {
    std::lock_guard<std::mutex> hold(three.lock);
    EXPECT_EQ(three.messages, std::vector<DWORD>{0x403C90});
    EXPECT_EQ(three.sysex, (Bytes{0xF0, 0x7D, 0x11, 0x22, 0xF7}));
  }
  {
    std::lock_guard<std::mutex> hold(zero.lock);
    EXPECT_EQ(zero.messages, std::vector<DWORD>{0xF8});
  }
  EXPECT_EQ(midiInReset(in3), MMSYSERR_NOERROR);
  EXPECT_EQ(midiInClose(in3), MMSYSERR_NOERROR);
  EXPECT_EQ(midiInClose(in0), MMSYSERR_NOERROR);
}

}  // namespace
