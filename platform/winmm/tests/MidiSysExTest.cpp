// System-exclusive data over the virtual ports: input into the program's
// buffers (continued across buffers, returned by a reset), wide port names,
// and long output that a device takes later on the layer's thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

namespace {

using platform::winmm::VirtualPortPair;
using Bytes = std::vector<uint8_t>;

struct Received {
  std::mutex lock;
  std::vector<Bytes> buffers;    // MIM_LONGDATA: the recorded bytes
  std::vector<DWORD> flags;      // MIM_LONGDATA: the header's flags
  std::vector<UINT> shortKinds;  // MIM_DATA or MIM_MOREDATA
};

void CALLBACK Callback(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  auto* got = reinterpret_cast<Received*>(instance);
  std::lock_guard<std::mutex> hold(got->lock);
  if (message == MIM_LONGDATA) {
    const auto* header = reinterpret_cast<const MIDIHDR*>(param1);
    got->buffers.emplace_back(header->lpData, header->lpData + header->dwBytesRecorded);
    got->flags.push_back(header->dwFlags);
  } else if (message == MIM_DATA || message == MIM_MOREDATA) {
    got->shortKinds.push_back(message);
  }
}

UINT FindInW(const std::u16string& name) {
  for (UINT i = 0; i < midiInGetNumDevs(); ++i) {
    MIDIINCAPSW caps{};
    if (midiInGetDevCapsW(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && name == caps.szPname) return i;
  }
  return ~0u;
}

UINT FindOutW(const std::u16string& name) {
  for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
    MIDIOUTCAPSW caps{};
    if (midiOutGetDevCapsW(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && name == caps.szPname) return i;
  }
  return ~0u;
}

struct Buffer {
  explicit Buffer(size_t size) : data(size) {
    header.lpData = reinterpret_cast<LPSTR>(data.data());
    header.dwBufferLength = static_cast<DWORD>(size);
  }
  std::vector<uint8_t> data;
  MIDIHDR header{};
};

TEST(MidiSysExTest, WideNamesMatchTheNarrowOnes) {
  VirtualPortPair device("MFRXT: Sync In - Out All");
  const UINT in = FindInW(u"MFRXT: Sync In - Out All");
  const UINT out = FindOutW(u"MFRXT: Sync In - Out All");
  ASSERT_NE(in, ~0u);
  ASSERT_NE(out, ~0u);
  MIDIINCAPSA narrow{};
  ASSERT_EQ(midiInGetDevCapsA(in, &narrow, sizeof(narrow)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_STREQ(narrow.szPname, "MFRXT: Sync In - Out All");
  MIDIOUTCAPSW caps{};
  ASSERT_EQ(midiOutGetDevCapsW(out, &caps, sizeof(caps)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(caps.wTechnology, MOD_MIDIPORT);
  EXPECT_EQ(midiOutGetDevCapsW(midiOutGetNumDevs(), &caps, sizeof(caps)), static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
  EXPECT_EQ(midiOutGetDevCapsW(out, &caps, 4), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  // A long name is cut to 31 characters and ends with a zero.
  VirtualPortPair longName(std::string(40, 'y'));
  EXPECT_NE(FindInW(std::u16string(31, u'y')), ~0u);
}

TEST(MidiSysExTest, ExclusiveInputFillsTheBuffersInOrderAndGoesOnInTheNext) {
  VirtualPortPair device("Box");
  Received got;
  HMIDIIN in = nullptr;
  ASSERT_EQ(midiInOpen(&in, FindInW(u"Box"), reinterpret_cast<DWORD_PTR>(&Callback), reinterpret_cast<DWORD_PTR>(&got),
                       CALLBACK_FUNCTION),
            static_cast<MMRESULT>(MMSYSERR_NOERROR));
  Buffer a(8), b(8), c(8), d(8);
  EXPECT_EQ(midiInAddBuffer(in, &a.header, sizeof(MIDIHDR)), static_cast<MMRESULT>(MIDIERR_UNPREPARED));
  for (Buffer* buffer : {&a, &b, &c, &d}) {
    ASSERT_EQ(midiInPrepareHeader(in, &buffer->header, sizeof(MIDIHDR)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    ASSERT_EQ(midiInAddBuffer(in, &buffer->header, sizeof(MIDIHDR)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  }
  // A held buffer cannot be unprepared or added twice.
  EXPECT_EQ(midiInUnprepareHeader(in, &a.header, sizeof(MIDIHDR)), static_cast<MMRESULT>(MIDIERR_STILLPLAYING));
  EXPECT_EQ(midiInAddBuffer(in, &a.header, sizeof(MIDIHDR)), static_cast<MMRESULT>(MIDIERR_STILLPLAYING));
  ASSERT_EQ(midiInStart(in), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  // Twelve bytes of exclusive data with a clock byte inside, a note, then a
  // lone end byte.
  device.Send({0xF0, 0x00, 0x00, 0x33, 0x02, 0xF8, 0x1C, 0x00, 0x01, 0x02, 0x03, 0x04, 0xF7, 0x90, 0x40, 0x7F, 0xF7});
  platform::winmm::WaitForDelivery();
  {
    std::lock_guard<std::mutex> hold(got.lock);
    ASSERT_EQ(got.buffers.size(), 3u);
    EXPECT_EQ(got.buffers[0], (Bytes{0xF0, 0x00, 0x00, 0x33, 0x02, 0x1C, 0x00, 0x01}));
    EXPECT_EQ(got.buffers[1], (Bytes{0x02, 0x03, 0x04, 0xF7}));
    EXPECT_EQ(got.buffers[2], (Bytes{0xF7}));
    for (DWORD f : got.flags) EXPECT_EQ(f & (MHDR_DONE | MHDR_INQUEUE | MHDR_PREPARED), MHDR_DONE | MHDR_PREPARED);
    EXPECT_EQ(got.shortKinds.size(), 2u);  // the clock byte and the note
  }
  // One buffer is left: the next message beyond it is lost, not written
  // anywhere else.
  device.Send({0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x00, 0x33, 0x01, 0x02, 0xF7});
  platform::winmm::WaitForDelivery();
  {
    std::lock_guard<std::mutex> hold(got.lock);
    ASSERT_EQ(got.buffers.size(), 4u);
    EXPECT_EQ(got.buffers[3], (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x00, 0x33}));
  }
  EXPECT_EQ(midiInUnprepareHeader(in, &a.header, sizeof(MIDIHDR)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(midiInClose(in), static_cast<MMRESULT>(MMSYSERR_NOERROR));
}

TEST(MidiSysExTest, ResetGivesEveryBufferBackDoneAndCloseWaitsForIt) {
  VirtualPortPair device("Reset box");
  Received got;
  HMIDIIN in = nullptr;
  ASSERT_EQ(midiInOpen(&in, FindInW(u"Reset box"), reinterpret_cast<DWORD_PTR>(&Callback),
                       reinterpret_cast<DWORD_PTR>(&got), CALLBACK_FUNCTION | MIDI_IO_STATUS),
            static_cast<MMRESULT>(MMSYSERR_NOERROR));
  Buffer a(16), b(16);
  for (Buffer* buffer : {&a, &b}) {
    ASSERT_EQ(midiInPrepareHeader(in, &buffer->header, sizeof(MIDIHDR)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    ASSERT_EQ(midiInAddBuffer(in, &buffer->header, sizeof(MIDIHDR)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  }
  ASSERT_EQ(midiInStart(in), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  // With MIDI_IO_STATUS, a short message with more behind it comes as
  // MIM_MOREDATA, the last as MIM_DATA.
  device.Send({0xF1, 0x01, 0xF1, 0x12, 0xF1, 0x23});
  platform::winmm::WaitForDelivery();
  {
    std::lock_guard<std::mutex> hold(got.lock);
    ASSERT_EQ(got.shortKinds.size(), 3u);
    EXPECT_EQ(got.shortKinds.back(), static_cast<UINT>(MIM_DATA));
  }
  EXPECT_EQ(midiInClose(in), static_cast<MMRESULT>(MIDIERR_STILLPLAYING));
  ASSERT_EQ(midiInReset(in), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  {
    std::lock_guard<std::mutex> hold(got.lock);
    ASSERT_EQ(got.buffers.size(), 2u);
    EXPECT_TRUE(got.buffers[0].empty());
    EXPECT_EQ(got.flags[0] & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
  }
  EXPECT_EQ(midiInUnprepareHeader(in, &a.header, sizeof(MIDIHDR)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(midiInUnprepareHeader(in, &b.header, sizeof(MIDIHDR)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(midiInClose(in), static_cast<MMRESULT>(MMSYSERR_NOERROR));
}

TEST(MidiSysExTest, AsynchronousOutputIsDoneOnlyOnceTheDeviceTookIt) {
  VirtualPortPair device("Slow box");
  device.SetAsynchronousOutput(true);
  std::mutex lock;
  std::vector<Bytes> got;
  std::mutex gate;  // held by the test: the device cannot finish taking bytes
  gate.lock();
  device.SetReceiver([&](const uint8_t* bytes, size_t length) {
    std::lock_guard<std::mutex> wait(gate);
    std::lock_guard<std::mutex> hold(lock);
    got.emplace_back(bytes, bytes + length);
  });
  HMIDIOUT out = nullptr;
  ASSERT_EQ(midiOutOpen(&out, FindOutW(u"Slow box"), 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  uint8_t data[] = {0xF0, 0x00, 0x00, 0x33, 0x02, 0x1C, 0x00, 0xF7};
  MIDIHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(data);
  header.dwBufferLength = header.dwBytesRecorded = sizeof(data);
  ASSERT_EQ(midiOutPrepareHeader(out, &header, sizeof(header)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  ASSERT_EQ(midiOutLongMsg(out, &header, sizeof(header)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  ASSERT_EQ(midiOutShortMsg(out, 0x7F4090), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  // Still with the device: neither unprepared nor closed, not sent twice.
  EXPECT_EQ(midiOutUnprepareHeader(out, &header, sizeof(header)), static_cast<MMRESULT>(MIDIERR_STILLPLAYING));
  EXPECT_EQ(midiOutLongMsg(out, &header, sizeof(header)), static_cast<MMRESULT>(MIDIERR_STILLPLAYING));
  EXPECT_EQ(midiOutClose(out), static_cast<MMRESULT>(MIDIERR_STILLPLAYING));
  gate.unlock();
  platform::winmm::WaitForDelivery();
  {
    std::lock_guard<std::mutex> hold(lock);
    // In the order sent.
    EXPECT_EQ(got, (std::vector<Bytes>{Bytes(data, data + sizeof(data)), Bytes{0x90, 0x40, 0x7F}}));
  }
  EXPECT_EQ(midiOutUnprepareHeader(out, &header, sizeof(header)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  // A reset gives a queued header back without sending it.
  gate.lock();
  ASSERT_EQ(midiOutPrepareHeader(out, &header, sizeof(header)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  ASSERT_EQ(midiOutShortMsg(out, 0x7F4190), static_cast<MMRESULT>(MMSYSERR_NOERROR));  // held at the gate
  ASSERT_EQ(midiOutLongMsg(out, &header, sizeof(header)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(midiOutReset(out), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(midiOutUnprepareHeader(out, &header, sizeof(header)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  gate.unlock();
  platform::winmm::WaitForDelivery();
  {
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], (Bytes{0x90, 0x41, 0x7F}));
  }
  EXPECT_EQ(midiOutClose(out), static_cast<MMRESULT>(MMSYSERR_NOERROR));
}

}  // namespace

namespace {

// A device that is slow to take a message: it tells when it started, and
// takes a while once the program has been told to go on.
struct SlowDevice {
  std::mutex lock;
  std::condition_variable changed;
  bool started = false;
  bool proceed = false;
  bool finished = false;

  void Take() {
    std::unique_lock<std::mutex> hold(lock);
    started = true;
    changed.notify_all();
    changed.wait(hold, [&] { return proceed; });
    hold.unlock();
    // Long enough that a caller not waiting for it would look first.
    for (int k = 0; k < 20000; ++k) std::this_thread::yield();
    hold.lock();
    finished = true;
  }
  void AwaitStartThenLetGo() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return started; });
    proceed = true;
    changed.notify_all();
  }
  bool Finished() {
    std::lock_guard<std::mutex> hold(lock);
    return finished;
  }
};

TEST(MidiSysExTest, AResetReturnsOnlyOnceTheLongMessageBeingTakenIsDone) {
  VirtualPortPair device("Slow reset box");
  device.SetAsynchronousOutput(true);
  SlowDevice slow;
  device.SetReceiver([&](const uint8_t*, size_t) { slow.Take(); });
  HMIDIOUT out = nullptr;
  ASSERT_EQ(midiOutOpen(&out, FindOutW(u"Slow reset box"), 0, 0, CALLBACK_NULL),
            static_cast<MMRESULT>(MMSYSERR_NOERROR));
  uint8_t data[] = {0xF0, 0x00, 0x00, 0x33, 0x02, 0x1C, 0x00, 0xF7};
  MIDIHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(data);
  header.dwBufferLength = header.dwBytesRecorded = sizeof(data);
  ASSERT_EQ(midiOutPrepareHeader(out, &header, sizeof(header)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  ASSERT_EQ(midiOutLongMsg(out, &header, sizeof(header)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  slow.AwaitStartThenLetGo();
  EXPECT_EQ(midiOutReset(out), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  // The program may free its buffer now: the device is done with it.
  EXPECT_TRUE(slow.Finished());
  EXPECT_TRUE(header.dwFlags & MHDR_DONE);
  EXPECT_EQ(midiOutUnprepareHeader(out, &header, sizeof(header)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(midiOutClose(out), static_cast<MMRESULT>(MMSYSERR_NOERROR));
}

TEST(MidiSysExTest, UnpluggingWaitsForTheReceiverThatIsRunning) {
  SlowDevice slow;
  auto device = std::make_unique<VirtualPortPair>("Slow unplug box");
  device->SetAsynchronousOutput(true);
  device->SetReceiver([&](const uint8_t*, size_t) { slow.Take(); });
  HMIDIOUT out = nullptr;
  ASSERT_EQ(midiOutOpen(&out, FindOutW(u"Slow unplug box"), 0, 0, CALLBACK_NULL),
            static_cast<MMRESULT>(MMSYSERR_NOERROR));
  ASSERT_EQ(midiOutShortMsg(out, 0x7F4090), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  slow.AwaitStartThenLetGo();
  // The device's state behind the receiver may go once this returns.
  device.reset();
  EXPECT_TRUE(slow.Finished());
  platform::winmm::WaitForDelivery();
  EXPECT_EQ(midiOutClose(out), static_cast<MMRESULT>(MMSYSERR_NOERROR));
}

}  // namespace
