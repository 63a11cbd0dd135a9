// The virtual MIDI ports: names and counts as devices come and go, input on
// the layer's own thread with running status, long output with its header
// flags, and the errors of bad handles and ports.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

namespace {

using platform::winmm::VirtualPortPair;

struct Input {
  std::mutex lock;
  std::vector<DWORD> messages;
  std::vector<std::thread::id> threads;
};

void CALLBACK Callback(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != MIM_DATA) return;
  auto* input = reinterpret_cast<Input*>(instance);
  std::lock_guard<std::mutex> hold(input->lock);
  input->messages.push_back(static_cast<DWORD>(param1));
  input->threads.push_back(std::this_thread::get_id());
}

UINT FindIn(const char* name) {
  for (UINT i = 0; i < midiInGetNumDevs(); ++i) {
    MIDIINCAPSA caps{};
    if (midiInGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && std::strcmp(caps.szPname, name) == 0) return i;
  }
  return ~0u;
}

UINT FindOut(const char* name) {
  for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
    MIDIOUTCAPSA caps{};
    if (midiOutGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && std::strcmp(caps.szPname, name) == 0)
      return i;
  }
  return ~0u;
}

TEST(MidiPortsTest, PortsComeAndGoWithTheirNames) {
  const UINT ins = midiInGetNumDevs(), outs = midiOutGetNumDevs();
  {
    VirtualPortPair a("Port A");
    VirtualPortPair onlyOut("Only Out", false, true);
    EXPECT_EQ(midiInGetNumDevs(), ins + 1);
    EXPECT_EQ(midiOutGetNumDevs(), outs + 2);
    EXPECT_NE(FindIn("Port A"), ~0u);
    EXPECT_EQ(FindIn("Only Out"), ~0u);
    EXPECT_NE(FindOut("Only Out"), ~0u);
    MIDIINCAPSA caps{};
    EXPECT_EQ(midiInGetDevCapsA(midiInGetNumDevs(), &caps, sizeof(caps)), static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
    EXPECT_EQ(midiInGetDevCapsA(0, &caps, 3), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    // A long name is cut to the capability field.
    VirtualPortPair longName(std::string(40, 'x'));
    EXPECT_NE(FindIn(std::string(31, 'x').c_str()), ~0u);
  }
  EXPECT_EQ(midiInGetNumDevs(), ins);
  EXPECT_EQ(midiOutGetNumDevs(), outs);
}

TEST(MidiPortsTest, InputArrivesOnTheLayersThreadWithRunningStatus) {
  VirtualPortPair device("Keys");
  Input input;
  HMIDIIN in = nullptr;
  ASSERT_EQ(midiInOpen(&in, FindIn("Keys"), reinterpret_cast<DWORD_PTR>(&Callback), reinterpret_cast<DWORD_PTR>(&input),
                       CALLBACK_FUNCTION),
            static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_TRUE(device.InputOpen());
  // A second open of the same input is refused.
  HMIDIIN again = nullptr;
  EXPECT_EQ(midiInOpen(&again, FindIn("Keys"), 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_ALLOCATED));
  // Nothing arrives before midiInStart.
  device.Send({0x90, 0x10, 0x20});
  platform::winmm::WaitForDelivery();
  EXPECT_TRUE(input.messages.empty());
  ASSERT_EQ(midiInStart(in), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  // Running status, a real-time byte inside a message, system-exclusive
  // data skipped, a program change of two bytes.
  device.Send({0xB0, 0x07, 0x64, 0x0A, 0x40, 0xF0, 0x7E, 0x01, 0xF7, 0xC2, 0x05, 0xE1, 0x00, 0xF8, 0x40});
  platform::winmm::WaitForDelivery();
  {
    std::lock_guard<std::mutex> hold(input.lock);
    EXPECT_EQ(input.messages, (std::vector<DWORD>{0x6407B0, 0x400AB0, 0x05C2, 0xF8, 0x4000E1}));
    for (const auto& id : input.threads) EXPECT_NE(id, std::this_thread::get_id());
  }
  EXPECT_EQ(midiInClose(in), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_FALSE(device.InputOpen());
  EXPECT_EQ(midiInStart(in), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
  device.Send({0x90, 0x10, 0x20});
  platform::winmm::WaitForDelivery();
  EXPECT_EQ(input.messages.size(), 5u);
}

TEST(MidiPortsTest, LongOutputIsDeliveredAndMarkedDone) {
  VirtualPortPair device("Display");
  std::vector<std::vector<uint8_t>> got;
  device.SetReceiver([&](const uint8_t* b, size_t n) { got.emplace_back(b, b + n); });
  HMIDIOUT out = nullptr;
  EXPECT_EQ(midiOutOpen(&out, FindOut("Display"), 1, 0, CALLBACK_FUNCTION), static_cast<MMRESULT>(MMSYSERR_INVALFLAG));
  ASSERT_EQ(midiOutOpen(&out, FindOut("Display"), 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  char data[] = {char(0xF0), 0x00, 0x00, 0x66, 0x14, 0x12, 0x00, 'H', 'i', char(0xF7)};
  MIDIHDR header{};
  header.lpData = data;
  header.dwBufferLength = sizeof(data);
  header.dwBytesRecorded = sizeof(data);
  EXPECT_EQ(midiOutLongMsg(out, &header, sizeof(header)), static_cast<MMRESULT>(MIDIERR_UNPREPARED));
  ASSERT_EQ(midiOutPrepareHeader(out, &header, sizeof(header)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_TRUE(header.dwFlags & MHDR_PREPARED);
  ASSERT_EQ(midiOutLongMsg(out, &header, sizeof(header)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_TRUE(header.dwFlags & MHDR_DONE);
  EXPECT_EQ(midiOutUnprepareHeader(out, &header, sizeof(header)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_FALSE(header.dwFlags & MHDR_PREPARED);
  EXPECT_EQ(midiOutShortMsg(out, 0x7F0890), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::vector<uint8_t>(data, data + sizeof(data)));
  EXPECT_EQ(got[1], (std::vector<uint8_t>{0x90, 0x08, 0x7F}));
  EXPECT_EQ(midiOutClose(out), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(midiOutClose(out), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
}

TEST(MidiPortsTest, UnpluggedOutputFailsItsOpenHandle) {
  auto device = std::make_unique<VirtualPortPair>("Unplugged");
  HMIDIOUT out = nullptr;
  ASSERT_EQ(midiOutOpen(&out, FindOut("Unplugged"), 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  device.reset();
  EXPECT_EQ(FindOut("Unplugged"), ~0u);
  EXPECT_EQ(midiOutShortMsg(out, 0x7F0890), static_cast<MMRESULT>(MMSYSERR_NODRIVER));
  EXPECT_EQ(midiOutClose(out), static_cast<MMRESULT>(MMSYSERR_NOERROR));
}

}  // namespace
