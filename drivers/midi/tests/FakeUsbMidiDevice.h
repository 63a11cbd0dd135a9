// A USB MIDI device without hardware behind it, for the code that opens
// its ports: the port keeps what it takes and takes at most `room` bytes a
// write; the device hands out its one port and keeps the opener's listener.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "drivers/midi/include/UsbMidi.h"

namespace usbmiditest {

class FakePort final : public UsbMidiPort {
 public:
  NTSTATUS QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return STATUS_NOT_SUPPORTED;
  }
  ULONG AddRef() override { return ++held; }
  ULONG Release() override {
    if (writing) releasedInWrite = true;
    return --held;
  }
  NTSTATUS GetPortInfo(void*) override { return STATUS_SUCCESS; }
  NTSTATUS GetTime(ULONGLONG* t) override {
    *t = 0;
    return STATUS_SUCCESS;
  }
  NTSTATUS Write(const UCHAR* bytes, ULONG* count) override {
    ++writing;
    ULONG n;
    {
      std::lock_guard<std::mutex> hold(lock);
      ++writes;
      n = *count < room ? *count : room;
      written.insert(written.end(), bytes, bytes + n);
      *count = n;
    }
    // Outside the lock, before the writer sees the result: where a test
    // lets a transfer come back at the worst moment.
    if (afterWrite) afterWrite(n);
    --writing;
    return STATUS_SUCCESS;
  }
  void Suspend() override {}
  void Resume() override {}
  void Pause() override {}
  void Unpause() override {}
  std::vector<UCHAR> Written() {
    std::lock_guard<std::mutex> hold(lock);
    return written;
  }
  std::mutex lock;
  std::vector<UCHAR> written;
  ULONG room = 1u << 20;
  int writes = 0;
  int held = 0;  // references its openers hold
  std::atomic<int> writing{0};
  // A release while a write was under way: the port would have gone from
  // under it.
  std::atomic<bool> releasedInWrite{false};
  std::function<void(ULONG taken)> afterWrite;
};

class FakeDevice final : public UsbMidiDevice {
 public:
  NTSTATUS QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return STATUS_NOT_SUPPORTED;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  NTSTATUS GetDeviceInfo(UsbMidiDeviceInfo* out) override {
    *out = info;
    return STATUS_SUCCESS;
  }
  NTSTATUS OpenPort(ULONG, MidiPortListener* l, UsbMidiPort** port) override {
    listener = l;
    fPort.AddRef();
    *port = &fPort;
    ++opens;
    return STATUS_SUCCESS;
  }
  NTSTATUS Start() override { return STATUS_SUCCESS; }
  void Stop() override {}
  void MarkRemoved() override {}
  void PausePorts() override {}
  void ResumePorts() override {}
  NTSTATUS SetPortValues(ULONG, ULONG) override { return STATUS_SUCCESS; }
  ULONG GetKind() override { return info.kind; }
  UsbMidiDeviceInfo info{};
  MidiPortListener* listener = nullptr;
  FakePort fPort;
  int references = 0;
  int opens = 0;
};

}  // namespace usbmiditest
