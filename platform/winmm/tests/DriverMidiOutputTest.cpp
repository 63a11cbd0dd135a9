// What a program writes to a driver's MIDI output reaches the driver whole
// and in order, though the driver's pin refuses a write as busy while its
// queue is full; a pin that fails otherwise makes the write fail.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/winmm/driver_devices.h"
#include "platform/winmm/mmsystem.h"

namespace {

using platform::winmm::DriverMidiDevices;
using platform::winmm::DriverMidiPin;
using Bytes = std::vector<uint8_t>;

// A pin whose queue holds `room` bytes and drains `drain` of them at each
// refused write (as a device plays its queue meanwhile).
struct Sink {
  std::mutex lock;
  Bytes taken;
  size_t queued = 0;
  size_t room = 1000;
  size_t drain = 300;
  int refusals = 0;
  DWORD error = ERROR_BUSY;
};

class QueuePin : public DriverMidiPin {
 public:
  explicit QueuePin(Sink& sink) : fSink(sink) {}
  bool Write(const uint8_t* bytes, size_t length) override {
    std::lock_guard<std::mutex> hold(fSink.lock);
    if (fSink.queued + length > fSink.room) {
      ++fSink.refusals;
      fSink.queued -= std::min(fSink.queued, fSink.drain);
      SetLastError(fSink.error);
      return false;
    }
    fSink.queued += length;
    fSink.taken.insert(fSink.taken.end(), bytes, bytes + length);
    return true;
  }
  size_t Read(uint8_t*, size_t) override { return 0; }
  void Wait() override {}
  void Wake() override {}

 private:
  Sink& fSink;
};

class OneOutput : public DriverMidiDevices {
 public:
  explicit OneOutput(Sink& sink) : fSink(sink) {}
  std::vector<Device> Outputs() override { return {{"Queue Out", u"\\\\?\\queue"}}; }
  std::vector<Device> Inputs() override { return {}; }
  std::unique_ptr<DriverMidiPin> Open(const Device&, bool input) override {
    if (input) return nullptr;
    return std::make_unique<QueuePin>(fSink);
  }

 private:
  Sink& fSink;
};

class DriverMidiOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::winmm::SetDriverMidiDevices(std::make_shared<OneOutput>(fSink)); }
  void TearDown() override { platform::winmm::SetDriverMidiDevices(nullptr); }
  UINT Device() {
    for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
      MIDIOUTCAPSA caps{};
      if (midiOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && std::string(caps.szPname) == "Queue Out")
        return i;
    }
    return ~0u;
  }
  MMRESULT Long(HMIDIOUT out, Bytes& bytes) {
    MIDIHDR header{};
    header.lpData = reinterpret_cast<char*>(bytes.data());
    header.dwBufferLength = static_cast<DWORD>(bytes.size());
    midiOutPrepareHeader(out, &header, sizeof header);
    const MMRESULT result = midiOutLongMsg(out, &header, sizeof header);
    midiOutUnprepareHeader(out, &header, sizeof header);
    return result;
  }
  Sink fSink;
};

TEST_F(DriverMidiOutputTest, WritesABusyPinRefusedArriveWholeAndInOrder) {
  const UINT id = Device();
  ASSERT_NE(id, ~0u);
  HMIDIOUT out = nullptr;
  ASSERT_EQ(midiOutOpen(&out, id, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // Four SysEx of 700 bytes and a note between each: more than the queue
  // holds at once, and one message larger than what it has room for left.
  Bytes expected;
  for (int m = 0; m < 4; ++m) {
    Bytes sysex(700);
    for (size_t k = 1; k + 1 < sysex.size(); ++k) sysex[k] = static_cast<uint8_t>((k + m) % 128);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    ASSERT_EQ(Long(out, sysex), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutShortMsg(out, 0x403C90 + m), MMSYSERR_NOERROR);
    expected.insert(expected.end(), sysex.begin(), sysex.end());
    expected.insert(expected.end(), {static_cast<uint8_t>(0x90 + m), 0x3C, 0x40});
  }
  EXPECT_GT(fSink.refusals, 0) << "the queue never filled";
  EXPECT_EQ(fSink.taken, expected);
  EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(DriverMidiOutputTest, APinThatFailsOtherwiseFailsTheWrite) {
  fSink.room = 0;
  fSink.error = ERROR_GEN_FAILURE;
  const UINT id = Device();
  ASSERT_NE(id, ~0u);
  HMIDIOUT out = nullptr;
  ASSERT_EQ(midiOutOpen(&out, id, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutShortMsg(out, 0x403C90), static_cast<MMRESULT>(MMSYSERR_ERROR));
  Bytes sysex = {0xF0, 0x01, 0xF7};
  EXPECT_EQ(Long(out, sysex), static_cast<MMRESULT>(MMSYSERR_ERROR));
  EXPECT_TRUE(fSink.taken.empty());
  EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
}

}  // namespace
